#include "kernel/events.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace venno {
namespace {

// Emission is lock-free on the hot path: the sink is published through an
// atomic pointer. Replaced sinks stay alive (a thread may still be inside one),
// and each counts the calls inside it, so a replacement can wait for them.
struct Slot {
    EventSink sink;
    std::atomic<int> active{0};
};

std::atomic<Slot*> g_slot{nullptr};

// The slot whose sink this thread is running, if any (a sink that replaces
// itself must not wait for its own call).
thread_local const Slot* t_inside = nullptr;

// Never destroyed: threads still emitting while the process exits must find
// their slot alive.
std::vector<std::unique_ptr<Slot>>& retired_slots() {
    static auto* slots = new std::vector<std::unique_ptr<Slot>>;
    return *slots;
}

// Once the slot is no longer published, no new call can enter it; waits for
// the calls already inside to leave.
void wait_until_left(const Slot* slot) {
    if (slot == nullptr) return;
    const int own = t_inside == slot ? 1 : 0;
    while (slot->active.load() > own) std::this_thread::yield();
}

}  // namespace

void install_event_sink(EventSink sink) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    Slot* fresh = nullptr;
    if (sink) {
        auto owned = std::make_unique<Slot>();
        owned->sink = std::move(sink);
        fresh = owned.get();
        retired_slots().push_back(std::move(owned));
    }
    // Whatever the old sink captured may be destroyed once this returns.
    wait_until_left(g_slot.exchange(fresh));
}

bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
                  c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

void emit_json(std::string_view name, json payload) {
    if (!is_valid_event_name(name)) return;
    Slot* slot = g_slot.load();
    for (;;) {
        if (slot == nullptr) return;
        slot->active.fetch_add(1);
        // Still published after announcing the call: a replacement will wait.
        Slot* now = g_slot.load();
        if (now == slot) break;
        slot->active.fetch_sub(1);
        slot = now;
    }
    const Slot* outer = t_inside;
    t_inside = slot;
    try {
        slot->sink(name, payload);
    } catch (...) {
        // A failed delivery is dropped without a trace.
    }
    t_inside = outer;
    slot->active.fetch_sub(1);
}

void emit_event(std::string_view name) { emit_json(name, json(nullptr)); }

void emit_bool(std::string_view name, bool value) { emit_json(name, json(value)); }

}  // namespace venno
