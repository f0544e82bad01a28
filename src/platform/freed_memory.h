// Hands memory the application freed back to the system. The allocator keeps what is freed: the main heap
// up to the trim threshold set at start (keepLargeListsInHeap keeps large lists there on purpose), and each
// worker thread's arena whatever was freed, between blocks still in use and at its top: that threshold is
// above any thread heap's size, so a thread heap never shrinks by itself. A long reply streamed in leaves
// hundreds of megabytes of such free memory behind (each delta's parse and layouts, made and dropped on
// several threads), which would stay resident after the conversation that needed it has closed.
//
// Giving it back is felt on the main thread however it is done: each arena is locked while its free pages
// go, so a frame that allocates or frees meanwhile waits, and the main heap's pages the next frames use
// again are faulted back in (the window's copy for the screen alone is megabytes), a tenth of a second and
// more the larger the heaps. A return therefore waits until a person's input (keys, the pointer) pauses.
#pragma once

#include "platform/background_pool.h"

#include <QtGlobal>

#include <functional>
#include <utility>

class QObject;

namespace kelm {

// Has free() keep up to `bytes` of free room at the top of a heap rather than hand it back at once (the
// trim threshold). A return still gives back every heap's top, the threads' heaps included.
void keepFreedHeapTop(int bytes);

// Has every return run `release` first: what a lower part keeps only to spare the next piece of work its
// setup (a parser's room for a large reply) goes with the rest once things are quiet. Any thread.
void releaseOnEachReturn(std::function<void()> release);

// A thread of its own with an event loop (the core client's), reached through `context`, which lives there:
// each return has it give back the top of its own heap too, as the pools' threads do. Forget it before
// `context` goes.
void returnHeapTopOfThreadOf(QObject *context);
void forgetHeapTopOfThreadOf(QObject *context);

// Gives the free memory of every arena back now, on the calling thread, and has every idle thread of the
// pools give back the top of its own heap (a busy one is reached by a later return). Takes some
// milliseconds over a large heap, and holds each arena meanwhile: never on the main thread.
void returnFreedMemory();

// Asks for returnFreedMemory on a background thread once things have been quiet for `returnDelay`, no
// input has arrived for `returnAfterInput` and no FreedMemoryHold is held; asks made meanwhile join the one
// waiting. Any thread: an ask from elsewhere reaches the main thread queued.
void returnFreedMemorySoon();
inline constexpr int returnDelayMilliseconds = 1000;
inline constexpr int returnAfterInputMilliseconds = 2000;

// Held by work that is about to free much memory on another thread (a closed conversation's rows let go
// on a worker, a layout whose result nobody will read): a return that ran before it ended would find the
// memory still in use and leave it resident for good. A return waits while any is held, and letting go of
// the last asks for one. Copies hold too, so a job holding one can be copied.
class FreedMemoryHold {
public:
    FreedMemoryHold();
    FreedMemoryHold(const FreedMemoryHold &other);
    FreedMemoryHold(FreedMemoryHold &&other) noexcept
        : m_held(std::exchange(other.m_held, false)) {}
    FreedMemoryHold &operator=(const FreedMemoryHold &) = delete;
    ~FreedMemoryHold();
    // Lets go early, once what was held has been freed; later calls and the destructor do nothing.
    void release();

private:
    bool m_held = false;
};

// Frees `what` on a worker of `pool` (a large structure takes longer than a frame to free), holding returns
// until it is gone.
template <typename T> void letGoOn(WorkPool pool, T &&what) {
    static_cast<void>(runOn(pool, [what = std::forward<T>(what), hold = FreedMemoryHold()]() mutable {
        { [[maybe_unused]] auto gone = std::move(what); }
        hold.release();
    }));
}

// The application filter that notes when input last arrived, which a return waits out.
void holdFreedMemoryWhileInputArrives();

// How many times returnFreedMemory has run; whether a run is asked for or running (Asked), or may yet
// come (Pending: also while a hold is held).
quint64 freedMemoryReturns();
bool freedMemoryReturnAsked();
bool freedMemoryReturnPending();
// How many times a thread has given back the top of its own heap.
int threadHeapTopsReturned();

} // namespace kelm
