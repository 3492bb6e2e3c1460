// Runs in a private network namespace whose resolver is 127.0.0.1.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "modules/monitor/monitor.h"

namespace venno {
namespace {

using namespace std::chrono_literals;

MonitorEnv quick_env() {
    MonitorEnv env = monitor_defaults();
    env.tcp_limit = 1s;
    env.pause = [](std::chrono::milliseconds) {};
    return env;
}

TEST(MonitorResolver, AnUnknownNameAnswersTheResolverText) {
    // Nothing answers on port 53: the query is refused at once.
    auto r = check_server("nohost.example", 22, "tcp", quick_env());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, "offline");
    EXPECT_EQ(r->attempts, 2);
    ASSERT_TRUE(r->error);
    EXPECT_NE(*r->error, "Tiempo de espera agotado");
    EXPECT_FALSE(r->error->empty());
}

TEST(MonitorResolver, ASilentResolverCountsAgainstTheAttemptLimit) {
    // A resolver that takes every query and never answers.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "needs the private network namespace";
    auto r = check_server("silent.example", 22, "tcp", quick_env());
    close(fd);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, "offline");
    EXPECT_EQ(r->error, "Tiempo de espera agotado");
    EXPECT_EQ(r->attempts, 2);
}

}  // namespace
}  // namespace venno
