#pragma once
// A stand-in for one outside web service: answers each path with a canned
// status and body, and remembers what it was asked.
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "support/local_server.h"

namespace venno::testing {

inline std::string read_fixture(const std::string& name) {
    const char* root = std::getenv("VENNO_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/tests/fixtures/media/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Canned {
    int status = 200;
    std::string body;
};

struct Seen {
    std::string target;  // path and raw query
    httplib::Headers headers;
    std::multimap<std::string, std::string> params;
};

class FakeService {
public:
    // Every path in `paths` answers whatever answer(path, ...) set last.
    explicit FakeService(std::vector<std::string> paths) {
        for (const auto& path : paths) {
            server_.routes().Get(path, [this, path](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(mutex_);
                seen_.push_back({req.target, req.headers, {req.params.begin(), req.params.end()}});
                const Canned& reply = replies_[path];
                res.status = reply.status;
                res.set_content(reply.body, "application/json");
            });
        }
        server_.start();
    }

    void answer(const std::string& path, Canned reply) {
        std::lock_guard lock(mutex_);
        replies_[path] = std::move(reply);
    }

    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t requests() { return seen().size(); }
    void forget() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

private:
    LocalServer server_;
    std::mutex mutex_;
    std::map<std::string, Canned> replies_;
    std::vector<Seen> seen_;
};

// An address where nothing listens: a server that has been stopped.
inline std::string closed_address() {
    LocalServer server;
    server.start();
    std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    server.stop();
    return url;
}

}  // namespace venno::testing
