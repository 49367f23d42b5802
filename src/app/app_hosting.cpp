// Hosting a collaboration server from the window: the rules, the folder
// choice, the start and its outcome, the self-connect.
#include <ifaddrs.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include <boost/asio/ip/address.hpp>

#include "configs/config_file.h"
#include "configs/config_global.h"
#include "configs/setting_values.h"
#include "formula-vm/text.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "platform/ui/desktop.h"
#include "src/app/app_state.h"
#include "src/app/app_windows.h"
#include "src/app/embedded_server_start.h"
#include "src/app/own_server_check.h"
#include "src/core/workspace_runtime.h"
#include "src/collab/collab_tls.h"
#include "src/collab/link_status.h"
#include "src/collab/server_listing.h"
#include "src/core/uuid.h"
#include "src/query/file_dialog.h"

namespace vantorix {

namespace {

// Keeps at most one embedded server per window in step with the sharing settings. The recorded
// settings in app.hosting are compared with the configuration; a difference stops the running
// server and, where sharing is on, leads to a start, sometimes after a folder question. Starting
// and the connection check run on detached threads that never touch the window. Their results come
// back through one-shot channels to coroutines, which update the window state and, after a
// successful start, sign this window in to its own server. A process-wide record decides which
// window may host.
constexpr const char* kAppHostingLog = "Vantorix::modal_connect";
// The text doubles as a marker: hosted_start_task removes the status message only while it still
// reads exactly this, so a message set in the meantime survives.
constexpr std::string_view kStarting = "Collaboration server starting\u2026";

// Settings pass through here before being compared, so a stray space around a path or address does
// not count as a change and restart the server.
std::string app_hosting_trimmed(std::string_view s) { return std::string(vm::trim_unicode(s)); }

// The window that hosts, process-wide.
struct HostWindow {
    WeakApp host;
};

// Creates the record on first use, so callers can read it without checking for it.
HostWindow& host_window(ui::App& app) {
    if (!app.has_global<HostWindow>()) app.set_global(HostWindow{});
    return app.global<HostWindow>();
}

// Whether `cx`'s window may host: it is the host, or no live window is.
bool may_host(ui::Context<VantorApp>& cx) {
    // Asking also claims: a true answer has already recorded this window as the host. The record
    // is weak, so once the hosting window is gone the upgrade fails and the next window that asks
    // takes over.
    HostWindow& h = host_window(cx.app());
    if (h.host.upgrade() && h.host.id() != cx.weak_entity().id()) return false;
    h.host = cx.weak_entity();
    return true;
}

const char* system_getenv(const char* name) { return std::getenv(name); }

// The seam, when set, replaces the write to disk. The result is handed back because callers
// differ: change_and_save drops it, save_config_told shows it.
platform::Result<void> write_config(VantorApp& app, const configs::Config& config) {
    if (app.hosting.hosting_seams.save_config) return app.hosting.hosting_seams.save_config(config);
    return configs::try_save_config(config);
}

// Copies the configuration, changes the copy, installs it (every observer
// runs) and writes it; the outcome of the write is not the caller's
// business.
void change_and_save(VantorApp& app, ui::Context<VantorApp>& cx, const std::function<void(configs::Config&)>& change) {
    configs::Config copy = configs::current_config(cx.app());
    change(copy);
    configs::install_config(cx.app(), copy);
    (void)write_config(app, copy);
}

// Serves only the text of a failed check, for example 503 gives "HTTP 503 Service Unavailable".
std::string reason_phrase(long status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 413: return "Payload Too Large";
        case 415: return "Unsupported Media Type";
        case 422: return "Unprocessable Entity";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "<unknown status code>";
    }
}

}  // namespace

