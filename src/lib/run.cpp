#include "lib/run.h"

#include <cstdio>

namespace venno {

int run(int, char**) {
    std::fputs("venno-island: la ventana de la isla todavía no existe en esta versión\n", stderr);
    return 1;
}

}  // namespace venno
