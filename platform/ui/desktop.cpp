// Desktop services on the real desktop: the XDG desktop portal over D-Bus
// (appearance, file chooser), `gsettings` as the appearance's fallback, and
// the desktop's URL opener.
#include "platform/ui/desktop.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QObject>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cctype>

#include <fmt/format.h>

// The portal's file filters: a(sa(us)), a name and (kind, pattern) rules
// where kind 0 is a glob.
struct PortalFilterRule {
    // Must stay an unsigned 32-bit integer, since it is marshalled as the `u` of the signature.
    uint kind = 0;
    QString pattern;
};
struct PortalFilter {
    QString name;
    QList<PortalFilterRule> rules;
};
// Lets the filters travel inside a QVariant, as the `options` map in `file_dialog` requires. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(PortalFilterRule)
Q_DECLARE_METATYPE(PortalFilter)

QDBusArgument& operator<<(QDBusArgument& a, const PortalFilterRule& r) {
    // The begin and end calls make the fields one D-Bus struct; their order is the wire order and
    // has to agree with the reading operator.
    a.beginStructure();
    a << r.kind << r.pattern;
    a.endStructure();
    return a;
}
// Filters are only sent here, but `qDBusRegisterMetaType` needs the reading operators as well.
const QDBusArgument& operator>>(const QDBusArgument& a, PortalFilterRule& r) {
    a.beginStructure();
    a >> r.kind >> r.pattern;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const PortalFilter& f) {
    a.beginStructure();
    a << f.name << f.rules;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, PortalFilter& f) {
    a.beginStructure();
    a >> f.name >> f.rules;
    a.endStructure();
    return a;
}

namespace ui {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// Limits how long the blocking settings call can hold up its caller; the file chooser call allows
// five times as much.
constexpr int kPortalTimeoutMs = 1000;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Turns the output of `gsettings` into the bare value: "'prefer-dark'\n" becomes "prefer-dark".
// The result points into `s`, so the caller's string must outlive it.
std::string_view trim_quotes(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    // The size check stops a lone quote from counting as both the opening and the closing one.
    if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front()) s = s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

// Waits for the portal's answer to one file-chooser request.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    // Lives on the heap without an outside owner: `finish` schedules its deletion once the answer
    // has been handed on.
    explicit PortalRequest(Desktop::FilesFn done) : done_(std::move(done)) {}
    // Reports the outcome at most once. Both the portal's Response and a failed call can lead
    // here, and the later of the two finds `done_` empty.
    void finish(std::optional<std::vector<std::string>> files) {
        if (!done_) return;
        // `done_` is emptied before the call, so a callback that leads back into `finish` does not
        // run twice.
        Desktop::FilesFn f = std::move(done_);
        done_ = nullptr;
        f(std::move(files));
        // Deletion waits for the event loop because this runs inside the object's own slot or a
        // signal of its child watcher.
        deleteLater();
    }
public Q_SLOTS:
    void response(uint code, const QVariantMap& results) {
        // Any code but 0 means that nothing was chosen, so it is reported like a cancelled dialog.
        if (code != 0) return finish(std::nullopt);
        std::vector<std::string> files;
        for (const QString& u : results.value("uris").toStringList()) {
            const QUrl url(u);
            files.push_back(url.isLocalFile() ? url.toLocalFile().toStdString() : u.toStdString());
        }
        finish(std::move(files));
    }

private:
    Desktop::FilesFn done_;
};

// Listens for the portal's SettingChanged signal and hands on changes of
// the colour scheme (1 dark; 0 no preference and 2 light count as light).
class AppearanceWatcher : public QObject {
    Q_OBJECT
public:
    explicit AppearanceWatcher(Desktop::AppearanceFn f) : f_(std::move(f)) {}
public Q_SLOTS:
    void changed(const QString& ns, const QString& key, const QDBusVariant& value) {
        // The signal reports changes of other settings too.
        if (ns != "org.freedesktop.appearance" || key != "color-scheme") return;
        QVariant v = value.variant();
        // Peels off nested variants, at most three deep, to reach the number.
        for (int i = 0; i < 3 && v.canConvert<QDBusVariant>(); ++i) v = v.value<QDBusVariant>().variant();
        bool ok = false;
        const uint scheme = v.toUInt(&ok);
        // Without `ok`, a value that is not a number would convert to 0 and be announced as light.
        if (ok && f_) f_(scheme == 1 ? Appearance::Dark : Appearance::Light);
    }

private:
    Desktop::AppearanceFn f_;
};

