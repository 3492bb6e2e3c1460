#include "window/island.h"

namespace venno {
namespace {

// The attached islands, the newest first, each linking to the one attached
// before it. Plain data that needs no destruction: the cursor thread may
// still ask while the process exits.
constinit std::mutex g_attached_lock;
Island* g_attached = nullptr;

}  // namespace

void remember_attached_island(Island& island) {
    std::lock_guard lock(g_attached_lock);
    island.earlier_attached_ = g_attached;
    g_attached = &island;
}

void forget_attached_island(Island& island) {
    std::lock_guard lock(g_attached_lock);
    for (Island** link = &g_attached; *link != nullptr; link = &(*link)->earlier_attached_)
        if (*link == &island) {
            *link = island.earlier_attached_;
            break;
        }
}

std::unique_lock<std::mutex> lock_attached_island() { return std::unique_lock(g_attached_lock); }

Island* attached_island() { return g_attached; }

AttachedIslandState island_state() { return {}; }

std::optional<IslandWindow> island_window() {
    auto lock = lock_attached_island();
    return g_attached != nullptr ? g_attached->window() : std::nullopt;
}

void apply_island_style() {
    auto lock = lock_attached_island();
    if (g_attached != nullptr) g_attached->apply_style();
}

void reapply_island_style() {
    auto lock = lock_attached_island();
    if (g_attached != nullptr) g_attached->reapply_style();
}

}  // namespace venno
