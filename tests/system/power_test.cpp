#include "system/power.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/call.h"
#include "support/scratch.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::write_file;

PowerSupply battery(std::optional<std::uint64_t> now, std::optional<std::uint64_t> full,
                    std::optional<std::int64_t> capacity = std::nullopt) {
    PowerSupply supply;
    supply.type = "Battery";
    supply.energy_now = now;
    supply.energy_full = full;
    supply.capacity = capacity;
    return supply;
}

PowerSupply mains(bool online, std::string type = "Mains") {
    PowerSupply supply;
    supply.type = std::move(type);
    supply.online = online;
    return supply;
}

TEST(Battery, ReadingsFromThePowerSupplies) {
    PowerSupply mouse = battery(10, 100);
    mouse.scope = "Device";
    PowerSupply by_charge;
    by_charge.type = "Battery";
    by_charge.charge_now = 1500;
    by_charge.charge_full = 3000;
    struct Case {
        const char* what;
        std::vector<PowerSupply> supplies;
        std::optional<int> percent;
        bool charging;
    };
    const Case cases[] = {
        {"no battery, even on mains", {mains(true)}, std::nullopt, false},
        {"only a mouse's battery", {mouse, mains(true)}, std::nullopt, false},
        {"energy readings", {battery(40, 80)}, 50, false},
        {"charge readings", {by_charge}, 50, false},
        {"capacity only", {battery(std::nullopt, std::nullopt, 73)}, 73, false},
        {"capacity 255", {battery(std::nullopt, std::nullopt, 255)}, std::nullopt, false},
        {"capacity 101", {battery(std::nullopt, std::nullopt, 101)}, std::nullopt, false},
        {"stored above full", {battery(102, 100)}, std::nullopt, false},
        {"two batteries pooled", {battery(10, 100), battery(90, 300)}, 25, false},
        {"charging on mains", {battery(40, 80), mains(true)}, 50, true},
        {"charging over USB-C", {battery(40, 80), mains(true, "USB_C")}, 50, true},
        {"mains offline", {battery(40, 80), mains(false)}, 50, false},
    };
    for (const auto& c : cases) {
        auto reading = battery_from(c.supplies);
        EXPECT_EQ(reading.percent, c.percent) << c.what;
        EXPECT_EQ(reading.charging, c.charging) << c.what;
    }
}

TEST(Memory, UsedIsTotalLessAvailable) {
    auto memory = memory_from_meminfo("MemTotal:       16000 kB\nMemFree:  100 kB\nMemAvailable:    4000 kB\n");
    EXPECT_EQ(memory.total, 16000u * 1024);
    EXPECT_EQ(memory.used, 12000u * 1024);
    auto missing = memory_from_meminfo("MemTotal: 16000 kB\nMemFree: 100 kB\n");
    EXPECT_EQ(missing.total, 0u);
    EXPECT_EQ(missing.used, 0u);
}