namespace {

class SystemDesktop final : public Desktop {
public:
    // Blocks until the portal replies or the timeout passes. Every failure gives nullopt, which
    // makes `appearance` turn to gsettings.
    std::optional<uint32_t> portal_color_scheme() override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return std::nullopt;
        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, "org.freedesktop.portal.Settings", "Read");
        call << QString("org.freedesktop.appearance") << QString("color-scheme");
        QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
        // The value comes wrapped in one or two variants.
        QVariant v = reply.arguments().front();
        for (int i = 0; i < 3 && v.canConvert<QDBusVariant>(); ++i) v = v.value<QDBusVariant>().variant();
        bool ok = false;
        const uint value = v.toUInt(&ok);
        // A failed conversion yields 0, which would pass for a real "no preference" and keep the
        // fallback from being asked.
        if (!ok) return std::nullopt;
        return value;
    }

    std::optional<std::string> gsettings_get(const std::string& schema, const std::string& key) override {
        QProcess p;
        p.start("gsettings", {"get", QString::fromStdString(schema), QString::fromStdString(key)});
        // A program that cannot start, one that takes over a second, a crash and a nonzero exit
        // all count as no answer.
        if (!p.waitForFinished(1000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            p.kill();
            // Gives the killed process a moment to end before `p` is destroyed.
            p.waitForFinished(100);
            return std::nullopt;
        }
        // Still carries the quotes and newline; `trim_quotes` removes them where the value is
        // read.
        return p.readAllStandardOutput().toStdString();
    }

    std::shared_ptr<void> watch_appearance(AppearanceFn changed) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return nullptr;
        auto* watcher = new AppearanceWatcher(std::move(changed));
        // The slot is looked up by its text at run time, so the types named in SLOT must follow
        // any change to the signature of `changed`.
        if (!bus.connect(kPortalService, kPortalPath, "org.freedesktop.portal.Settings", "SettingChanged", watcher,
                         SLOT(changed(QString, QString, QDBusVariant)))) {
            delete watcher;
            return nullptr;
        }
        // The token owns the watcher. `deleteLater` allows the token to be dropped from within the
        // `changed` callback, while the watcher's slot is still running.
        return std::shared_ptr<void>(watcher, [](void* w) { static_cast<AppearanceWatcher*>(w)->deleteLater(); });
    }

    platform::Result<void> launch_url(const std::string& url) override {
        // Strict mode makes a malformed URL invalid instead of having Qt repair it into something
        // else.
        if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode)))
            return platform::Err(fmt::format("open_url: the desktop could not open {}", url));
        return platform::Ok();
    }

    // Returns without waiting for the user; `done` runs later from the event loop, except without
    // a session bus, when it runs before this returns.
    void file_dialog(bool save, const FileDialogOptions& o, FilesFn done) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        auto* request = new PortalRequest(std::move(done));
        if (!bus.isConnected()) return request->finish(std::nullopt);
        // The request's object path is known before the call, so the answer
        // cannot arrive before we listen for it.
        static std::atomic<uint64_t> counter{0};
        const QString token = QString("vantorix%1").arg(++counter);
        // The portal builds the path from the connection's unique name without its colon and with
        // dots as underscores: ":1.42" becomes "1_42".
        QString sender = bus.baseService().mid(1);
        sender.replace('.', '_');
        const QString path = QString("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        bus.connect(kPortalService, path, "org.freedesktop.portal.Request", "Response", request,
                    SLOT(response(uint, QVariantMap)));
        QVariantMap options;
        // Must be the same token as in `path`, or the portal answers on an object nobody listens
        // to.
        options["handle_token"] = token;
        if (save) {
            if (!o.current_name.empty()) options["current_name"] = QString::fromStdString(o.current_name);
        } else {
            options["multiple"] = o.multiple;
            options["directory"] = o.directory;
        }
        if (!o.filters.empty()) {
            // The marshalling operators must be registered before the first call that carries
            // filters; the static does this once per process.
            static const bool registered = [] {
                qDBusRegisterMetaType<PortalFilterRule>();
                qDBusRegisterMetaType<QList<PortalFilterRule>>();
                qDBusRegisterMetaType<PortalFilter>();
                qDBusRegisterMetaType<QList<PortalFilter>>();
                return true;
            }();
            (void)registered;
            QList<PortalFilter> filters;
            for (const FileFilter& f : o.filters) {
                PortalFilter pf;
                pf.name = QString::fromStdString(f.name);
                for (const std::string& p : f.patterns) pf.rules.push_back({0, QString::fromStdString(p)});
                filters.push_back(pf);
            }
            options["filters"] = QVariant::fromValue(filters);
        }
        // The portal expects a byte string that includes its terminating zero, so the zero is
        // added as a counted byte.
        if (o.current_folder) options["current_folder"] = QByteArray::fromStdString(*o.current_folder + '\0');
        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, "org.freedesktop.portal.FileChooser",
                                                           save ? "SaveFile" : "OpenFile");
        call << QString() << QString::fromStdString(o.title) << options;
        // The timeout covers only the portal's acceptance of the request. The choice itself
        // arrives through `response`, so the user may take longer.
        QDBusPendingCall pending = bus.asyncCall(call, kPortalTimeoutMs * 5);
        auto* watcher = new QDBusPendingCallWatcher(pending, request);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            // On success nothing happens here: the request lives on until its Response signal.
            if (w->isError()) request->finish(std::nullopt);
        });
    }
};

}  // namespace

