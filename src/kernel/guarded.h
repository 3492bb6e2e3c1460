#pragma once
// State shared between threads: one value and the mutex that guards it, so
// the value cannot be reached without the lock. with_locked runs fn while the
// lock is held and returns what fn returns; keep fn short and never call out
// to code that may take another Guarded's lock in the opposite order.
// A Guarded is a member of the object that owns the state (a service, a
// watcher), which stops and joins the threads that use it before its members
// go; a caller elsewhere is handed that owner.
#include <mutex>
#include <type_traits>
#include <utility>

namespace venno {

template <class T>
class Guarded {
public:
    Guarded() = default;
    template <class... A>
    explicit Guarded(std::in_place_t, A&&... args) : value_(std::forward<A>(args)...) {}

    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    template <class F>
    decltype(auto) with_locked(F&& fn) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(fn)(value_);
    }
    template <class F>
    decltype(auto) with_locked(F&& fn) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(fn)(std::as_const(value_));
    }

    // A copy of the value, taken under the lock.
    T snapshot() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace venno
