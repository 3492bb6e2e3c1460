// The Linux side of the statistics: /sys/class/power_supply, /proc/meminfo,
// /proc/stat, the DRM cards' busy figure, and a timed TCP connect.
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>

#include "kernel/clock.h"
#include "kernel/fd.h"
#include "kernel/files.h"
#include "system/power.h"

namespace venno {
namespace {

// Limits the read of a single sysfs attribute; proc files get the larger cap below.
constexpr std::size_t kMaxSysfsValue = 4096;
constexpr std::size_t kMaxProcFile = 1024 * 1024;

// Returns the first line with trailing spaces and carriage returns trimmed. An unreadable file
// yields an empty string, which callers treat as absent.
std::string read_value(const std::filesystem::path& path) {
    auto text = read_whole_file(path, kMaxSysfsValue);
    if (!text) return {};
    std::string value = text->substr(0, text->find('\n'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
    return value;
}

template <class T>
std::optional<T> read_number(const std::filesystem::path& path) {
    std::string text = read_value(path);
    T value{};
    auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed value must be a number: "42" parses, while "42%" or an empty file gives
    // nothing.
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Matches card0 or card12, but not a bare "card" or names with anything after the digits, such as
// card0-DP-1.
bool is_card_name(const std::string& name) {
    return name.size() > 4 && name.starts_with("card") &&
           std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<PowerSupply> read_power_supplies(const StatsSources& sources) {
    namespace fs = std::filesystem;
    std::vector<PowerSupply> supplies;
    std::error_code ec;
    // A missing folder, or an error partway through the listing, ends the scan with what was read
    // so far; no error is reported.
    for (fs::directory_iterator it(sources.sys / "class/power_supply", ec), end; !ec && it != end; it.increment(ec)) {
        fs::path folder = it->path();
        PowerSupply supply;
        supply.type = read_value(folder / "type");
        supply.scope = read_value(folder / "scope");
        // Only exactly "1" counts as online.
        supply.online = read_value(folder / "online") == "1";
        // Each reading is optional because a supply may expose only some of these files.
        supply.energy_now = read_number<std::uint64_t>(folder / "energy_now");
        supply.energy_full = read_number<std::uint64_t>(folder / "energy_full");
        supply.charge_now = read_number<std::uint64_t>(folder / "charge_now");
        supply.charge_full = read_number<std::uint64_t>(folder / "charge_full");
        supply.capacity = read_number<std::int64_t>(folder / "capacity");
        supplies.push_back(std::move(supply));
    }
    return supplies;
}

std::optional<float> read_gpu_busy(const StatsSources& sources) {
    namespace fs = std::filesystem;
    std::optional<double> sum;
    std::error_code ec;
    for (fs::directory_iterator it(sources.sys / "class/drm", ec), end; !ec && it != end; it.increment(ec)) {
        if (!is_card_name(it->path().filename().string())) continue;
        auto busy = read_number<std::int64_t>(it->path() / "device/gpu_busy_percent");
        // Busy figures are summed over the cards and clamped to 100 below. A card without the file
        // is skipped, and if no card has one, the result is unknown.
        if (busy) sum = sum.value_or(0) + static_cast<double>(*busy);
    }
    if (!sum) return std::nullopt;
    return static_cast<float>(std::clamp(*sum, 0.0, 100.0));
}

SystemStats read_system_stats(const StatsSources& sources, CpuGauge& cpu, std::chrono::steady_clock::time_point at) {
    SystemStats stats;
    auto supplies = read_power_supplies(sources);
    BatteryReading battery = battery_from(supplies);
    stats.battery_percent = battery.percent;
    stats.charging = battery.charging;

    // An unreadable meminfo leaves both memory figures at 0.
    if (auto meminfo = read_whole_file(sources.proc / "meminfo", kMaxProcFile)) {
        MemoryReading memory = memory_from_meminfo(*meminfo);
        stats.mem_total = memory.total;
        stats.mem_used = memory.used;
    }
    if (auto stat = read_whole_file(sources.proc / "stat", kMaxProcFile)) {
        // The gauge decides whether this call starts a new span or repeats the last figure. An
        // unparsable stat leaves cpu unknown.
        if (auto times = cpu_times_from_stat(*stat)) stats.cpu = cpu_busy_share(cpu, *times, at);
    }
    return stats;
}

std::optional<std::uint32_t> tcp_connect_ms(std::string_view target, std::chrono::milliseconds limit) {
    std::string host, port;
    // The bracketed form splits at "]:". Otherwise the last colon separates host from port.
    if (target.starts_with('[')) {
        auto close = target.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        host = target.substr(1, close - 1);
        port = target.substr(close + 2);
    } else {
        auto colon = target.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = target.substr(0, colon);
        port = target.substr(colon + 1);
    }
    // Numeric only: a name would need a lookup that can block far longer.
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Only the first address returned is tried.
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) return std::nullopt;
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> address(found, ::freeaddrinfo);

    // The socket is non-blocking, so connect returns at once and poll can bound the wait by the
    // limit.
    Fd socket(::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) return std::nullopt;
    // The clock starts just before connect, so parsing and socket creation are not timed.
    auto start = std::chrono::steady_clock::now();
    // A connect that succeeds immediately skips the wait and is timed as is.
    if (::connect(socket.get(), found->ai_addr, found->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) return std::nullopt;
        pollfd wait{socket.get(), POLLOUT, 0};
        int ready;
        do {
            // The remaining time is recomputed on each retry, so interrupted polls cannot stretch
            // the limit.
            auto left =
                limit - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            if (left.count() <= 0) return std::nullopt;
            ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        } while (ready < 0 && errno == EINTR);
        // Zero means the limit passed without the socket becoming writable.
        if (ready <= 0) return std::nullopt;
        int error = 0;
        socklen_t size = sizeof error;
        // Writable only means the attempt finished; SO_ERROR tells whether it connected or was
        // refused.
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return std::nullopt;
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Sub-millisecond connects report 1, so a success is never 0.
    return static_cast<std::uint32_t>(std::max<std::int64_t>(1, elapsed.count()));
}

// sleep_tick and start_thread are left empty for the sampler's owner to fill.
SamplerWorld real_sampler_world() {
    SamplerWorld world;
    // Whole seconds come from truncating milliseconds.
    world.now_secs = [] { return now_unix_ms() / 1000; };
    world.gpu = [] { return read_gpu_busy(StatsSources{}); };
    world.ping = [] { return tcp_connect_ms(ping_target(), std::chrono::milliseconds(1500)); };
    return world;
}

}  // namespace venno
