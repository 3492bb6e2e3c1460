// The POSIX side of lib/run: a thread with a chosen stack size.
#include <pthread.h>

#include "lib/run.h"

namespace venno {
namespace {

struct Job {
    void (*fn)(void*);
    void* arg;
};

void* run_job(void* data) {
    auto* job = static_cast<Job*>(data);
    job->fn(job->arg);
    return nullptr;
}

}  // namespace

bool run_on_big_stack(std::size_t stack_bytes, void (*fn)(void*), void* arg) {
    Job job{fn, arg};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, run_job, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return false;
    pthread_join(thread, nullptr);
    return true;
}

}  // namespace venno
