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

#include <QtGlobal>

#include <functional>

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

// Main thread: asks for returnFreedMemory on a background thread once things have been quiet for
// `returnDelay` and no input has arrived for `returnAfterInput`; asks made meanwhile join the one waiting.
void returnFreedMemorySoon();
inline constexpr int returnDelayMilliseconds = 1000;
inline constexpr int returnAfterInputMilliseconds = 2000;

// The application filter that notes when input last arrived, which a return waits out.
void holdFreedMemoryWhileInputArrives();

// How many times returnFreedMemory has run, and how many runs are asked for and not yet done.
quint64 freedMemoryReturns();
bool freedMemoryReturnPending();
// How many times a thread has given back the top of its own heap.
int threadHeapTopsReturned();

} // namespace kelm
