#pragma once
// Shared ground for the assistant's tests: a private data folder (so keys go
// through the real secret store), environment overrides that point the
// outside services at fake servers on 127.0.0.1, and a fake service that
// records every request it gets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/json.h"
#include "kernel/paths.h"
#include "modules/ai/ai_commands.h"
#include "modules/ai/model_choice.h"
#include "modules/ai/openai.h"
#include "modules/secrets.h"
#include "support/local_server.h"
#include "support/scoped_env.h"

namespace venno::testing {

struct SeenRequest {
    std::string method;
    std::string path;
    std::string target;                          // as sent, before percent-decoding
    std::map<std::string, std::string> headers;  // lower-cased names
    std::map<std::string, std::string> params;
    std::string body;

    json json_body() const { return json::parse(body); }
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    bool has_header(const std::string& name) const { return headers.contains(name); }
};

// A fake outside service: handlers by method and exact path; anything else
// answers 404 with an OpenAI-style error body.
class FakeService {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    FakeService() {
        auto route = [this](const httplib::Request& req, httplib::Response& res) {
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                SeenRequest seen{req.method, req.path, req.target, {}, {}, req.body};
                for (const auto& [name, value] : req.headers) {
                    std::string lower = name;
                    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    seen.headers[lower] = value;
                }
                for (const auto& [name, value] : req.params) seen.params[name] = value;
                seen_.push_back(std::move(seen));
                auto it = handlers_.find(req.method + " " + req.path);
                if (it != handlers_.end()) handler = it->second;
            }
            if (handler) {
                handler(req, res);
            } else {
                res.status = 404;
                res.set_content(R"({"error":{"message":"no route"}})", "application/json");
            }
        };
        server_.routes().Get(".*", route);
        server_.routes().Post(".*", route);
        server_.start();
    }

    void on(const std::string& method, const std::string& path, Handler handler) {
        std::lock_guard lock(mutex_);
        handlers_[method + " " + path] = std::move(handler);
    }
    // A fixed answer.
    void reply(const std::string& method, const std::string& path, int status, const std::string& body,
               const std::string& type = "application/json") {
        on(method, path, [=](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, type.c_str());
        });
    }

    std::vector<SeenRequest> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t count(const std::string& path) const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& s : seen_) n += s.path == path;
        return n;
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

private:
    LocalServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::vector<SeenRequest> seen_;
};

// A poll clock that moves only when the poller pauses, so NVIDIA's
// five-minute limit runs out at once.
inline PollClock instant_poll_clock(std::shared_ptr<std::chrono::steady_clock::time_point> now) {
    return PollClock{[now] { return *now; }, [now](std::chrono::milliseconds d) { *now += d; }};
}

class AiTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "venno-ai-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        set_app_data_dir(dir_);
        forget_model_choices();
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void store_key(const std::string& name, const std::string& value) {
        auto stored = secrets.set(name, value);
        ASSERT_TRUE(stored) << stored.error();
    }

    const std::filesystem::path& dir() const { return dir_; }

    // The assistant as the App builds it, with a poll clock of its own.
    Secrets secrets;
    AiService ai{secrets, instant_poll_clock(std::make_shared<std::chrono::steady_clock::time_point>())};
    const ProviderAccess& access = ai.access();
    const std::vector<CommandEntry> ai_table = ai.commands();

private:
    std::filesystem::path dir_;
};

}  // namespace venno::testing