TEST(Cpu, BusyShareBetweenSamples) {
    auto first = cpu_times_from_stat("cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->total, 1000u);
    EXPECT_EQ(first->idle, 800u);
    EXPECT_FALSE(cpu_times_from_stat("cpu0 1 2 3 4\n"));
    EXPECT_FALSE(cpu_times_from_stat("cpu  1 2\n"));

    std::optional<CpuTimes> previous;
    EXPECT_EQ(cpu_busy_since(previous, {1000, 800}), std::nullopt);  // first sample
    EXPECT_EQ(cpu_busy_since(previous, {2000, 1550}), 25.0f);
    EXPECT_EQ(cpu_busy_since(previous, {2000, 1600}), std::nullopt);  // total did not grow
    EXPECT_EQ(cpu_busy_since(previous, {2100, 1500}), 100.0f);        // idle went backwards: counts 0
    EXPECT_EQ(previous->total, 2100u);
}

TEST(Cpu, CallersCloseTogetherShareOneSpan) {
    using std::chrono::milliseconds;
    struct Call {
        int at_ms;
        CpuTimes now;
        std::optional<float> share;
    };
    // Two pollers, a second and two apart, whose calls interleave.
    const Call calls[] = {
        {0, {1000, 800}, std::nullopt},    // first sample
        {300, {1030, 800}, std::nullopt},  // too soon: no figure yet, the span stays open
        {1000, {1100, 875}, 25.0f},        // the whole second since the first sample
        {1200, {1120, 875}, 25.0f},        // too soon: the same figure, not 100 % over 0.2 s
        {2000, {1200, 925}, 50.0f},        // again over the whole second since the last figure
        {2750, {1275, 1000}, 0.0f},        // at the shortest span a figure is taken
        {62750, {7275, 2500}, 75.0f},      // a minute nobody asked: the share over that minute
    };
    CpuGauge gauge;
    for (const auto& call : calls) {
        SCOPED_TRACE(call.at_ms);
        EXPECT_EQ(cpu_busy_share(gauge, call.now, std::chrono::steady_clock::time_point{} + milliseconds(call.at_ms)),
                  call.share);
    }
}

// /proc and /sys in miniature.
class StatsFixture : public ::testing::Test {
protected:
    StatsSources sources() { return StatsSources{root.path() / "proc", root.path() / "sys"}; }
    void file(const fs::path& at, const std::string& text) {
        fs::create_directories((root.path() / at).parent_path());
        write_file(root.path() / at, text);
    }
    ScratchDir root;
};

TEST_F(StatsFixture, SystemStatsFromTheFiles) {
    file("proc/meminfo", "MemTotal: 8000 kB\nMemAvailable: 2000 kB\n");
    file("proc/stat", "cpu  100 0 100 800 0 0 0 0 0 0\n");
    file("sys/class/power_supply/BAT0/type", "Battery\n");
    file("sys/class/power_supply/BAT0/capacity", "64\n");
    file("sys/class/power_supply/AC/type", "Mains\n");
    file("sys/class/power_supply/AC/online", "1\n");

    CpuGauge cpu;
    std::chrono::steady_clock::time_point at{};
    auto first = read_system_stats(sources(), cpu, at);
    EXPECT_EQ(json(first), json::parse(R"({"batteryPercent":64,"charging":true,"memTotal":8192000,
                                          "memUsed":6144000,"cpu":null})"));
    file("proc/stat", "cpu  200 0 200 1400 0 0 0 0 0 0\n");
    at += std::chrono::seconds(1);
    EXPECT_EQ(json(read_system_stats(sources(), cpu, at))["cpu"], 25.0);

    // Unreadable statistics are nulls and zeros, never a failure; a missing
    // /proc/stat leaves the previous sample for the next call.
    fs::remove_all(root.path() / "proc");
    fs::remove_all(root.path() / "sys");
    at += std::chrono::seconds(1);
    EXPECT_EQ(json(read_system_stats(sources(), cpu, at)),
              json::parse(R"({"batteryPercent":null,"charging":false,"memTotal":0,"memUsed":0,"cpu":null})"));
    EXPECT_EQ(cpu.since->total, 1800u);
}

TEST_F(StatsFixture, GraphicsLoadSumsTheCardsClamped) {
    EXPECT_EQ(read_gpu_busy(sources()), std::nullopt);
    fs::create_directories(root.path() / "sys/class/drm/card0-HDMI-A-1");
    file("sys/class/drm/card0/device/vendor", "0x1002\n");
    EXPECT_EQ(read_gpu_busy(sources()), std::nullopt);  // no busy figure anywhere
    file("sys/class/drm/card0/device/gpu_busy_percent", "30\n");
    EXPECT_EQ(read_gpu_busy(sources()), 30.0f);
    file("sys/class/drm/card1/device/gpu_busy_percent", "85\n");
    file("sys/class/drm/card0-HDMI-A-1/device/gpu_busy_percent", "50\n");
    EXPECT_EQ(read_gpu_busy(sources()), 100.0f);
}

TEST(SystemStatsCommand, AnswersAtOnceAndWithoutAProcessorShareOnTheFirstCall) {
    // The statistics as a process that just started has them: no processor
    // sample yet.
    PowerService service;
    const auto table = service.commands();
    const auto entry = std::ranges::find(table, std::string_view("system_stats"), &CommandEntry::name);
    ASSERT_NE(entry, table.end());
    EXPECT_EQ(entry->mode, CommandMode::Sync);

    // Answered inside the call, on the caller's thread.
    auto call = testing::start_command(table, "system_stats");
    ASSERT_TRUE(testing::answered(call));
    const auto first = call.get();
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_TRUE(first.value["cpu"].is_null()) << first.value;
    EXPECT_GT(first.value["memTotal"].get<std::uint64_t>(), 0u);
    EXPECT_LE(first.value["memUsed"].get<std::uint64_t>(), first.value["memTotal"].get<std::uint64_t>());

    // A second later the share over that second.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    call = testing::start_command(table, "system_stats");
    ASSERT_TRUE(testing::answered(call));
    const auto second = call.get();
    ASSERT_TRUE(second.ok) << second.error;
    ASSERT_TRUE(second.value["cpu"].is_number()) << second.value;
    EXPECT_GE(second.value["cpu"].get<double>(), 0.0);
    EXPECT_LE(second.value["cpu"].get<double>(), 100.0);
}

// A loopback listener, and a port nobody listens on.
struct Loopback {
    Loopback() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 4);
        socklen_t size = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~Loopback() { ::close(fd); }
    int fd = -1;
    unsigned port = 0;
};

