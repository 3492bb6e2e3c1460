// Compiled as part of the kernel: the platform above it is out of its reach.
#include "platform/glib.h"