// At most 10 attempts, 300 ms apart: the fresh server may still be
// coming up. A certificate the verifier refused is pinned only when it is
// the server's own (read from its certificate file before the first try).
OwnServerCheck own_server_check_worker(const OwnServerCheckJob& job) {
    // Holds the latest failure, so that after the tenth attempt the user sees the most recent
    // reason and not the first.
    std::string last;
    for (int attempt = 1; attempt <= 10; ++attempt) {
        // The client is built anew in each round, after any pin the previous round saved.
        auto client = collab_tls::http_client(job.server, std::chrono::milliseconds(2000));
        // A client that cannot be built ends the check at once, as does a file list that cannot be
        // parsed further down; only failed requests and non-2xx answers are tried again.
        if (!client) return {false, {}, client.message()};
        auto answer = client->client->get(job.files_url, {"Authorization: Bearer " + job.token, "x-peer-id: " + job.peer_id});
        if (!answer) {
            last = answer.message();
            // Empty when the request failed for another reason, such as a server that is not
            // listening yet; that case falls through to the pause and the next attempt.
            if (std::optional<std::string> refused = client->rejected->take()) {
                // A missing own fingerprint counts as a mismatch: if the certificate file could
                // not be read, nothing can be proved and no pin is written.
                if (!job.own_fingerprint || *refused != *job.own_fingerprint) {
                    // Not the certificate this window's server was started
                    // with: nothing is pinned and the join fails.
                    return {false, {}, last};
                }
                std::string key = job.server;
                if (key.starts_with("https://")) key.erase(0, 8);
                collab_tls::save_cert_pins(key, *refused);
            }
        } else if (answer->status < 200 || answer->status > 299) {
            // Every status outside 200 to 299 is retried, including 401 or 404, since the loop
            // does not tell lasting refusals from a server that is still starting.
            last = fmt::format("HTTP {} {}", answer->status, reason_phrase(answer->status));
        } else {
            auto files = parse_server_files(answer->body);
            if (!files) return {false, {}, files.message()};
            return {true, std::move(*files), {}};
        }
        // There is no pause after the last attempt, so the pauses add up to at most 9 × 300 = 2700
        // ms on top of the requests. This blocks, which is why the function runs on its own
        // thread.
        if (attempt < 10) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return {false, {}, last};
}

namespace {

// The SHA-256 fingerprint of the first certificate of a PEM file.
std::optional<std::string> certificate_file_fingerprint(const std::string& path) {
    // An unreadable file and one without a parsable certificate both give an empty result. The
    // file is closed before the certificate is checked so that both paths release it, and the X509
    // object belongs to this function until X509_free.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!cert) return std::nullopt;
    std::string fp = collab_tls::cert_fingerprint(cert);
    X509_free(cert);
    return fp;
}

// The receiver and the sign-in are taken by value because the coroutine frame must own them across
// the co_await, long after host_self_connect has returned.
ui::Task<void> host_self_connect_task(std::shared_ptr<ui::OneshotReceiver<OwnServerCheck>> answer, SignIn sign_in,
                                      WeakApp self, ui::App& app) {
    // Empty when the sender was destroyed without sending, for instance because the worker thread
    // could not be started.
    std::optional<OwnServerCheck> got = co_await std::move(*answer);
    OwnServerCheck result;
    if (got) result = std::move(*got);
    else result.error = "connection check failed";
    self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
        // A failed join leaves the server running; others can still connect, so this is a warning
        // and not an error.
        if (!result.ok) {
            VX_LOG_WARN(kAppHostingLog, "collab: host self-connect failed: {}", result.error);
            s.notify(NotificationKind::Warning,
                     "The server is running, but joining it from this window failed: " + result.error, std::nullopt, cx);
            cx.notify();
            return;
        }
        s.set_collab_server(std::move(sign_in), std::move(result.files), cx);
        cx.notify();
    });
}

