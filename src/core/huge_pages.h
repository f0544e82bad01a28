#pragma once

#include <QtGlobal>

namespace kelm {

// Memory filled once and at once (a large reply's line, its parse, a long list of records) is otherwise
// faulted in a 4 KiB page at a time on first touch: thousands of faults for one large reply, which cost
// more than reading it.

// Asks the kernel for transparent huge pages over the whole 2 MiB pages inside [data, data + size); a
// no-op where the kernel offers none, and for anything smaller than hugePageWorthy.
void adviseHugePages(const void *data, qsizetype size);

// For memory that is about to be written whole: huge pages as above, and every other page of it made
// present in one call rather than a fault each. Its contents do not change.
void prepareForFilling(void *data, qsizetype size);

// While one lives, about `bytes` of the calling thread's malloc heap are made present ahead of the many
// small allocations a large decode is about to make (its strings), in one call per 64 KiB instead of a
// fault per 4 KiB. The room is left free behind a fence the heap cannot shrink past until the end.
class PrefaultedHeap {
public:
    explicit PrefaultedHeap(qsizetype bytes);
    ~PrefaultedHeap();
    PrefaultedHeap(const PrefaultedHeap &) = delete;
    PrefaultedHeap &operator=(const PrefaultedHeap &) = delete;

private:
    void *m_fence = nullptr;
};

// First thing in main(): the main heap keeps blocks of up to 32 MiB and what is freed, and gets room
// advised for huge pages. A projection of 20,000 entries is a 10 MiB list, copied and freed on every
// edit; malloc would otherwise map each copy afresh and give it back, a page fault for every 4 KiB. Once
// a process; later calls do nothing.
void keepLargeListsInHeap();

// Below this a buffer is left to ordinary pages.
inline constexpr qsizetype hugePageWorthy = qsizetype(4) << 20;
// Below this a buffer about to be filled is left to fault its pages in.
inline constexpr qsizetype prefaultWorthy = qsizetype(256) << 10;

} // namespace kelm
