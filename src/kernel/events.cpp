#include "kernel/events.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace venno {
namespace {

// Emission is lock-free on the hot path: the sink is published through an
// atomic pointer. Replaced sinks stay alive (a thread may still be inside one).
std::atomic<const EventSink*> g_sink{nullptr};

std::vector<std::unique_ptr<EventSink>>& retired_sinks() {
    static std::vector<std::unique_ptr<EventSink>> sinks;
    return sinks;
}

}  // namespace

void install_event_sink(EventSink sink) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!sink) {
        g_sink.store(nullptr, std::memory_order_release);
        return;
    }
    auto owned = std::make_unique<EventSink>(std::move(sink));
    g_sink.store(owned.get(), std::memory_order_release);
    retired_sinks().push_back(std::move(owned));
}

bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

void emit_json(std::string_view name, json payload) {
    const EventSink* sink = g_sink.load(std::memory_order_acquire);
    if (sink == nullptr || !is_valid_event_name(name)) return;
    try {
        (*sink)(name, payload);
    } catch (...) {
        // A failed delivery is dropped without a trace.
    }
}

void emit_event(std::string_view name) { emit_json(name, json(nullptr)); }

void emit_bool(std::string_view name, bool value) { emit_json(name, json(value)); }

}  // namespace venno
