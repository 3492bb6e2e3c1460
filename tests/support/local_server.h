#pragma once
// A real HTTP server on 127.0.0.1 for tests that stand in for outside
// services. Routes are cpp-httplib handlers; the port is chosen by the system.
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace venno::testing {

class LocalServer {
public:
    // One request per connection: stop() then never waits on an idle
    // keep-alive connection of a pooled client.
    LocalServer() : LocalServer(std::make_unique<httplib::Server>(), "http") {}
    // HTTPS with a certificate and key from PEM files.
    LocalServer(const std::string& cert_file, const std::string& key_file)
        : LocalServer(std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str()), "https") {}
    ~LocalServer() { stop(); }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    httplib::Server& routes() { return *server_; }

    // Binds (to a port of the system's choice unless one is given) and
    // serves; returns once the server accepts connections.
    void start(int port = 0) {
        port_ =
            port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
        if (port_ < 0) return;
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // The socket already listens; wait for the accept loop so stop() is heard.
        while (!server_->is_running()) std::this_thread::yield();
    }

    void stop() {
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const {
        return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    LocalServer(std::unique_ptr<httplib::Server> server, std::string scheme)
        : server_(std::move(server)), scheme_(std::move(scheme)) {
        server_->set_keep_alive_max_count(1);
    }

    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    std::thread thread_;
    int port_ = 0;
};

// An answer whose body breaks off: it promises 100 bytes of JSON, sends four
// and hangs up.
inline void answer_cut_off(httplib::Response& res) {
    res.set_content_provider(100, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
        sink.write("{\"ab", 4);
        return false;
    });
}

}  // namespace venno::testing