ui::Task<void> hosted_start_task(std::shared_ptr<ui::OneshotReceiver<ServerStartReply>> answer, HostingSettings settings,
                                 WeakApp self, ui::App& app) {
    std::optional<ServerStartReply> got = co_await std::move(*answer);
    // The reply holds either the server (index 0) or an error text (index 1). A channel closed
    // without an answer is turned into the error form, so the code below has only two cases.
    ServerStartReply reply = got ? std::move(*got) : ServerStartReply(std::in_place_index<1>, "server start thread died");
    self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
        // Must be cleared before the calls below, because apply_collab_server_settings starts
        // nothing while it is set.
        s.hosting.hosting_starting = false;
        if (s.chrome.status_message && s.chrome.status_message->text == kStarting) s.chrome.status_message.reset();
        // The settings may have changed during the start. If port 8080 was starting and the user
        // chose 9090, 9090 is already recorded but its start was held back; the 8080 reply is then
        // not current, gets stopped, and the new settings are applied.
        const bool current = s.hosting.applied_hosting && *s.hosting.applied_hosting == settings;
        if (reply.index() == 1) {
            // The recorded settings stay as they are, so applying the same configuration again
            // does not repeat the failing start. set_collab_server_enabled recognises this state
            // and allows a new try.
            if (current) {
                s.notify(NotificationKind::Error, "Collaboration server failed to start: " + std::get<1>(reply),
                         std::nullopt, cx);
            } else {
                // With the record empty, the next call cannot return early on equal settings and
                // treats them as a first application, which starts without asking for a folder.
                s.hosting.applied_hosting.reset();
                s.apply_collab_server_settings(cx);
            }
            cx.notify();
            return;
        }
        EmbeddedServer& server = std::get<0>(reply);
        if (!current) {
            VX_LOG_INFO(kAppHostingLog, "collab server: discarding stale start (settings changed)");
            server.stop();
            s.hosting.applied_hosting.reset();
            s.apply_collab_server_settings(cx);
            cx.notify();
            return;
        }
        s.notify(NotificationKind::Info,
                 fmt::format("Collaboration server running on port {} (files in {}). Share the invite link from "
                             "Settings \u2192 Collaboration.",
                             server.http_port, server.served_folder()),
                 std::nullopt, cx);
        // A handle still held from an overlapping start goes first.
        if (s.hosting.hosted_server) s.hosting.hosted_server->stop();
        s.hosting.hosted_server = std::move(server);
        // A session that is already open, perhaps on another server, is left alone.
        if (!s.collab_client.collab_session) s.host_self_connect(cx);
        cx.notify();
    });
}

// Three sources can answer: the seam, the desktop dialog, or the path prompt. All go through
// `later`, and an empty optional means the user chose nothing.
void choose_serve_folder(VantorApp& app, ui::Context<VantorApp>& cx, std::function<void(std::optional<std::string>)> answer) {
    // The context is valid only during this call while the answer comes later, so the application
    // pointer is kept instead.
    ui::App* ui_app = &cx.app();
    // The answer always arrives after the update that asked.
    auto shared = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(answer));
    auto later = [ui_app, shared](std::optional<std::string> folder) {
        ui_app->defer([shared, folder = std::move(folder)] { (*shared)(folder); });
    };
    if (app.hosting.hosting_seams.choose_folder) {
        app.hosting.hosting_seams.choose_folder(later);
        return;
    }
    ui::FileDialogOptions options;
    options.title = "Serve This Folder";
    options.directory = true;
    const bool shown = show_desktop_file_dialog(*ui_app, false, options, [later](std::optional<std::filesystem::path> p) {
        later(p ? std::optional<std::string>(p->string()) : std::nullopt);
    });
    if (shown) return;
    // No desktop dialog: the window's own path prompt asks.
    app.path_prompt.open_path_serves = later;
    std::shared_ptr<AppWindow> entry = AppWindows::of(cx.app()).find(cx.weak_entity());
    app.show_open_path_prompt(entry ? entry->window : nullptr, cx);
}

// The answer of the folder chooser.
void serve_folder_chosen(WeakApp self, ui::App& app, std::optional<std::string> folder) {
    self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
        // Cleared first on both paths; while set, set_collab_server_enabled does not take the
        // missing server for a failed start.
        s.hosting.choosing_folder = false;
        if (!folder || folder->empty()) {
            // Giving no folder turns sharing off again. The recorded settings are changed along
            // with the configuration, so the two agree and the next switch-on counts as off to on
            // and asks again.
            change_and_save(s, cx, [](configs::Config& c) { c.collab.server_enabled = false; });
            if (s.hosting.applied_hosting) s.hosting.applied_hosting->server_enabled = false;
            cx.notify();
            return;
        }
        HostingSettings wanted;
        change_and_save(s, cx, [&](configs::Config& c) {
            c.collab.server_home = *folder;
            // Read from the changed copy, so the folder just chosen is already included, trimmed
            // like the other fields.
            wanted = HostingSettings::from(c.collab);
        });
        wanted.server_enabled = true;
        // Recorded before the start, because hosted_start_task accepts the server only if the
        // record equals the settings it was started with.
        s.hosting.applied_hosting = wanted;
        s.start_hosted_collab_server(wanted, cx);
        cx.notify();
    });
}

}  // namespace

