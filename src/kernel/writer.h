#pragma once
// The ordered writer: one background thread that writes the program's stores
// (settings, the key-value store, the database), so no fsync ever runs on the
// main loop. Work runs in the order it was queued. A store written whole
// (a file holding its entire state) is written once for all the calls that
// queue it while earlier work is still running: its write function reads the
// store's state at the time it runs, so one write makes every waiting call's
// change durable, and each of those calls is answered with that one result,
// failure included.
#include <functional>
#include <string>
#include <string_view>

#include "kernel/result.h"

namespace venno {

using WriteFn = std::function<Result<void>()>;
using WriteDone = std::function<void(const Result<void>&)>;

// Queues a whole write of `store`. If a write of the same store is already
// queued and not started, this call joins it (its place in the order stays
// the earlier call's) and the newest `write` is the one that runs. `done`
// runs on the writer thread once the write is durable or has failed.
void queue_store_write(std::string store, WriteFn write, WriteDone done);

// Runs fn on the writer thread after everything queued before it; fn answers
// its own caller. False when the writer thread cannot start (fn never runs:
// the caller refuses the request).
bool queue_in_order(std::function<void()> fn);

// Waits until everything queued before the call has finished (quit, tests).
void flush_writes();

// Text answered when the writer thread cannot start.
inline constexpr std::string_view kWriterUnavailable = "No se pudo iniciar el hilo de escritura";

}  // namespace venno
