// Clang thread-safety annotations (checked with -Wthread-safety in the clang
// presets) and a mutex type that carries them. Empty on other compilers.
#pragma once

#include <mutex>

#if defined(__clang__)
#define QUORLIN_TSA(x) __attribute__((x))
#else
#define QUORLIN_TSA(x)
#endif

#define CAPABILITY(x) QUORLIN_TSA(capability(x))
#define SCOPED_CAPABILITY QUORLIN_TSA(scoped_lockable)
#define GUARDED_BY(x) QUORLIN_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) QUORLIN_TSA(pt_guarded_by(x))
#define REQUIRES(...) QUORLIN_TSA(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) QUORLIN_TSA(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) QUORLIN_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) QUORLIN_TSA(release_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS QUORLIN_TSA(no_thread_safety_analysis)

namespace platform {

// std::mutex with the annotations, so guarded fields are checked.
class CAPABILITY("mutex") mutex {
public:
    void lock() ACQUIRE() { m_.lock(); }
    void unlock() RELEASE() { m_.unlock(); }
    std::mutex& native() { return m_; }

private:
    std::mutex m_;
};

class SCOPED_CAPABILITY lock_guard {
public:
    explicit lock_guard(mutex& m) ACQUIRE(m) : m_(m) { m_.lock(); }
    ~lock_guard() RELEASE() { m_.unlock(); }
    lock_guard(const lock_guard&) = delete;
    lock_guard& operator=(const lock_guard&) = delete;

private:
    mutex& m_;
};

}  // namespace platform
