#include "core/huge_pages.h"

#include <cstdint>

#include <sys/mman.h>

namespace kelm {

void adviseHugePages(const void *data, qsizetype size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    if (!data || size < hugePageWorthy)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (start + std::uintptr_t(size)) & ~(hugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin,
                  MADV_HUGEPAGE); // advice only: errors change nothing
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

} // namespace kelm
