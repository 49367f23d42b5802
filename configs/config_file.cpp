// Loading, merging, diffing and saving config.json.
#include "configs/config_file.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "configs/paths.h"
#include "platform/core/atomic_write.h"
#include "platform/core/file_bytes.h"
#include "platform/core/log.h"
#include "platform/core/text_file.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

#include <fmt/format.h>

namespace configs {
namespace {

constexpr const char* kLogTarget = "configs";

// Set by a load that fell back to the defaults while a file was there; the
// next save first moves that file aside. The only state this module keeps,
// written by the start-up load and read by saves on the UI thread.
std::atomic<bool> g_keep_bad_file{false};

bool is_empty_object(const json::Value& v) { return v.is_object() && v.as_object().empty(); }

bool is_link(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_symlink(path, ec);
}

// config.json.bak, or when a file kept by an earlier bad load is there,
// the first of config.json.bak.1, .2, ... that is free: a kept file is
// never written over.
std::filesystem::path free_backup_path(const std::filesystem::path& path) {
    std::filesystem::path backup = path;
    backup += ".bak";
    for (int n = 1;; ++n) {
        struct stat st {};
        if (::lstat(backup.c_str(), &st) != 0 && errno == ENOENT) return backup;
        backup = path;
        backup += ".bak." + std::to_string(n);
    }
}

void keep_bad_file(const std::filesystem::path& path) {
    if (!g_keep_bad_file.exchange(false)) return;
    const std::filesystem::path backup = free_backup_path(path);
    // A link (to a folder of dotfiles, say) stays where it is and goes on
    // naming its file: the bad text is copied aside, and the save writes
    // the file the link names.
    if (is_link(path)) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return;
        auto text = platform::read_file_bytes(path);
        std::string failure;
        if (!text) failure = text.error().message;
        else if (auto kept = platform::write_file_atomic(backup, *text, 0666); !kept) failure = kept.message();
        if (!failure.empty()) {
            VX_LOG_WARN(kLogTarget, "[zorbel] Failed to keep config {} as {}: {}", display_path(path),
                        display_path(backup), failure);
            g_keep_bad_file = true;
        }
        return;
    }
    if (std::rename(path.c_str(), backup.c_str()) != 0 && errno != ENOENT) {
        VX_LOG_WARN(kLogTarget, "[zorbel] Failed to keep config {} as {}: {}", display_path(path), display_path(backup),
                    platform::os_error_text(errno));
        // Try again at the next save rather than overwrite the file.
        g_keep_bad_file = true;
    }
}

}  // namespace

json::Value merge_json(json::Value base, const json::Value& overlay) {
    if (!base.is_object() || !overlay.is_object()) return overlay;
    json::merge_objects(base, overlay);
    return base;
}

json::Value diff_from_defaults(const json::Value& defaults, const json::Value& current) {
    if (defaults.is_object() && current.is_object()) {
        json::Object out;
        for (const auto& [key, value] : current.as_object()) {
            const json::Value* base = defaults.find(key);
            json::Value d = base ? diff_from_defaults(*base, value) : value;
            if (!is_empty_object(d)) out.insert_or_assign(key, std::move(d));
        }
        return out;
    }
    if (defaults == current) return json::Object{};
    return current;
}

Config load_config() { return load_config_with_source().config; }

LoadedConfig load_config_with_source() {
    g_keep_bad_file = false;
    auto path = config_file_path();
    if (!path) return {Config::defaults(), false};
    const json::Value defaults = Config::defaults().serialize();

    json::Value overlay = json::Object{};
    std::optional<std::string> problem;
    struct stat st {};
    if (::stat(path->c_str(), &st) == 0) {
        auto text = platform::read_text_file(*path);
        if (!text) {
            problem = fmt::format("Failed to read config {}: {}", display_path(*path), text.error().message);
        } else if (auto doc = json::parse(*text); !doc) {
            problem = fmt::format("Failed to parse config {}: {}", display_path(*path), doc.error().message);
        } else {
            overlay = std::move(*doc);
        }
        if (problem) {
            VX_LOG_WARN(kLogTarget, "[zorbel] {}. Using defaults.", *problem);
            g_keep_bad_file = true;
        }
    }

    auto config = Config::deserialize(merge_json(defaults, overlay));
    if (!config) {
        VX_LOG_WARN(kLogTarget, "[zorbel] Failed to deserialize merged config: {}. Using defaults.", config.message());
        g_keep_bad_file = true;
        return {Config::defaults(), false,
                fmt::format("Failed to read the settings in {}: {}", display_path(*path), config.message())};
    }
    return {std::move(*config), true, std::move(problem)};
}

void save_config(const Config& config) {
    // Without HOME there is nowhere to save, as every test run without one knows.
    if (!config_file_path()) return;
    if (auto r = try_save_config(config); !r) VX_LOG_WARN(kLogTarget, "[zorbel] Failed to save config: {}", r.message());
}

platform::Result<void> try_save_config(const Config& config) {
    auto path = config_file_path();
    if (!path) return platform::Err("save_config: HOME is not set");
    const json::Value diff = diff_from_defaults(Config::defaults().serialize(), config.serialize());
    keep_bad_file(*path);
    std::error_code ec;
    if (is_empty_object(diff)) {
        // Removing a link would leave its file with the old settings, to be
        // read again once the link is put back: the file is emptied instead.
        if (is_link(*path)) return platform::write_file_atomic(*path, "{}", 0666);
        if (!std::filesystem::remove(*path, ec) && ec)
            return platform::Err("save_config: cannot remove " + display_path(*path) + ": " + ec.message());
        return platform::Ok();
    }
    std::filesystem::create_directories(path->parent_path(), ec);
    return platform::write_file_atomic(*path, json::to_pretty_string(diff), 0666);
}

}  // namespace configs
