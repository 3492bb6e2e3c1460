#pragma once
// The application configuration carried in the executable: identity, the one
// window the shell creates at start, the content security policy and the
// updater settings. Fixed for the life of the process.
#include <span>
#include <string>
#include <string_view>

namespace venno {

struct WindowConfig {
    std::string_view label;
    std::string_view page;  // path of the embedded front end
    std::string_view title;
    double width = 0, height = 0;  // logical pixels
    bool visible = false, focused = false, focusable = true;
    bool resizable = false, maximizable = false, minimizable = false, closable = true;
    bool transparent = true, decorations = false, always_on_top = true;
    bool skip_taskbar = true, shadow = false, drag_drop = true;
};

struct CspDirective {
    std::string_view name;
    std::string_view sources;  // separated by blanks
};

struct UpdaterConfig {
    std::string_view endpoint;
    std::string_view pubkey;  // Base64 of a minisign public-key file
    std::string_view install_mode;
};

struct AppConfig {
    std::string_view product_name;
    std::string_view version;  // the build's project version, as ui/package.json has it
    std::string_view identifier;
    std::string_view maker;
    std::string_view description;
    std::string_view package_name;
    std::string_view scheme;      // the application's own URI scheme
    std::string_view host;        // its one host
    std::string_view dev_server;  // origin of the page in the development flavour; empty otherwise
    WindowConfig window;
    std::span<const CspDirective> csp;
    UpdaterConfig updater;
};

const AppConfig& app_config();

// The policy as one header value; the script hashes go into script-src
// beside the page's own origin.
std::string content_security_policy(std::span<const std::string_view> script_hashes);

// "venno://island/index.html" for "/index.html" (in the development flavour,
// the same path on the development server).
std::string app_url(std::string_view path);

}  // namespace venno
