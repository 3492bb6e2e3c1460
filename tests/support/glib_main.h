#pragma once
// Main-loop calls as the program makes them: each hop is a GLib idle call,
// run by whoever iterates the default main context.
#include <glib.h>

#include <functional>
#include <utility>

#include "kernel/threads.h"

namespace venno::testing {

inline void post_main_calls_to_glib() {
    install_main_runner([](std::function<void()> fn) {
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(fn)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    });
}

// Runs what the default main context has ready, without waiting.
inline void drain_glib() {
    while (g_main_context_iteration(nullptr, FALSE)) {}
}

}  // namespace venno::testing
