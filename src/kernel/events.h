#pragma once
// Event emission to the front end. Callable from any thread; until the shell
// installs its sink every event is dropped silently.
#include <functional>
#include <string_view>

#include "kernel/json.h"

namespace venno {

// Receives a checked event name and its payload. Must be safe to call from any
// thread (the shell's sink hops to the main loop itself) and must not wait for
// another thread that may be replacing the sink (install_event_sink waits for
// the calls inside the old one).
using EventSink = std::function<void(std::string_view name, const json& payload)>;

// The program installs one sink in the setup step. A later call replaces it
// (tests record events this way); an empty function removes it. Returns once
// no other thread is still inside the replaced sink, so what that sink
// captured may be destroyed afterwards.
void install_event_sink(EventSink sink);

void emit_json(std::string_view name, json payload);
void emit_event(std::string_view name);
void emit_bool(std::string_view name, bool value);

// Names are "area://name": letters, digits and "-/:_" only.
bool is_valid_event_name(std::string_view name);

}  // namespace venno
