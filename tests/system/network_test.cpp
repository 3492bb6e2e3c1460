/*
 * Checks the pure parts of network state. It covers building the record from NetworkFacts with an
 * injected address probe, mapping NetworkManager connectivity numbers and connection types, and
 * picking the default route's interface from route-table text. It also covers naming a kind from
 * interface facts and reading bluetooth from rfkill entries. Every function takes plain values, so
 * no bus and no file is involved.
 */
#include "system/network.h"

#include <gtest/gtest.h>

namespace venno {
namespace {

std::optional<std::string> address() { return "192.168.1.20"; }

TEST(NetworkState, BuiltFromTheFacts) {
    NetworkFacts portal_wifi{true, Connectivity::Portal, "wifi", "Cafe", "Cafe 1", false};
    NetworkFacts offline_wifi{true, Connectivity::None, "wifi", "Home", "Home", true};
    NetworkFacts local_only{true, Connectivity::Local, "ethernet", "", "Wired", std::nullopt};
    NetworkFacts wired{true, Connectivity::Full, "ethernet", "ignored", "Wired 1", std::nullopt};
    // When the first field is false, kind becomes none and profile and ssid are dropped, yet
    // bluetooth still passes through.
    NetworkFacts nothing{false, Connectivity::Full, "wifi", "x", "y", false};
    NetworkFacts no_kind{true, Connectivity::Limited, "", "", "tun0", true};
    const struct {
        const char* what;
        NetworkFacts facts;
        const char* json;
    } cases[] = {
        {"portal wifi", portal_wifi,
         R"({"bluetooth":false,"connected":true,"internet":false,"kind":"wifi","localIp":"192.168.1.20","profile":"Cafe 1","ssid":"Cafe"})"},
        {"level none keeps the kind", offline_wifi,
         R"({"bluetooth":true,"connected":false,"internet":false,"kind":"wifi","localIp":"","profile":"Home","ssid":"Home"})"},
        {"local only counts as none", local_only,
         R"({"bluetooth":null,"connected":false,"internet":false,"kind":"ethernet","localIp":"","profile":"Wired","ssid":""})"},
        {"ssid only for wifi", wired,
         R"({"bluetooth":null,"connected":true,"internet":true,"kind":"ethernet","localIp":"192.168.1.20","profile":"Wired 1","ssid":""})"},
        {"no profile", nothing,
         R"({"bluetooth":false,"connected":false,"internet":false,"kind":"none","localIp":"","profile":"","ssid":""})"},
        {"unknown kind is other", no_kind,
         R"({"bluetooth":true,"connected":true,"internet":false,"kind":"other","localIp":"192.168.1.20","profile":"tun0","ssid":""})"},
    };
    // Keys are dumped in sorted order, and bluetooth is null when the facts hold nullopt. Local
    // counts as not connected, Limited as connected without internet, and an empty kind becomes
    // other.
    for (const auto& c : cases) EXPECT_EQ(json(network_state_from(c.facts, address)).dump(), c.json) << c.what;

    // The address probe failing leaves the address empty, still connected.
    auto state = network_state_from(wired, [] { return std::optional<std::string>(); });
    EXPECT_TRUE(state.connected);
    // A probe that gives no answer leaves localIp empty but keeps connected true.
    EXPECT_EQ(state.local_ip, "");
}

TEST(NetworkState, NetworkManagerWords) {
    EXPECT_EQ(connectivity_from_nm(1, true), Connectivity::None);
    EXPECT_EQ(connectivity_from_nm(2, true), Connectivity::Portal);
    EXPECT_EQ(connectivity_from_nm(3, true), Connectivity::Limited);
    EXPECT_EQ(connectivity_from_nm(4, true), Connectivity::Full);
    // 0 is the only level whose result depends on the second argument: Full when it is true, Local
    // when it is false.
    EXPECT_EQ(connectivity_from_nm(0, true), Connectivity::Full);
    EXPECT_EQ(connectivity_from_nm(0, false), Connectivity::Local);
    // Both gsm and cdma map to cellular; an unlisted type such as vpn maps to other.
    EXPECT_EQ(kind_from_nm_type("802-11-wireless"), "wifi");
    EXPECT_EQ(kind_from_nm_type("gsm"), "cellular");
    EXPECT_EQ(kind_from_nm_type("cdma"), "cellular");
    EXPECT_EQ(kind_from_nm_type("802-3-ethernet"), "ethernet");
    EXPECT_EQ(kind_from_nm_type("vpn"), "other");
}

TEST(NetworkState, DefaultRouteFromTheRouteTable) {
    const char* table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
        "down0\t00000000\t0101A8C0\t0002\t0\t0\t1\t00000000\t0\t0\t0\n";
    // Among the rows with destination 00000000, eth0 at metric 100 beats wlan0 at 600; down0 is
    // passed over despite its metric of 1, because its flags are 0002 rather than 0003.
    EXPECT_EQ(default_route_interface(table), "eth0");
    EXPECT_EQ(default_route_interface("Iface\tDestination\n"), std::nullopt);
    EXPECT_EQ(default_route_interface(""), std::nullopt);
    // A header alone, empty text, or lines that are too short or not hexadecimal give nullopt
    // instead of failing.
    EXPECT_EQ(default_route_interface("Iface\nbroken line\nx\tzz\t0\t1\t0\t0\t0\t0\n"), std::nullopt);

    // With neither of the first two fields set, a third field of 1 gives ethernet and 772 gives
    // other.
    EXPECT_EQ(kind_from_interface({true, false, 1}), "wifi");
    EXPECT_EQ(kind_from_interface({false, true, 1}), "cellular");
    EXPECT_EQ(kind_from_interface({false, false, 1}), "ethernet");
    EXPECT_EQ(kind_from_interface({false, false, 772}), "other");
}

TEST(NetworkState, BluetoothFromRfkill) {
    // Only bluetooth entries count: none gives nullopt, any "1" among them gives true, and other
    // values, including "2", give false.
    EXPECT_EQ(bluetooth_from_rfkill({}), std::nullopt);
    EXPECT_EQ(bluetooth_from_rfkill({{"wlan", "1"}}), std::nullopt);
    EXPECT_EQ(bluetooth_from_rfkill({{"bluetooth", "0"}}), false);
    EXPECT_EQ(bluetooth_from_rfkill({{"bluetooth", "2"}}), false);
    EXPECT_EQ(bluetooth_from_rfkill({{"bluetooth", "0"}, {"bluetooth", "1"}}), true);
}

}  // namespace
}  // namespace venno
