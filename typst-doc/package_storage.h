// Typst packages for Papers: "@namespace/name:x.y.z" found in the user's
// package folder, then in the package cache, and packages of the namespace
// "preview" downloaded from the registry into the cache. The compiler
// helper never downloads: every package a Paper names is prepared here
// before the compile, and the helper reads the two folders.
#pragma once

#include "platform/core/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace typst_doc {

struct PackageRef {
    std::string ns;
    std::string name;
    uint32_t major = 0, minor = 0, patch = 0;

    std::string version() const;
    // "@preview/example:0.1.0"
    std::string text() const;
    friend bool operator==(const PackageRef&, const PackageRef&) = default;
};

// Every "@ns/name:x.y.z" in the text with its byte position, in text order,
// repeats included. Names are letters, digits, "-" and "_".
struct FoundPackage {
    PackageRef package;
    size_t position = 0;
};
std::vector<FoundPackage> find_package_refs(std::string_view text);

struct PackageStorageOptions {
    // Scheme and host of the registry, no trailing slash.
    std::string registry_url = "https://packages.typst.org";
    // The bases the folders hang below as "typst/packages": the user's data
    // folder (searched first) and cache folder (downloads go there).
    std::optional<std::filesystem::path> data_home;
    std::optional<std::filesystem::path> cache_home;
    // A download that cannot connect in this time, or receives nothing for
    // this long, fails.
    std::chrono::seconds connect_timeout{30};
    std::chrono::seconds stall_limit{60};

    std::optional<std::filesystem::path> local_folder() const;
    std::optional<std::filesystem::path> cache_folder() const;
};

// The folders from the environment: XDG_DATA_HOME and XDG_CACHE_HOME when
// set to an absolute path, else HOME (or the user database's home) with
// ".local/share" and ".cache"; none without a home.
PackageStorageOptions package_options_from_environment();

// Archives larger than this are refused; the reservation for an announced
// length stops at kMaxReserve.
inline constexpr uint64_t kMaxArchiveBytes = 512ull << 20;
inline constexpr uint64_t kMaxReserve = 64ull << 20;

class PaperPackageStorage {
public:
    explicit PaperPackageStorage(PackageStorageOptions options);

    // The package's folder, or the message the Paper shows: "package not
    // found (searched for @ns/name:x.y.z)", "failed to download package
    // (...)", "failed to decompress package (...)" or "failed to load
    // package (...)". Safe to call from several threads at once.
    platform::Result<std::filesystem::path> prepare(const PackageRef& package) const;

    const PackageStorageOptions& options() const { return options_; }

private:
    PackageStorageOptions options_;
};

// The process-wide storage over package_options_from_environment(), made on
// first use.
const PaperPackageStorage& default_package_storage();

// One GET of the URL with the storage's time limits: the whole body, or the
// client's message (an error status names the URL and the status).
platform::Result<std::string> registry_fetch(const std::string& url, const PackageStorageOptions& options);

// Unpacks a gzip-compressed tar archive into `folder` (which exists).
// Only regular files and folders are written; links, devices, absolute
// paths and paths with ".." are skipped.
platform::Result<void> unpack_tar_gz(std::string_view archive, const std::filesystem::path& folder);

}  // namespace typst_doc
