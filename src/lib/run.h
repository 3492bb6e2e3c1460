#pragma once

namespace venno {

// The whole program: start-up, the event loop, and the exit code.
int run(int argc, char** argv);

}  // namespace venno
