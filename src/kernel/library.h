#pragma once
// A shared library opened when a feature first needs it, not by the loader
// before main: every library the executable names is loaded, relocated and
// initialised before the island can show anything, so those that only one
// feature uses (the tray's indicator, dictation's recognizer) or that the
// first frame does not need (curl and its TLS and protocol libraries) are
// opened late. Opened once and never closed.
#include <dlfcn.h>

namespace venno {

// Null when the library cannot be opened.
inline void* open_library(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// The named function of an opened library or of the libraries it brought in;
// false when there is none.
template <typename Fn>
bool find_function(void* library, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(dlsym(library, name));
    return out != nullptr;
}

// The table of a library's functions that `fill` finds (true when it found
// them all), built once; null when the library or one of them is missing.
template <typename Table, typename Fill>
const Table* library_functions(const char* soname, Fill fill) {
    static const Table* loaded = [&]() -> const Table* {
        void* library = open_library(soname);
        static Table table;
        return library != nullptr && fill(library, table) ? &table : nullptr;
    }();
    return loaded;
}

}  // namespace venno