TEST(Ping, TimesAConnectionAndFailsOnAClosedPort) {
    Loopback open;
    auto ms = tcp_connect_ms("127.0.0.1:" + std::to_string(open.port), std::chrono::milliseconds(1500));
    ASSERT_TRUE(ms);
    EXPECT_GE(*ms, 1u);

    unsigned closed_port;
    {
        Loopback closed;
        closed_port = closed.port;
    }
    EXPECT_EQ(tcp_connect_ms("127.0.0.1:" + std::to_string(closed_port), std::chrono::milliseconds(1500)),
              std::nullopt);
    for (const char* bad : {"", "127.0.0.1", "localhost:80", "[::1", "1.2.3.4:http"})
        EXPECT_EQ(tcp_connect_ms(bad, std::chrono::milliseconds(1500)), std::nullopt) << bad;
}

// The sampler's world, stepped by the test: each tick ends in sleep_tick,
// which waits until the test lets it pass and then moves the clock a second.
class SteppedWorld {
public:
    SamplerWorld world() {
        SamplerWorld w;
        w.now_secs = [this] {
            std::lock_guard lock(mutex_);
            return now_;
        };
        w.sleep_tick = [this] {
            std::unique_lock lock(mutex_);
            ++sleeps_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return allowed_ >= sleeps_; });
            ++now_;
            return true;
        };
        w.gpu = [this] {
            std::lock_guard lock(mutex_);
            return gpu_;
        };
        w.ping = [this] {
            std::lock_guard lock(mutex_);
            ping_ticks_.push_back(sleeps_);
            return ping_;
        };
        // The sampler at its quickest: the start returns only once the new
        // thread has stored its first sample (or ended).
        w.start_thread = [this](std::function<void()> body) {
            std::unique_lock lock(mutex_);
            ++starts_;
            if (refuse_) return false;
            const int before = sleeps_ + ends_;
            threads_.emplace_back([this, body = std::move(body)] {
                body();
                std::lock_guard ended(mutex_);
                ++ends_;
                changed_.notify_all();
            });
            if (!changed_.wait_for(lock, std::chrono::seconds(60), [&] { return sleeps_ + ends_ > before; }))
                ADD_FAILURE() << "the new sampler stored nothing";
            return true;
        };
        return w;
    }
    ~SteppedWorld() {
        let_run();
        join_all();
    }

    // Waits until the sampler has finished `count` ticks in all.
    void wait_ticks(int count) {
        std::unique_lock lock(mutex_);
        // Bounded: a sampler that stopped ticking fails the test, not the run.
        if (!changed_.wait_for(lock, std::chrono::seconds(60), [&] { return sleeps_ >= count; }))
            ADD_FAILURE() << "the sampler stopped before tick " << count;
    }
    void allow(int count) {
        std::lock_guard lock(mutex_);
        allowed_ = count;
        changed_.notify_all();
    }
    void let_run() { allow(1 << 30); }
    void join_all() {
        for (auto& thread : threads_)
            if (thread.joinable()) thread.join();
    }
    template <class F>
    void set(F&& fn) {
        std::lock_guard lock(mutex_);
        fn(*this);
    }

    std::uint64_t now_ = 1000;
    std::optional<float> gpu_ = 12.5f;
    std::optional<std::uint32_t> ping_ = 7;
    bool refuse_ = false;
    std::vector<int> ping_ticks_;
    int starts_ = 0;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int sleeps_ = 0;
    int ends_ = 0;
    int allowed_ = 0;
    std::vector<std::thread> threads_;
};

