#include "core/huge_pages.h"

#include "platform/freed_memory.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <sys/mman.h>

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

// The kernel's flags ("hg" advised for huge pages, "nh" advised against) of the mapping holding `address`.
QByteArrayList adviceFlagsAt(const void *address) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {QByteArrayLiteral("no /proc/self/smaps")};
    const auto at = reinterpret_cast<quintptr>(address);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.left(space).contains(':')) {
            bool ok = false;
            const quintptr begin = line.left(dash).toULongLong(&ok, 16);
            const quintptr end = line.mid(dash + 1, space - dash - 1).toULongLong(&ok, 16);
            inside = begin <= at && at < end;
        } else if (inside && line.startsWith("VmFlags:")) {
            return line.mid(8).simplified().split(' ');
        }
    }
    return {QByteArrayLiteral("no mapping")};
}

// A buffer advised for huge pages, once freed and its pages given back, would be filled whole again by the
// kernel's background merging, undoing the return: each return takes back the advice given since the last.
TEST(HugePages, AReturnOfFreedMemoryTakesTheAdviceBack) {
    constexpr size_t size = size_t(16) << 20;
    void *mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const char *middle = static_cast<const char *>(mapped) + size / 2;
    adviseHugePages(mapped, qsizetype(size));
    const QByteArrayList advised = adviceFlagsAt(middle);
    ASSERT_TRUE(advised.contains("hg")) << "the kernel took no advice: " << advised.join(' ').toStdString();
    returnFreedMemory();
    const QByteArrayList returned = adviceFlagsAt(middle);
    EXPECT_FALSE(returned.contains("hg")) << "still advised for huge pages after a return";
    EXPECT_TRUE(returned.contains("nh")) << returned.join(' ').toStdString();
    ::munmap(mapped, size);
}

} // namespace
