#pragma once
// Installs itself as the event sink and records every event, so tests can
// wait for what a worker thread emits.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kernel/events.h"

namespace venno::testing {

struct RecordedEvent {
    std::string name;
    json payload;
};

class EventRecorder {
public:
    EventRecorder() {
        install_event_sink([this](std::string_view name, const json& payload) {
            std::lock_guard lock(mutex_);
            events_.push_back({std::string(name), payload});
            cv_.notify_all();
        });
    }
    ~EventRecorder() { install_event_sink(nullptr); }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    std::vector<RecordedEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::vector<json> payloads(const std::string& name) const {
        std::lock_guard lock(mutex_);
        std::vector<json> out;
        for (const auto& e : events_)
            if (e.name == name) out.push_back(e.payload);
        return out;
    }

    // The first event of that name (or the next one after `skip` of them),
    // waiting up to `limit` for it to arrive.
    std::optional<json> wait_for(const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(30),
                                 std::size_t skip = 0) const {
        std::unique_lock lock(mutex_);
        std::optional<json> found;
        cv_.wait_for(lock, limit, [&] {
            std::size_t seen = 0;
            for (const auto& e : events_)
                if (e.name == name && seen++ == skip) {
                    found = e.payload;
                    return true;
                }
            return false;
        });
        return found;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<RecordedEvent> events_;
};

}  // namespace venno::testing
