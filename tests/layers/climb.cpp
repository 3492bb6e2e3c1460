// Compiled as part of the kernel: the composition root is out of its reach.
#include "lib/command_table.h"
