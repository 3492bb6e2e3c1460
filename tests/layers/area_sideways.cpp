// Compiled as part of the assistant: the clipboard history is another area.
#include "modules/clipboard/store.h"
