// The Linux side of kernel/threads: the name tools like top and gdb show.
#include <pthread.h>

#include "kernel/threads.h"

namespace venno {

void set_os_thread_name(const std::string& name) { pthread_setname_np(pthread_self(), name.c_str()); }

}  // namespace venno
