// config.json: read once at start-up and merged over the defaults, written
// after every change of a setting as its differences from the defaults (the
// file is deleted when nothing differs).
//
// Loading never fails: a file that cannot be read, parsed or read into the
// record is logged at WARN (target "configs") and the complete defaults are
// used. After such a load the first save keeps the user's file as
// config.json.bak (config.json.bak.1, .2, ... when an earlier one is
// there, which stays as it is) before writing, so a mistake in a hand-edited file never
// costs the user every setting in it. Every save replaces the file
// atomically; a failed save leaves the old file as it was.
#pragma once

#include <optional>
#include <string>

#include "configs/config.h"
#include "platform/core/result.h"
#include "platform/json/value.h"

namespace configs {

// The record from config.json merged over the defaults (themes as of a
// freshly read record; start-up then calls `Config::apply_system_theme`).
Config load_config();

// As `load_config`, saying whether the record came from the file road (a
// file read, or none there, and merged) rather than from the fallback to
// the plain defaults (no HOME, or a merged record that does not convert).
// `problem` says why a config.json that is there could not be used (it
// could not be read, is no JSON, or holds a value the record refuses): the
// warning's sentence without its prefix and "Using defaults.", for the
// start-up to tell the user.
struct LoadedConfig {
    Config config;
    bool from_file = false;
    std::optional<std::string> problem;
};
LoadedConfig load_config_with_source();

// Writes what differs from the defaults; deletes the file when nothing
// does. Failures are logged and otherwise ignored: the settings stay in
// force in memory.
void save_config(const Config& config);

// As `save_config`, answering why the settings could not be written (no
// HOME, the file could not be written or removed) instead of logging it,
// for the callers that tell the user.
platform::Result<void> try_save_config(const Config& config);

// `overlay` over `base`: objects merge key by key at every depth (keys new
// to the base are appended); anything else replaces the base value whole.
json::Value merge_json(json::Value base, const json::Value& overlay);

// What of `current` differs from `defaults`: objects key by key (members
// that do not differ are dropped), any other value whole when it differs;
// an empty object when nothing does.
json::Value diff_from_defaults(const json::Value& defaults, const json::Value& current);

}  // namespace configs
