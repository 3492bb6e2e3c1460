// libcurl's entry points, defined here and forwarded to the library opened at
// the first call (see kernel/library.h): with its TLS, SSH, LDAP and RTMP
// libraries it is the largest group the loader would otherwise load and
// relocate before main. Callers include <curl/curl.h> and call curl as usual.
// Without libcurl the program cannot work at all, as when the loader could
// not find it.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "kernel/curl_library.h"
#include "kernel/library.h"
#include "kernel/threads.h"

namespace venno {

// A function pointer of any type, passed through unchanged.
using AnyFunction = void (*)();

namespace {

// Nineteen pointers to libcurl's functions, each with curl's own prototype, filled by name from
// the opened library; the variadic ones keep their "..." so a forwarder can pass one argument of
// the right type.
struct Curl {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    void (*easy_reset)(CURL*);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    CURLSH* (*share_init)();
    CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...);
    CURLSHcode (*share_cleanup)(CURLSH*);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    void (*free)(void*);
    CURLU* (*url)();
    CURLU* (*url_dup)(CURLU*);
    void (*url_cleanup)(CURLU*);
    CURLUcode (*url_get)(CURLU*, CURLUPart, char**, unsigned int);
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
};

// The function-local static is built once, on whichever thread calls first; C++ makes concurrent
// first callers wait for that build. After it, every call returns the same table without locking.
const Curl& curl() {
    static const Curl& loaded = []() -> const Curl& {
        // The && chain stops at the first name not found, so the lambda reports success only when
        // all nineteen resolve.
        const Curl* table = library_functions<Curl>("libcurl.so.4", [](void* lib, Curl& f) {
            return find_function(lib, "curl_global_init", f.global_init) &&
                   find_function(lib, "curl_easy_init", f.easy_init) &&
                   find_function(lib, "curl_easy_cleanup", f.easy_cleanup) &&
                   find_function(lib, "curl_easy_reset", f.easy_reset) &&
                   find_function(lib, "curl_easy_perform", f.easy_perform) &&
                   find_function(lib, "curl_easy_setopt", f.easy_setopt) &&
                   find_function(lib, "curl_easy_getinfo", f.easy_getinfo) &&
                   find_function(lib, "curl_easy_strerror", f.easy_strerror) &&
                   find_function(lib, "curl_share_init", f.share_init) &&
                   find_function(lib, "curl_share_setopt", f.share_setopt) &&
                   find_function(lib, "curl_share_cleanup", f.share_cleanup) &&
                   find_function(lib, "curl_slist_append", f.slist_append) &&
                   find_function(lib, "curl_slist_free_all", f.slist_free_all) &&
                   find_function(lib, "curl_free", f.free) && find_function(lib, "curl_url", f.url) &&
                   find_function(lib, "curl_url_dup", f.url_dup) &&
                   find_function(lib, "curl_url_cleanup", f.url_cleanup) &&
                   find_function(lib, "curl_url_get", f.url_get) && find_function(lib, "curl_url_set", f.url_set);
        });
        if (table == nullptr) {
            // With no table the program aborts at once, so no forwarder ever calls through an
            // unset pointer.
            std::fprintf(stderr, "venno-island: no se puede abrir libcurl.so.4: %s\n", dlerror());
            std::abort();
        }
        return *table;
    }();
    return loaded;
}

}  // namespace

// Only forces curl() on another thread and drops spawn_blocking's result; a main-thread call that
// comes first still builds the table itself, and one that comes during the build waits for it.
void open_curl_early() {
    (void)spawn_blocking([] { (void)curl(); });
}

}  // namespace venno

using venno::AnyFunction;
using venno::curl;

extern "C" {

// Each forwarder goes through curl(), so the first call of any of them opens the library; these
// extern "C" names are the symbols callers link against.
CURLcode curl_global_init(long flags) { return curl().global_init(flags); }
CURL* curl_easy_init() { return curl().easy_init(); }
void curl_easy_cleanup(CURL* handle) { curl().easy_cleanup(handle); }
void curl_easy_reset(CURL* handle) { curl().easy_reset(handle); }
CURLcode curl_easy_perform(CURL* handle) { return curl().easy_perform(handle); }
const char* curl_easy_strerror(CURLcode code) { return curl().easy_strerror(code); }
CURLSH* curl_share_init() { return curl().share_init(); }
CURLSHcode curl_share_cleanup(CURLSH* share) { return curl().share_cleanup(share); }
curl_slist* curl_slist_append(curl_slist* list, const char* text) { return curl().slist_append(list, text); }
void curl_slist_free_all(curl_slist* list) { curl().slist_free_all(list); }
void curl_free(void* p) { curl().free(p); }
CURLU* curl_url() { return curl().url(); }
CURLU* curl_url_dup(CURLU* url) { return curl().url_dup(url); }
void curl_url_cleanup(CURLU* url) { curl().url_cleanup(url); }
CURLUcode curl_url_get(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
    return curl().url_get(url, what, part, flags);
}
CURLUcode curl_url_set(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
    return curl().url_set(url, what, part, flags);
}

// The option's number tells the type of its one argument, as curl itself
// reads it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    // A variadic argument cannot be passed on as is, so the one argument is read with the type its
    // option number implies and passed again.
    va_list args;
    va_start(args, option);
    CURLcode result;
    // curl numbers options as a type base plus an index: longs lie below CURLOPTTYPE_OBJECTPOINT,
    // then pointers, function pointers, curl_off_t values and blobs. So CURLOPT_URL, the object
    // base plus 2, is read as void*.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = curl().easy_setopt(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = curl().easy_setopt(handle, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = curl().easy_setopt(handle, option, va_arg(args, AnyFunction));
    else if (option < CURLOPTTYPE_BLOB)
        result = curl().easy_setopt(handle, option, va_arg(args, curl_off_t));
    else
        result = curl().easy_setopt(handle, option, va_arg(args, void*));
    va_end(args);
    return result;
}

// Every piece of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    va_list args;
    va_start(args, info);
    // The single pointer is copied out before va_end, so ending the list before the call is fine.
    void* out = va_arg(args, void*);
    va_end(args);
    return curl().easy_getinfo(handle, info, out);
}

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    va_list args;
    va_start(args, option);
    CURLSHcode result;
    // SHARE and UNSHARE take an int naming the data to share, the lock callbacks take function
    // pointers, and any other option is read as a plain pointer.
    switch (option) {
        case CURLSHOPT_SHARE:
        case CURLSHOPT_UNSHARE: result = curl().share_setopt(share, option, va_arg(args, int)); break;
        case CURLSHOPT_LOCKFUNC:
        case CURLSHOPT_UNLOCKFUNC: result = curl().share_setopt(share, option, va_arg(args, AnyFunction)); break;
        default: result = curl().share_setopt(share, option, va_arg(args, void*)); break;
    }
    va_end(args);
    return result;
}

}  // extern "C"
