#include "core/huge_pages.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

using namespace kelm;

namespace {

// Advice and prefaulting are about pages, never about what they hold: bytes already written stay, over
// the whole range and at its unaligned ends, for sizes below and above each threshold.
TEST(HugePages, PreparingMemoryKeepsItsBytes) {
    for (const qsizetype size : {qsizetype(4096), prefaultWorthy + 123, hugePageWorthy + 4097}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(i * 31 + 7);
        const QByteArray expected = bytes;
        adviseHugePages(bytes.constData() + 1, size - 1);
        prepareForFilling(bytes.data() + 1, size - 2);
        EXPECT_EQ(bytes, expected);
    }
}

// Memory allocated while the room is held, and memory that outlives it, is ordinary memory.
TEST(HugePages, AllocationsAroundAPrefaultedHeapStayIntact) {
    QList<QString> kept;
    {
        const PrefaultedHeap room(8 * prefaultWorthy);
        for (int i = 0; i < 20000; ++i)
            kept.append(QStringLiteral("text number %1").arg(i));
    }
    const PrefaultedHeap small(100); // too small to do anything
    for (int i = 0; i < 20000; i += 997)
        EXPECT_EQ(kept.at(i), QStringLiteral("text number %1").arg(i));
}

} // namespace
