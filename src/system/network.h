#pragma once
// Network state: whether the machine is online and how, its local IPv4
// address and whether Bluetooth is on; the watcher "venno-network" sends a
// fresh record as "network://changed" 400 ms after each change it hears of.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/json.h"
#include "platform/watch.h"

namespace venno {

struct NetworkState {
    bool connected = false;
    bool internet = false;
    std::string kind = "none";  // none, wifi, cellular, ethernet, other
    std::string ssid;
    std::string profile;
    std::string local_ip;
    std::optional<bool> bluetooth;
};

void to_json(json& out, const NetworkState& state);

// How far the connection reaches (NetworkManager's connectivity levels).
enum class Connectivity { None, Local, Portal, Limited, Full };

// What the OS says, gathered by the Linux layer.
struct NetworkFacts {
    bool has_profile = false;  // a connection carries the default route
    Connectivity level = Connectivity::None;
    std::string kind;  // for a profile: wifi, cellular, ethernet or other
    std::string ssid;
    std::string profile;
    std::optional<bool> bluetooth;
};

// The record for those facts; the address is asked only when connected.
NetworkState network_state_from(const NetworkFacts& facts, const std::function<std::optional<std::string>()>& local_ip);

// NetworkManager's words: its connectivity number and connection types.
Connectivity connectivity_from_nm(std::uint32_t value, bool has_primary);
std::string kind_from_nm_type(std::string_view type);

// Without NetworkManager: the interface of the default IPv4 route in the text
// of /proc/net/route (the lowest metric wins), and an interface's kind from
// what /sys/class/net says of it.
std::optional<std::string> default_route_interface(std::string_view proc_net_route);
struct InterfaceFacts {
    bool wireless = false;  // has a "wireless" or "phy80211" entry
    bool wwan = false;      // its device type is wwan
    int type = 0;           // ARPHRD number from "type"
};
std::string kind_from_interface(const InterfaceFacts& facts);

// rfkill's Bluetooth switches as (type, state) pairs: the last one decides,
// state 1 (unblocked) is on; none gives nothing.
std::optional<bool> bluetooth_from_rfkill(const std::vector<std::pair<std::string, std::string>>& switches);

// OS layer.
// Where the fallback facts are read (tests point them at a fixture).
struct NetworkSources {
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
};
// Never fails and never waits long: each D-Bus call gives up after 2 s.
NetworkState network_snapshot(const NetworkSources& sources = {});
// The address of the interface that would carry traffic to the internet
// (a UDP socket connected to a documentation address; nothing is sent).
std::optional<std::string> local_ipv4();

inline constexpr std::string_view kNetworkThread = "venno-network";
// The watcher "venno-network".
void network_watch_loop(WatchControl& control);

}  // namespace venno
