// Names and titles that are not ours keep every "&" on buttons, actions and menus, and add no Alt key.
#include "ui/as_written.h"

#include <QKeySequence>

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(TextAsWrittenTest, EveryAmpersandIsShownAndNoneIsAMnemonic) {
    struct Case {
        QString text;
        QString escaped;
    };
    const Case cases[] = {
        {"Q&A page", "Q&&A page"},
        {"R&&D", "R&&&&D"},
        {"Trailing &", "Trailing &&"},
        {"&", "&&"},
        {"&Alpha", "&&Alpha"},
        {"Plain", "Plain"},
        {"", ""},
    };
    for (const Case &c : cases) {
        const QString escaped = ui::asWritten(c.text);
        EXPECT_EQ(escaped, c.escaped) << c.text.toStdString();
        EXPECT_TRUE(QKeySequence::mnemonic(escaped).isEmpty()) << c.text.toStdString();
    }
}

} // namespace
} // namespace kelm
