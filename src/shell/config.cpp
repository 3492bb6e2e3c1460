/*
 * Holds the build's configuration as one constant object and derives two strings from it.
 * app_config returns a reference to that object, which lives for the whole process.
 * content_security_policy joins the directive table in order and appends any script hashes.
 * app_url chooses between the custom scheme and host and the development server origin, depending
 * on whether dev_server was left empty at build time.
 */
#include "shell/config.h"

#include "kernel/paths.h"

namespace venno {
namespace {

// The page may fetch only its own origin: every network request of the
// program is made by the core. Frames only from the loopback preview server.
constexpr CspDirective kCsp[] = {
    {"default-src", "'self'"},
    {"img-src", "'self' data: blob: https:"},
    {"media-src", "'self' data: blob: https:"},
    {"style-src", "'self' 'unsafe-inline'"},
    {"connect-src", "'self' ipc:"},
    {"font-src", "'self' data:"},
    {"frame-src", "http://127.0.0.1:*"},
};

constexpr AppConfig kConfig{
    .product_name = "Venno Island",
    .version = VENNO_VERSION,
    .identifier = kAppIdentifier,
    .maker = "Venno Studio",
    .description = "Venno Island: la isla de escritorio para Windows 11",
    .package_name = "venno-island",
    .scheme = "venno",
    .host = "island",
#ifdef VENNO_DEV_SERVER_ORIGIN
    .dev_server = VENNO_DEV_SERVER_ORIGIN,
#else
    .dev_server = "",
#endif
    .window =
        {
            .label = "island",
            .page = "/index.html",
            .title = "Venno Island",
            // The island's full size, as the window area lays it out.
            .width = 900.0,
            .height = 640.0,
        },
    .csp = kCsp,
    .updater =
        {
            .endpoint = "https://updates.venno.es/island/updates/stable/latest.json",
            .pubkey = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQjIwRDBBOEVGN0JGMDQ1RgpSV1JmQkwvM2pnb05zdHlz"
                      "Q1pNZmJ6V0tBSmVJVmJnOGpUQ3liRURaTHg1STlOQkx5USs5WUx0RQo=",
            .install_mode = "passive",
        },
};

}  // namespace

const AppConfig& app_config() { return kConfig; }

// Directives are joined with "; " in table order, so the first two give "default-src 'self';
// img-src 'self' data: blob: https:". script-src is written only when there are hashes. Without
// it, scripts fall back to default-src 'self' under the CSP rules. With one hash h, the policy
// ends "; script-src 'self' h".
std::string content_security_policy(std::span<const std::string_view> script_hashes) {
    std::string policy;
    for (const auto& d : kConfig.csp) {
        if (!policy.empty()) policy += "; ";
        policy += d.name;
        policy += ' ';
        policy += d.sources;
    }
    if (!script_hashes.empty()) {
        policy += "; script-src 'self'";
        for (auto hash : script_hashes) {
            policy += ' ';
            policy += hash;
        }
    }
    return policy;
}

std::string app_url(std::string_view path) {
    std::string url;
    if (kConfig.dev_server.empty()) {
        url = kConfig.scheme;
        url += "://";
        url += kConfig.host;
    } else {
        url = kConfig.dev_server;
    }
    if (path.empty() || path.front() != '/') url += '/';
    url += path;
    return url;
}

}  // namespace venno
