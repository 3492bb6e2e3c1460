/*
 * Keeps the preview server's port in one process-wide atomic, so any thread may store it or read
 * it.
 */
#include "kernel/preview_port.h"

#include <atomic>

namespace venno {
namespace {

std::atomic<int>& port_slot() {
    static std::atomic<int> port{0};
    return port;
}

}  // namespace

void set_preview_server_port(int port) { port_slot().store(port); }
int preview_server_port() { return port_slot().load(); }

}  // namespace venno
