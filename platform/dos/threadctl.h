// Cooperative ending of threads, for the layer's own blocking calls.
//
// DosKillThread never cancels a host thread: it marks the thread and wakes whatever blocking call of the layer
// it sits in. A blocking call installs a KillWaker for the time it blocks and tests KillPending() in its wait
// predicate. Any thread may use these; threads the layer did not create are never killed.
#pragma once

#include <functional>
#include <memory>

namespace vtx::dos {

// True once DosKillThread was called for the calling thread.
bool KillPending();

// Called by every blocking call of the layer just before it may block (a KillWaker's construction, DosWaitThread),
// on the blocking thread: the window layer hands over what the thread drew, so that a drawing thread's pass
// reaches the screen once, when it waits, instead of piece by piece while it draws. Set once, before threads draw.
void SetBeforeBlockHook(void (*pfn)());
void BeforeBlock();
// Called when the outermost blocking call of the layer returns, on the thread that blocked: the window layer counts
// the drawing threads that run at the moment. Set once, before threads draw.
void SetAfterBlockHook(void (*pfn)());
void AfterBlock();

// While alive, a DosKillThread of the calling thread calls wake (on the killing thread). wake must only take
// the blocking call's own lock and notify; it may run after the waker is gone only if it owns what it touches.
class KillWaker {
public:
    // A waiter that blocks again and again (a renderer on its semaphore, a thread in its message loop) makes its
    // wake once and hands the same one in each time: nothing is allocated per wait.
    using Wake = std::shared_ptr<const std::function<void()>>;
    explicit KillWaker(Wake wake);
    explicit KillWaker(std::function<void()> wake);
    ~KillWaker();
    KillWaker(const KillWaker&) = delete;
    KillWaker& operator=(const KillWaker&) = delete;
};

}  // namespace vtx::dos