TEST(GamerSampler, RunsWhileAskedAndStopsAfterFifteenSeconds) {
    GamerSampler sampler;
    SteppedWorld stepped;
    SamplerWorld world = stepped.world();

    // The first request after the start answers nothing yet, even though the
    // thread it started measured before the request returned.
    EXPECT_EQ(json(gamer_stats(sampler, world)), json::parse(R"({"gpu":null,"pingMs":null})"));
    EXPECT_TRUE(sampler.running.load());

    stepped.allow(1);
    stepped.wait_ticks(2);  // ticks 0 and 1 measured
    EXPECT_EQ(json(gamer_stats(sampler, world)), json::parse(R"({"gpu":12.5,"pingMs":7})"));
    EXPECT_EQ(stepped.starts_, 1);  // already running: no second thread

    // The network goes away: the next ping tick (3) answers null, the
    // graphics load goes on.
    stepped.set([](SteppedWorld& s) {
        s.ping_ = std::nullopt;
        s.gpu_ = 40.0f;
    });
    stepped.allow(4);
    stepped.wait_ticks(5);  // ticks 2, 3 and 4 done
    EXPECT_EQ(json(gamer_stats(sampler, world)), json::parse(R"({"gpu":40.0,"pingMs":null})"));

    // No more requests: the sampler stops once 15 s passed since the last.
    stepped.set([](SteppedWorld& s) { s.gpu_ = 55.0f; });
    stepped.let_run();
    stepped.join_all();
    EXPECT_FALSE(sampler.running.load());
    EXPECT_EQ(std::vector<int>(stepped.ping_ticks_.begin(), stepped.ping_ticks_.begin() + 3),
              (std::vector<int>{0, 3, 6}));
    EXPECT_GE(stepped.now_ - sampler.last_request.load(), 15u);

    // The next request answers what was stored last and starts a new run.
    EXPECT_EQ(json(gamer_stats(sampler, world)), json::parse(R"({"gpu":55.0,"pingMs":null})"));
    EXPECT_EQ(stepped.starts_, 2);
}

TEST(GamerSampler, AThreadThatCannotStartLeavesTheStoredSample) {
    GamerSampler sampler;
    sampler.slot.set(GamerStats{3.0f, 9});
    SteppedWorld stepped;
    stepped.refuse_ = true;
    SamplerWorld world = stepped.world();
    EXPECT_EQ(json(gamer_stats(sampler, world)), json::parse(R"({"gpu":3.0,"pingMs":9})"));
    EXPECT_FALSE(sampler.running.load());
    gamer_stats(sampler, world);
    EXPECT_EQ(stepped.starts_, 2);  // each request tries again
}

}  // namespace
}  // namespace venno
