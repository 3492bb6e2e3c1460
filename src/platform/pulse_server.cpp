#include "platform/pulse_server.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel/ascii.h"
#include "platform/path_watch.h"
#include "platform/stop_wake.h"

namespace venno {
namespace {

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> env_path(const char* name) {
    auto value = env(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

bool socket_there(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A server list as PULSE_SERVER and "default-server" write it: entries split
// by spaces, each a local socket ("unix:/path" or "/path") or anything else
// (a host, "tcp:host:port", "{machine}entry"), which may answer. The local
// sockets looked for are added to `looked`.
bool list_may_answer(const std::string& list, std::vector<std::string>& looked) {
    std::istringstream entries(list);
    std::string entry;
    while (entries >> entry) {
        if (entry.starts_with("unix:")) entry.erase(0, 5);
        if (!entry.starts_with('/') || socket_there(entry)) return true;
        looked.push_back(entry);
    }
    return false;
}

// What a client configuration file says about where its server is.
struct ConfigSays {
    std::optional<std::string> default_server;
    bool beyond_local = false;  // network auto-connection, or an include not followed here
};

void read_config(const std::filesystem::path& file, ConfigSays& says) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find_first_of("#;"));
        auto text = trim_ascii(line);
        if (text.starts_with(".include")) says.beyond_local = true;
        auto eq = text.find('=');
        if (eq == std::string_view::npos) continue;
        auto key = trim_ascii(text.substr(0, eq));
        auto value = std::string(trim_ascii(text.substr(eq + 1)));
        if (key == "default-server")
            says.default_server = value.empty() ? std::nullopt : std::optional(value);
        else if ((key == "auto-connect-localhost" || key == "auto-connect-display") &&
                 (value == "yes" || value == "true" || value == "on" || value == "1"))
            says.beyond_local = true;
    }
}

// The files read, and those whose coming would be read first, go to `looked`.
ConfigSays config_says(const std::vector<std::string>& configs, std::vector<std::string>& looked) {
    ConfigSays says;
    std::error_code ec;
    auto main = std::find_if(configs.begin(), configs.end(),
                             [&](const std::string& c) { return std::filesystem::is_regular_file(c, ec); });
    looked.insert(looked.end(), configs.begin(), main == configs.end() ? main : main + 1);
    if (main == configs.end()) return says;
    read_config(*main, says);
    // The ".d" folder's files follow the main one, in name order.
    looked.push_back(*main + ".d");
    std::vector<std::filesystem::path> extra;
    for (std::filesystem::directory_iterator it(*main + ".d", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".conf") extra.push_back(it->path());
    std::sort(extra.begin(), extra.end());
    for (const auto& file : extra) read_config(file, says);
    return says;
}

}  // namespace

pa_context* pulse_connect(pa_mainloop_api* api, const char* client_name, int& error) {
    if (!pulse_server_may_answer()) {
        error = PA_ERR_CONNECTIONREFUSED;  // what the library says when no socket is there
        return nullptr;
    }
    return pulse_connect_now(api, client_name, error);
}

pa_context* pulse_connect_now(pa_mainloop_api* api, const char* client_name, int& error) {
    // Lists, commands and a meter of ten peaks a second need no shared memory:
    // without it no pool is mapped for every connection.
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "yes");
    pa_context* context = pa_context_new_with_proplist(api, client_name, props);
    pa_proplist_free(props);
    if (context == nullptr) {
        error = PA_ERR_INTERNAL;
        return nullptr;
    }
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = pa_context_errno(context);
        pa_context_unref(context);
        return nullptr;
    }
    return context;
}

PulsePlaces pulse_places() {
    PulsePlaces p;
    p.server = env("PULSE_SERVER");
    p.runtime_path = env("PULSE_RUNTIME_PATH");
    p.xdg_runtime_dir = env("XDG_RUNTIME_DIR");
    if (auto own = env_path("PULSE_CLIENTCONFIG")) {
        p.configs = {*own};
    } else {
        auto home = env_path("HOME");
        if (auto config_home = env_path("XDG_CONFIG_HOME"))
            p.configs.push_back(*config_home + "/pulse/client.conf");
        else if (home)
            p.configs.push_back(*home + "/.config/pulse/client.conf");
        if (home) p.configs.push_back(*home + "/.pulse/client.conf");
        p.configs.push_back("/etc/pulse/client.conf");
    }
    p.system_sockets = {"/var/run/pulse/native", "/run/pulse/native"};
    return p;
}

PulseOutlook pulse_outlook(const PulsePlaces& places) {
    PulseOutlook out;
    auto maybe = [&] {
        out.looked.clear();
        return out;
    };
    // Set but empty, these are odd enough to leave to the library.
    for (const auto* set : {&places.server, &places.runtime_path, &places.xdg_runtime_dir})
        if (*set && (*set)->empty()) return maybe();
    if (places.server) {
        if (list_may_answer(*places.server, out.looked)) return maybe();
        out.may_answer = false;
        return out;
    }
    auto says = config_says(places.configs, out.looked);
    if (says.default_server) {
        if (list_may_answer(*says.default_server, out.looked)) return maybe();
        out.may_answer = false;
        return out;
    }
    if (says.beyond_local) return maybe();
    std::string runtime;
    if (places.runtime_path)
        runtime = *places.runtime_path;
    else if (places.xdg_runtime_dir)
        runtime = *places.xdg_runtime_dir + "/pulse";
    else
        return maybe();  // the library's fallback under the home folder is not followed here
    if (socket_there(runtime + "/native")) return maybe();
    out.looked.push_back(runtime + "/native");
    for (const auto& socket : places.system_sockets) {
        if (socket_there(socket)) return maybe();
        out.looked.push_back(socket);
    }
    out.may_answer = false;
    return out;
}

bool pulse_server_may_answer(const PulsePlaces& places) { return pulse_outlook(places).may_answer; }

bool wait_for_pulse_server(WatchControl& control, std::chrono::milliseconds retry) {
    auto outlook = pulse_outlook(pulse_places());
    if (outlook.may_answer) return control.sleep_for(retry);
    PathWatch places;
    if (!places.follow(outlook.looked)) return control.sleep_for(retry);
    StopWake wake(control);
    if (!wake) return control.sleep_for(retry);
    bool followed = true;
    std::vector<std::string> following = outlook.looked;
    // Each look comes after the places were followed: a change after it
    // wakes the wait, one before it is seen by it. A stop asked before the
    // waker was set is seen here too.
    while (!control.stopping()) {
        outlook = pulse_outlook(pulse_places());
        if (outlook.may_answer) break;
        if (outlook.looked != following) {
            // Other places now (a configuration names another socket).
            following = outlook.looked;
            if (!(followed = places.follow(following))) break;
            continue;
        }
        pollfd fds[2] = {{places.fd(), POLLIN, 0}, {wake.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            followed = false;
            break;
        }
        // Followed anew: a folder on the way may have come.
        if (places.changed() && !(followed = places.follow(following))) break;
    }
    return followed ? !control.stopping() : control.sleep_for(retry);
}

}  // namespace venno
