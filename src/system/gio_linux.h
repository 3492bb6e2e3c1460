#pragma once
// GIO plumbing shared by the desktop layer's Linux files.
#include <gio/gio.h>

#include <string>
#include <string_view>
#include <utility>

namespace venno::gio {

// The path's file:// URI (made absolute, every unsafe byte escaped).
std::string uri_of(std::string_view path);

// The error's message, freeing it; `fallback` when there is none.
std::string take_error(GError* error, std::string_view fallback);

// Owns a GObject reference for one scope.
template <class T>
struct Ref {
    T* ptr = nullptr;
    Ref() = default;
    explicit Ref(T* p) : ptr(p) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    ~Ref() {
        if (ptr != nullptr) g_object_unref(ptr);
    }
    T* get() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
};

}  // namespace venno::gio