std::unique_ptr<Desktop> system_desktop() { return std::make_unique<SystemDesktop>(); }

// An explicit preference wins over the theme name, and "default" means light only after the theme
// had its say: "default" with "Adwaita-dark" is dark.
std::optional<Appearance> appearance_from_gsettings(std::string_view color_scheme, std::string_view gtk_theme) {
    const std::string scheme = lower(trim_quotes(color_scheme));
    if (scheme == "prefer-dark") return Appearance::Dark;
    if (scheme == "prefer-light") return Appearance::Light;
    const std::string theme = lower(trim_quotes(gtk_theme));
    // The size check keeps `theme.size() - 5` from wrapping around on short names.
    if (theme.size() >= 5 && theme.compare(theme.size() - 5, 5, "-dark") == 0) return Appearance::Dark;
    if (scheme == "default") return Appearance::Light;
    return std::nullopt;
}

Appearance appearance(Desktop& desktop) {
    // Any portal answer is final: 0 and 2 both give light without asking gsettings.
    if (std::optional<uint32_t> v = desktop.portal_color_scheme()) return *v == 1 ? Appearance::Dark : Appearance::Light;
    const std::optional<std::string> scheme = desktop.gsettings_get("org.gnome.desktop.interface", "color-scheme");
    std::optional<std::string> theme;
    // The theme matters only if the scheme is unreadable or "default"; otherwise a second process
    // is spared.
    if (!scheme || lower(trim_quotes(*scheme)) == "default")
        theme = desktop.gsettings_get("org.gnome.desktop.interface", "gtk-theme");
    // The temporaries from `value_or` last until the call is done, and the result holds no view
    // into them.
    if (auto a = appearance_from_gsettings(scheme.value_or(""), theme.value_or(""))) return *a;
    return Appearance::Light;
}

platform::Result<void> open_url(Desktop& desktop, std::string_view url, const std::vector<std::string>& allowed_schemes) {
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    const size_t colon = url.find(':');
    // `colon > 0` is tested before `url[0]` is read, so empty text and a leading colon are refused
    // first.
    bool valid = colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url[0]));
    for (size_t i = 0; valid && i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        valid = std::isalnum(c) || c == '+' || c == '-' || c == '.';
    }
    // Looks at the whole URL, not just the scheme: control characters and spaces are refused,
    // while bytes above 0x7f pass.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f || c == ' ') valid = false;
    if (!valid) return platform::Err(fmt::format("open_url: not a URL: \"{}\"", url));
    const std::string scheme = lower(url.substr(0, colon));
    // Both sides are lowercased, so "HTTPS" matches an allowed "https". An empty list allows
    // nothing.
    if (std::none_of(allowed_schemes.begin(), allowed_schemes.end(), [&](const std::string& s) { return lower(s) == scheme; }))
        return platform::Err(fmt::format("open_url: the scheme \"{}\" is not allowed", scheme));
    return desktop.launch_url(std::string(url));
}

namespace {
OneshotReceiver<std::vector<std::string>> dialog(Desktop& desktop, bool save, FileDialogOptions options) {
    auto [tx, rx] = oneshot<std::vector<std::string>>();
    // `std::function` demands a copyable callable; through the shared pointer all copies of the
    // lambda use the one sender.
    auto sender = std::make_shared<OneshotSender<std::vector<std::string>>>(std::move(tx));
    desktop.file_dialog(save, options, [sender](std::optional<std::vector<std::string>> files) {
        // A cancelled dialog moves the sender into a local that dies at once, so the receiver
        // learns that no answer will come even if the callback itself is kept longer.
        if (files) sender->send(std::move(*files));
        else OneshotSender<std::vector<std::string>> cancelled = std::move(*sender);  // dropped: no answer
    });
    // `rx` is a structured binding, which a plain return would not move.
    return std::move(rx);
}
}  // namespace

OneshotReceiver<std::vector<std::string>> open_file_dialog(Desktop& desktop, FileDialogOptions options) {
    return dialog(desktop, false, std::move(options));
}

OneshotReceiver<std::vector<std::string>> save_file_dialog(Desktop& desktop, FileDialogOptions options) {
    return dialog(desktop, true, std::move(options));
}

}  // namespace ui

#include "desktop.moc"
