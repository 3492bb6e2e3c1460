// Compiled as part of the platform: the areas above it are out of its reach.
#include "system/audio.h"
