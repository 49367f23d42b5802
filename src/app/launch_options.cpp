// Reading the command line into LaunchOptions.
#include "src/app/launch_options.h"

#include "platform/core/utf8.h"

namespace vantorix {

namespace {

// The field an option that takes a value writes; null for the flags and for
// texts that are no option.
std::optional<std::string>* value_field(LaunchOptions& o, std::string_view arg) {
    if (arg == "--server-home" || arg == "--directory") return &o.server_home;
    if (arg == "--server-bind") return &o.server_bind;
    if (arg == "--server-http") return &o.server_http;
    if (arg == "--server-tls-key") return &o.server_tls_key;
    if (arg == "--server-tls-cert") return &o.server_tls_cert;
    if (arg == "--server-token-file") return &o.server_token_file;
    return nullptr;
}

}  // namespace

platform::Result<LaunchOptions> parse_launch_options(std::span<const std::string> args) {
    LaunchOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--debug") o.debug = true;
        else if (arg == "--server") o.server = true;
        else if (std::optional<std::string>* field = value_field(o, arg)) {
            // The value is taken unexamined; a last option has none, which
            // must not leave a listener to its defaults (all interfaces).
            if (i + 1 >= args.size()) return platform::Err("vantorix: option " + arg + " needs a value");
            *field = args[++i];
        }
    }
    return o;
}

platform::Result<std::vector<std::string>> arguments_as_text(int argc, char** argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) {
        std::string arg(argv[i]);
        if (!platform::utf8_valid(arg))
            return platform::Err("vantorix: argument " + std::to_string(i) + " is not valid UTF-8");
        out.push_back(std::move(arg));
    }
    return out;
}

}  // namespace vantorix