// The values are matched to the fields by position, so this order must follow the declaration of
// HostingSettings.
HostingSettings HostingSettings::from(const configs::CollabConfig& c) {
    return {app_hosting_trimmed(c.server_bind_addr), app_hosting_trimmed(c.server_tls_cert), app_hosting_trimmed(c.server_tls_key), c.server_port,
            c.server_enabled,          app_hosting_trimmed(c.server_home)};
}

// Tries USER, then USERNAME. A value that is unset, empty or not valid UTF-8 is passed over, so
// the result is always usable text.
std::string host_display_name(const std::function<const char*(const char*)>& getenv) {
    for (const char* name : {"USER", "USERNAME"}) {
        const char* v = getenv(name);
        if (v && *v && platform::utf8_valid(v)) return v;
    }
    return "Host";
}

// Brings the server in line with the configuration. Repeated calls with equal settings do nothing,
// and any difference, even in the folder alone, stops a running server before a new one is
// considered.
void VantorApp::apply_collab_server_settings(ui::Context<VantorApp>& cx) {
    if (!cx.app().has_global<configs::Config>()) return;
    const HostingSettings wanted = HostingSettings::from(configs::current_config(cx.app()).collab);
    if (hosting.applied_hosting && *hosting.applied_hosting == wanted) return;
    // Both facts about the old record must be read before it is overwritten; they decide below
    // whether the folder is asked for.
    const bool had = hosting.applied_hosting.has_value();
    const bool was_enabled = had && hosting.applied_hosting->server_enabled;
    // Recorded before the early returns below, so that a start still under way finds on its return
    // that its settings are out of date.
    hosting.applied_hosting = wanted;
    if (hosting.hosted_server) {
        VX_LOG_INFO(kAppHostingLog, "collab server: stopping (settings change)");
        // Taken before the server is moved away, since the session check after the stop still
        // needs the address.
        const std::string own = hosting.hosted_server->own_address();
        // The member is emptied before stop() runs, so nothing called meanwhile sees a server that
        // is shutting down as the hosted one.
        EmbeddedServer stopping = std::move(*hosting.hosted_server);
        hosting.hosted_server.reset();
        stopping.stop();
        if (collab_client.collab_session && is_own_server(collab_client.collab_session->server, own))
            disconnect_collab(cx);
    }
    // While a start is under way no second one begins; hosted_start_task calls this function again
    // when it finds its settings replaced.
    if (!wanted.server_enabled || hosting.hosting_starting) return;
    // Another window hosts: this one only records the settings.
    if (!may_host(cx)) return;
    // Sharing that was already on at the first application, or that stays on while another setting
    // changes, starts at once. Only a recorded off followed by on goes on to the folder question.
    if (!had || was_enabled) {
        start_hosted_collab_server(wanted, cx);
        return;
    }
    WeakApp self = cx.weak_entity();
    ui::App* app = &cx.app();
    hosting.choosing_folder = true;
    choose_serve_folder(*this, cx, [self, app](std::optional<std::string> folder) {
        serve_folder_chosen(self, *app, std::move(folder));
    });
}

