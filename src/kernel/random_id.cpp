#include "kernel/random_id.h"

#include <sodium.h>

#include "kernel/threads.h"

namespace venno {

std::string random_hex_id() {
    // sodium_init is safe to call from several threads and more than once.
    static const bool ready = sodium_init() >= 0;
    if (!ready) fatal("fuente aleatoria");
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char text[sizeof bytes * 2 + 1];
    sodium_bin2hex(text, sizeof text, bytes, sizeof bytes);
    return text;
}

const std::string& this_run_id() {
    static const std::string id = random_hex_id();
    return id;
}

}  // namespace venno
