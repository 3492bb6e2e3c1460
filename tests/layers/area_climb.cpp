// Compiled as part of what the module areas share: no area is in its reach.
#include "modules/ai/chat.h"
