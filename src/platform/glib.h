#pragma once
// Owners for what GLib hands out: a GObject reference, a GError, a GVariant
// reference and a g_malloc'd string. Each frees what it holds exactly once,
// on every way out of a scope; release() passes it on to whoever takes over.
#include <glib-object.h>
#include <glib.h>

#include <string>
#include <string_view>
#include <utility>

namespace venno::glib {

template <class T, void (*Free)(T*)>
class Owned {
public:
    Owned() = default;
    explicit Owned(T* p) noexcept : p_(p) {}
    Owned(Owned&& other) noexcept : p_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    T* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }
    void reset(T* p = nullptr) noexcept {
        if (T* old = std::exchange(p_, p); old != nullptr && old != p) Free(old);
    }
    // For a call that fills a T** out-parameter: frees what was held first.
    T** out() noexcept {
        reset();
        return &p_;
    }

private:
    T* p_ = nullptr;
};

namespace detail {
template <class T>
void unref_object(T* p) {
    g_object_unref(p);
}
inline void free_error(GError* e) { g_error_free(e); }
inline void unref_variant(GVariant* v) { g_variant_unref(v); }
inline void free_chars(gchar* s) { g_free(s); }
}  // namespace detail

// One reference to a GObject (or an object behind a GIO interface).
template <class T>
class Ref : public Owned<T, detail::unref_object<T>> {
public:
    using Owned<T, detail::unref_object<T>>::Owned;
    // A reference of our own to an object someone else keeps.
    static Ref share(T* p) { return Ref(p != nullptr ? static_cast<T*>(g_object_ref(p)) : nullptr); }
};

// A GVariant the caller owns (a call's reply, a child value). A floating
// one, fresh from g_variant_new, is sunk by share().
class Variant : public Owned<GVariant, detail::unref_variant> {
public:
    using Owned::Owned;
    static Variant share(GVariant* v) { return Variant(v != nullptr ? g_variant_ref_sink(v) : nullptr); }
};

// A GError set by a call through out().
class Error : public Owned<GError, detail::free_error> {
public:
    using Owned::Owned;
    // The error's message; `fallback` when there is none.
    std::string message(std::string_view fallback) const {
        return get() != nullptr && get()->message != nullptr ? std::string(get()->message) : std::string(fallback);
    }
};

// A string from g_malloc (g_file_get_uri, g_filename_to_uri, ...).
class Chars : public Owned<gchar, detail::free_chars> {
public:
    using Owned::Owned;
    // The text; "" for none.
    std::string str() const { return get() != nullptr ? std::string(get()) : std::string(); }
};

}  // namespace venno::glib