// Checks the settings in the calling thread and hands the start to a new one. Each failed check
// returns before hosting_starting is set, so it leaves no start pending, and the recorded settings
// still say enabled, which permits a retry from the switch.
void VantorApp::start_hosted_collab_server(const HostingSettings& settings, ui::Context<VantorApp>& cx) {
    const std::filesystem::path folder =
        settings.server_home.empty() ? configs::collab_server_home_dir() : std::filesystem::path(settings.server_home);
    // The error_code overload reports failure without throwing, and a folder that already exists
    // is no error.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        notify(NotificationKind::Error,
               fmt::format("Collaboration server: cannot create {}: {}", folder.string(), ec.message()), std::nullopt, cx);
        return;
    }
    boost::system::error_code bad;
    const boost::asio::ip::address ip = boost::asio::ip::make_address(settings.server_bind_addr, bad);
    // Only literal addresses parse, so "localhost" is refused. The character test also turns away
    // scoped IPv6 such as "fe80::1%eth0", which the parser itself can accept.
    if (bad || settings.server_bind_addr.find_first_of("[]%") != std::string::npos) {
        notify(NotificationKind::Error,
               "Collaboration server: \"" + settings.server_bind_addr +
                   "\" is not a valid bind address \u2014 pick one in Settings \u2192 Collaboration \u2192 Share on.",
               std::nullopt, cx);
        return;
    }
    // True when exactly one of the two paths is set. Both empty means plaintext, both filled means
    // TLS.
    if (settings.server_tls_cert.empty() != settings.server_tls_key.empty()) {
        notify(NotificationKind::Error,
               "Collaboration server: set BOTH the TLS certificate and key paths (or neither for plaintext).",
               std::nullopt, cx);
        return;
    }
    chrome.status_message = StatusMessage{std::string(kStarting), true};
    hosting.hosting_starting = true;
    cx.notify();

    ServerLaunch launch;
    launch.runtime = ensure_workspace_runtime(cx.app())->context().get_executor();
    launch.home = folder.string();
    if (!settings.server_tls_cert.empty()) launch.tls = std::make_pair(settings.server_tls_cert, settings.server_tls_key);
    launch.port = settings.server_port;
    launch.bind_ip = ip;
    auto [reply, answer] = ui::oneshot<ServerStartReply>();
    auto sender = std::make_shared<ui::OneshotSender<ServerStartReply>>(std::move(reply));
    try {
        std::thread([launch = std::move(launch), sender]() mutable {
            // An inner channel takes the server's reply so that the thread can pass it on through
            // the window's channel. The reply is polled once after run_server returns; if none is
            // there, nothing is sent and the window reads that as a dead thread.
            auto [tx, rx] = platform::runtime::oneshot<ServerStartReply>();
            launch.reply = std::move(tx);
            runtime::run_server(std::move(launch));
            // A server the window no longer waits for goes with the unsent
            // answer, and its record stops it.
            if (std::optional<ServerStartReply> got = rx.try_receive()) sender->send(std::move(*got));
        }).detach();
    } catch (const std::system_error& e) {
        VX_LOG_WARN(kAppHostingLog, "collab server: the start thread did not start: {}", e.what());
    }
    // Gives up this function's share, leaving the thread as the only holder, or nobody if it did
    // not start. When the last holder goes without sending, the waiting coroutine wakes with an
    // empty result.
    sender.reset();
    auto receiver = std::make_shared<ui::OneshotReceiver<ServerStartReply>>(std::move(answer));
    // The settings are captured by copy: they are the snapshot that the outcome is later compared
    // with.
    cx.spawn([receiver, settings](WeakApp self, ui::App& app) mutable {
          return hosted_start_task(receiver, settings, self, app);
      }).detach();
}

// Needs a stored server: hosted_start_task calls it right after putting one into hosted_server.
// The check runs in the background, and the session is opened only if it succeeds.
void VantorApp::host_self_connect(ui::Context<VantorApp>& cx) {
    const EmbeddedServer& h = *hosting.hosted_server;
    // Where the listeners are: a server bound to one address is not on
    // loopback.
    const std::string server = (h.tls ? "https://" : "") + h.own_address();
    const auto& getenv = hosting.hosting_seams.getenv ? hosting.hosting_seams.getenv : std::function<const char*(const char*)>(system_getenv);
    // The peer id is new for each join, and the check sends the same id and token that the later
    // sign-in uses.
    SignIn sign_in{host_display_name(getenv), server, h.host_token, uuid_text(uuid_v4()), true};
    OwnServerCheckJob job;
    job.files_url = (server.starts_with("https://") ? server : "http://" + server) + "/files";
    job.token = h.host_token;
    job.peer_id = sign_in.peer_id;
    job.server = server;
    // Stays empty without TLS or when the file cannot be read; the worker then pins nothing.
    if (h.tls && hosting.applied_hosting) job.own_fingerprint = certificate_file_fingerprint(hosting.applied_hosting->server_tls_cert);
    auto [reply, answer] = ui::oneshot<OwnServerCheck>();
    auto sender = std::make_shared<ui::OneshotSender<OwnServerCheck>>(std::move(reply));
    try {
        // The job is moved into the thread, which therefore holds its own copies and needs neither
        // the window nor the server record.
        std::thread([job = std::move(job), sender] { sender->send(own_server_check_worker(job)); }).detach();
    } catch (const std::system_error&) {
    }
    sender.reset();
    auto receiver = std::make_shared<ui::OneshotReceiver<OwnServerCheck>>(std::move(answer));
    cx.spawn([receiver, sign_in = std::move(sign_in)](WeakApp self, ui::App& app) mutable {
          return host_self_connect_task(receiver, std::move(sign_in), self, app);
      }).detach();
}

