// Hosting a collaboration server from the application: the hosting
// settings as one record, the rules that start, restart and stop a
// window's server when the configuration changes, the folder choice, the
// start and its outcome, and the host joining its own server.
//
// One window of the process hosts: the one that switched sharing on (or,
// from the settings window, the first to see it switched on). The others
// record the settings and start nothing. Closing the host window stops its
// server.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configs/config.h"
#include "platform/ui/app.h"
#include "src/app/embedded_server.h"

namespace vantorix {

class VantorApp;
struct ServerFile;

// The `collab` settings that decide hosting; texts trimmed of white space.
struct HostingSettings {
    std::string server_bind_addr;
    std::string server_tls_cert;
    std::string server_tls_key;
    uint16_t server_port = 8788;
    bool server_enabled = false;
    std::string server_home;

    static HostingSettings from(const configs::CollabConfig& collab);
    friend bool operator==(const HostingSettings&, const HostingSettings&) = default;
};

// What tests replace: the folder chooser, the environment, the thread
// starts, the interface list.
struct HostingSeams {
    // Shows the folder chooser ("Serve This Folder") and later calls
    // `answer` on the UI thread with the chosen folder, or none.
    std::function<void(std::function<void(std::optional<std::string>)> answer)> choose_folder;
    std::function<const char*(const char*)> getenv;
    // The (interface, address) pairs of the sharing card; none: the
    // system's.
    std::function<std::vector<std::pair<std::string, std::string>>()> interfaces;
    // Writes config.json; none: `configs::try_save_config`.
    std::function<platform::Result<void>(const configs::Config&)> save_config;
};

// The window's hosting as one member group of the root object
// (`VantorApp::hosting`; app_hosting.cpp).
struct HostingState {
    // The settings this window last acted on; none before the first
    // `apply_collab_server_settings`.
    std::optional<HostingSettings> applied_hosting;
    // The server this window runs; only the host window has one.
    std::optional<EmbeddedServer> hosted_server;
    // A start is under way (its thread not yet answered); no second starts.
    bool hosting_starting = false;
    // The folder chooser of a switch-on is open; its answer has not come.
    bool choosing_folder = false;
    // The sharing card (render_sharing_popover.h) and its address list.
    bool sharing_popover_open = false;
    bool sharing_addr_list_open = false;
    // What tests replace; empty members mean the system's.
    HostingSeams hosting_seams;
};

// The display name of the host in its own session: USER, else USERNAME,
// else "Host".
std::string host_display_name(const std::function<const char*(const char*)>& getenv);

// The (interface name, address) pairs of the machine, IPv4 first, then
// IPv6, each by interface name; no loopback and no IPv6 link-local
// addresses; empty when the list cannot be read.
std::vector<std::pair<std::string, std::string>> list_interface_addresses();

// The address options of the sharing card: all interfaces, this machine
// only, every interface address, and the configured address (trimmed)
// labelled " (not currently available)" when none of them has it.
struct AddressOption {
    std::string value;
    std::string label;
    friend bool operator==(const AddressOption&, const AddressOption&) = default;
};
std::vector<AddressOption> bind_address_options(const std::vector<std::pair<std::string, std::string>>& interfaces,
                                                std::string_view configured);

// Sets `server_enabled` in the application-wide configuration when it
// differs (installed, then written); the window `cx` belongs to becomes
// the host when it switches sharing on and no other window hosts. Switched
// on while it already is, yet with no server of `app`'s running, starting
// or awaiting its folder (the last start failed: a port in use, say), it
// tries again as switching off and on would, from the folder question.
void set_collab_server_enabled(VantorApp& app, bool enabled, ui::Context<VantorApp>& cx);

// Writes `config` with the window's seam or `try_save_config`; a failure
// shows "Failed to save settings: " + its text.
void save_config_told(VantorApp& app, const configs::Config& config, ui::Context<VantorApp>& cx);

}  // namespace vantorix
