#pragma once

#include <QtGlobal>

namespace kelm {

// Memory filled once and at once (a large reply's line, its parse, a long list of records) is otherwise
// faulted in a 4 KiB page at a time on first touch: thousands of faults for one large reply, which cost
// more than reading it. Asks the kernel for transparent huge pages over the whole 2 MiB pages inside
// [data, data + size); a no-op where the kernel offers none, and for anything smaller than a few of
// them.
void adviseHugePages(const void *data, qsizetype size);

// Below this a buffer is left to ordinary pages.
inline constexpr qsizetype hugePageWorthy = qsizetype(4) << 20;

} // namespace kelm