void set_collab_server_enabled(VantorApp& app, bool enabled, ui::Context<VantorApp>& cx) {
    if (configs::current_config(cx.app()).collab.server_enabled == enabled) {
        // Sharing reads as on while nothing of this window serves: its last
        // start failed. Left alone, the switch would do nothing until a
        // hosting setting changed.
        HostingState& h = app.hosting;
        const bool failed_start = enabled && !h.hosted_server && !h.hosting_starting && !h.choosing_folder &&
                                  h.applied_hosting && h.applied_hosting->server_enabled;
        if (failed_start && may_host(cx)) {
            // Marking the record as off makes it differ from the configuration, so the call below
            // does not return early. It then looks like a switch from off to on, and the folder is
            // asked for again.
            h.applied_hosting->server_enabled = false;
            app.apply_collab_server_settings(cx);
        }
        return;
    }
    if (enabled) {
        HostWindow& h = host_window(cx.app());
        // Claimed before the configuration is installed, so that the window whose switch was used
        // hosts, and not whichever window reacts to the change first. A live host keeps its claim.
        if (!h.host.upgrade()) h.host = cx.weak_entity();
    }
    configs::Config copy = configs::current_config(cx.app());
    copy.collab.server_enabled = enabled;
    configs::install_config(cx.app(), copy);
    (void)configs::try_save_config(copy);
}

// Writes only; it does not install the configuration. Unlike change_and_save, it shows the user a
// failed write.
void save_config_told(VantorApp& app, const configs::Config& config, ui::Context<VantorApp>& cx) {
    if (auto r = write_config(app, config); !r)
        app.notify(NotificationKind::Error, "Failed to save settings: " + r.message(), std::nullopt, cx);
}

// Lists IPv4 before IPv6, each group sorted by interface name. With wlan0 and eth0 on IPv4 and
// eth0 also on IPv6, the order is eth0, wlan0, then eth0 again. If the system call fails, the list
// is empty.
std::vector<std::pair<std::string, std::string>> list_interface_addresses() {
    std::vector<std::pair<std::string, std::string>> v4, v6;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface without an address is listed with a null pointer, which must be skipped
        // before the family is read.
        if (!i->ifa_addr || !i->ifa_name) continue;
        if (i->ifa_addr->sa_family == AF_INET) {
            const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            boost::asio::ip::address_v4::bytes_type b;
            // Both sides hold the bytes in network order, so a plain copy is right and b[0] is the
            // first octet; the test below thus drops the whole 127.x.x.x range.
            std::memcpy(b.data(), &a->sin_addr, 4);
            const boost::asio::ip::address_v4 addr(b);
            if (b[0] == 127) continue;
            v4.emplace_back(i->ifa_name, addr.to_string());
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
            boost::asio::ip::address_v6::bytes_type b;
            std::memcpy(b.data(), &a->sin6_addr, 16);
            const boost::asio::ip::address_v6 addr(b);
            // A link-local address needs a scope to be bound, and start_hosted_collab_server
            // refuses the "%" that would carry it.
            if (addr.is_loopback() || addr.is_link_local()) continue;
            v6.emplace_back(i->ifa_name, addr.to_string());
        }
    }
    // Names and addresses have been copied into strings by now, so the list can be released.
    freeifaddrs(list);
    auto by_name = [](const auto& a, const auto& b) { return a.first < b.first; };
    // The stable sort keeps several addresses of one interface in the order the system gave them.
    std::stable_sort(v4.begin(), v4.end(), by_name);
    std::stable_sort(v6.begin(), v6.end(), by_name);
    v4.insert(v4.end(), v6.begin(), v6.end());
    return v4;
}

std::vector<AddressOption> bind_address_options(const std::vector<std::pair<std::string, std::string>>& interfaces,
                                                std::string_view configured) {
    std::vector<AddressOption> out = {{"0.0.0.0", "All interfaces (0.0.0.0)"},
                                      {"127.0.0.1", "This machine only (127.0.0.1)"}};
    for (const auto& [name, addr] : interfaces) out.push_back({addr, name + " \u2014 " + addr});
    const std::string want = app_hosting_trimmed(configured);
    if (std::none_of(out.begin(), out.end(), [&](const AddressOption& o) { return o.value == want; }))
        out.push_back({want, want + " (not currently available)"});
    return out;
}

}  // namespace vantorix
