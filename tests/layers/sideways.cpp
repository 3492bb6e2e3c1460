// Compiled as part of the integrations: the modules are out of their reach.
#include "modules/kv_store.h"
