/*
 * Turns raw operating-system facts into the NetworkState record and its JSON: NetworkManager
 * numbers and connection types, the text of /proc/net/route, /sys interface facts and rfkill
 * switches. The Linux layer gathers the facts and these functions decide what they mean.
 */
#include "system/network.h"

#include <charconv>
#include <limits>

namespace venno {
namespace {

// Splits on runs of spaces and tabs and never yields an empty field: a line of eth0, a tab, 0,
// spaces, 1 gives eth0, 0 and 1.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The whole text must be hexadecimal: "0003" gives 3, while an empty text, "1G" or a value too
// large for unsigned long give nothing.
std::optional<unsigned long> hex_number(std::string_view text) {
    unsigned long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

// Unknown Bluetooth is written as null rather than false.
void to_json(json& out, const NetworkState& s) {
    out = json{{"connected", s.connected},
               {"internet", s.internet},
               {"kind", s.kind},
               {"ssid", s.ssid},
               {"profile", s.profile},
               {"localIp", s.local_ip},
               {"bluetooth", s.bluetooth ? json(*s.bluetooth) : json(nullptr)}};
}

NetworkState network_state_from(const NetworkFacts& facts,
                                const std::function<std::optional<std::string>()>& local_ip) {
    NetworkState state;
    state.bluetooth = facts.bluetooth;
    // Without a profile the record stays offline with kind "none"; only Bluetooth is filled.
    if (!facts.has_profile) return state;
    state.profile = facts.profile;
    state.kind = facts.kind.empty() ? "other" : facts.kind;
    if (state.kind == "wifi") state.ssid = facts.ssid;
    state.internet = facts.level == Connectivity::Full;
    // A connection that reaches only this machine's own link counts as none.
    state.connected = facts.level == Connectivity::Full || facts.level == Connectivity::Limited ||
                      facts.level == Connectivity::Portal;
    // The address is looked up only here, and a failed lookup leaves it empty.
    if (state.connected) state.local_ip = local_ip().value_or("");
    return state;
}

// Values 1 to 4 map directly; 0 and anything above 4 fall to the default case.
Connectivity connectivity_from_nm(std::uint32_t value, bool has_primary) {
    switch (value) {
        case 1: return Connectivity::None;
        case 2: return Connectivity::Portal;
        case 3: return Connectivity::Limited;
        case 4: return Connectivity::Full;
        // Unknown: checking is off; a primary connection is taken at its word.
        default: return has_primary ? Connectivity::Full : Connectivity::Local;
    }
}

std::string kind_from_nm_type(std::string_view type) {
    if (type == "802-11-wireless") return "wifi";
    if (type == "gsm" || type == "cdma") return "cellular";
    if (type == "802-3-ethernet") return "ethernet";
    return "other";
}

std::optional<std::string> default_route_interface(std::string_view text) {
    constexpr unsigned long kRouteUp = 0x1;
    std::optional<std::string> best;
    unsigned long best_metric = std::numeric_limits<unsigned long>::max();
    // The first line of the file holds column titles and is skipped.
    bool header = true;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        // A last line without a newline is still read; a trailing newline leaves nothing and ends
        // the loop.
        text = nl == text.npos ? std::string_view() : text.substr(nl + 1);
        if (header) {
            header = false;
            continue;
        }
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        auto f = fields_of(line);
        if (f.size() < 8) continue;
        auto dest = hex_number(f[1]), flags = hex_number(f[3]), mask = hex_number(f[7]);
        unsigned long metric = 0;
        // Metric is decimal, unlike the hexadecimal destination, flags and mask columns.
        auto [end, ec] = std::from_chars(f[6].data(), f[6].data() + f[6].size(), metric);
        if (!dest || !flags || !mask || ec != std::errc()) continue;
        // Only an up route with destination and mask both zero is a default route. Example: eth0
        // at metric 100 beats wlan0 at 600, and an equal metric keeps the earlier line.
        if (*dest != 0 || *mask != 0 || !(*flags & kRouteUp)) continue;
        if (!best || metric < best_metric) best = std::string(f[0]), best_metric = metric;
    }
    return best;
}

std::string kind_from_interface(const InterfaceFacts& facts) {
    // Wireless and wwan are checked before the type number, so they win even when the type is 1.
    if (facts.wireless) return "wifi";
    if (facts.wwan) return "cellular";
    if (facts.type == 1) return "ethernet";  // ARPHRD_ETHER
    return "other";
}

std::optional<bool> bluetooth_from_rfkill(const std::vector<std::pair<std::string, std::string>>& switches) {
    std::optional<bool> on;
    for (const auto& [type, state] : switches)
        if (type == "bluetooth") on = state == "1";
    return on;
}

}  // namespace venno
