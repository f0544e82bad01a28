// Hands memory the application freed back to the system. The allocator keeps what is freed: the main heap
// up to the trim threshold set at start (keepLargeListsInHeap keeps large lists there on purpose), and each
// worker thread's arena whatever was freed between blocks still in use. A long reply streamed in leaves
// hundreds of megabytes of such free memory behind (each delta's parse and layouts, made and dropped on
// several threads), which would stay resident after the conversation that needed it has closed.
#pragma once

#include <QtGlobal>

namespace kelm {

// Gives the free memory of every arena back now, on the calling thread. Takes some milliseconds over a
// large heap, and holds each arena meanwhile: never on the main thread.
void returnFreedMemory();

// Main thread: asks for returnFreedMemory on a background thread once things have been quiet for
// `returnDelay`; asks made meanwhile join the one waiting.
void returnFreedMemorySoon();
inline constexpr int returnDelayMilliseconds = 1000;

// How many times returnFreedMemory has run, and how many runs are asked for and not yet done.
quint64 freedMemoryReturns();
bool freedMemoryReturnPending();

} // namespace kelm
