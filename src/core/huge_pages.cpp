#include "core/huge_pages.h"

#include "platform/freed_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it, which changes nothing
#endif

namespace kelm {

namespace {

// The largest [begin, end) inside [data, data + size) whose ends are multiples of `unit`.
bool alignedInside(const void *data, qsizetype size, std::uintptr_t unit, std::uintptr_t &begin,
                   std::uintptr_t &end) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    begin = (start + unit - 1) & ~(unit - 1);
    end = (start + std::uintptr_t(size)) & ~(unit - 1);
    return data && size > 0 && end > begin;
}

// The whole pages inside [data, data + size) made present and writable, their contents unchanged.
void makePresent(void *data, qsizetype size) {
    static const auto pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    if (alignedInside(data, size, pageSize, begin, end))
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
}

// Ranges advised for a buffer since the last return of freed memory. Once the buffer is freed and its pages
// given back, the kernel's background merging would fill each such 2 MiB range whole again (it merges a
// range that has a single page left), undoing the return: a return takes the advice back first.
std::mutex advisedLock;
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> &advisedRanges() {
    static std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    return ranges;
}

void takeAdviceBack() {
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    {
        const std::lock_guard lock(advisedLock);
        ranges.swap(advisedRanges());
    }
#ifdef MADV_NOHUGEPAGE
    for (const auto &[begin, end] : ranges)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_NOHUGEPAGE);
#endif
}

// `returned`: the advice is taken back at the next return of freed memory.
void adviseRange(const void *data, qsizetype size, bool returned) {
#ifdef MADV_HUGEPAGE
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    if (size < hugePageWorthy || !alignedInside(data, size, std::uintptr_t(2) << 20, begin, end))
        return;
    if (::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE) != 0 || !returned)
        return; // advice: errors change nothing
    static const bool released = [] {
        releaseOnEachReturn(&takeAdviceBack);
        return true;
    }();
    Q_UNUSED(released);
    const std::lock_guard lock(advisedLock);
    advisedRanges().emplace_back(begin, end);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
    Q_UNUSED(returned);
#endif
}

} // namespace

void adviseHugePages(const void *data, qsizetype size) {
    adviseRange(data, size, true);
}

void prepareForFilling(void *data, qsizetype size) {
    if (size < prefaultWorthy)
        return;
    adviseHugePages(data, size);
    makePresent(data, size);
}

PrefaultedHeap::PrefaultedHeap(qsizetype bytes) {
    // Pieces below malloc's least mapping threshold (128 KiB) come from the thread's heap, one after the
    // other; freed together below a fence that stays, they merge into one free chunk that later small
    // allocations are cut from in turn, instead of growing the heap a page and a fault at a time.
    constexpr qsizetype piece = 120 * 1024;
    constexpr qsizetype most = qsizetype(48) << 20; // well inside one thread heap
    if (bytes < 4 * prefaultWorthy)
        return;
    std::vector<char *> pieces;
    pieces.reserve(size_t(std::min(bytes, most) / piece) + 1);
    for (qsizetype made = 0; made <= std::min(bytes, most); made += piece) {
        auto *memory = static_cast<char *>(std::malloc(size_t(piece)));
        if (!memory)
            break;
        pieces.push_back(memory);
    }
    if (pieces.empty())
        return;
    // The last piece from the top of the heap fences the others; any order malloc chose is fine.
    std::sort(pieces.begin(), pieces.end());
    m_fence = pieces.back();
    pieces.pop_back();
    // Neighbouring pieces (a chunk header apart) are made present in one call.
    for (size_t first = 0, last = 0; first < pieces.size(); first = ++last) {
        while (last + 1 < pieces.size() && pieces[last + 1] - pieces[last] <= piece + 64)
            ++last;
        makePresent(pieces[first], pieces[last] + piece - pieces[first]);
    }
    for (char *memory : pieces)
        std::free(memory);
}

PrefaultedHeap::~PrefaultedHeap() {
    std::free(m_fence);
}

void keepLargeListsInHeap() {
#ifdef __GLIBC__
    static bool kept = false;
    if (std::exchange(kept, true))
        return;
    constexpr int largest = 32 << 20; // malloc's ceiling for the mapping threshold
    ::mallopt(M_MMAP_THRESHOLD, largest);
    keepFreedHeapTop(128 << 20); // above any thread heap's size: a return gives those back
    // Two blocks from the heap's top, advised and freed: their room stays, merged, for the lists.
    void *first = std::malloc(size_t(largest) - 4096);
    void *second = std::malloc(size_t(largest) - 4096);
    // The main heap's room is kept on purpose: its advice stays.
    adviseRange(first, largest - 4096, false);
    adviseRange(second, largest - 4096, false);
    std::free(second);
    std::free(first);
#endif
}

} // namespace kelm
