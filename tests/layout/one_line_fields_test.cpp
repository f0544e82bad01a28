// A field of one line never holds a line break: text of several lines pasted into any line edit of any
// dialog, as a person pastes it, reads and is saved as one line.
#include "dialog_sweep.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// `text` with its line breaks written out.
QString shown(QString text) {
    return text.replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QChar::LineSeparator, QStringLiteral("\\u2028"));
}

TEST(OneLineFieldsTest, EveryLineEditOfEveryDialogTakesAPasteOfSeveralLinesAsOneLine) {
    const struct {
        const char *pasted;
        const char *held;
    } pastes[] = {
        {"Ada\nLovelace", "Ada Lovelace"},
        {"Ada  \r\n\r\n  Lovelace\n", "Ada Lovelace"},
        {"\nsk-Token123\r\n", "sk-Token123"},
        {"Ada\u2028Lovelace", "Ada Lovelace"},
    };
    DialogReturnWorld world;
    qsizetype pasted = 0;
    QStringList faults;
    forEveryDialogWindow(world, [&](QWidget *top, const QString &place) {
        for (QLineEdit *field : top->findChildren<QLineEdit *>()) {
            if (!field->isVisible() || !field->isEnabled() || field->isReadOnly())
                continue;
            for (const auto &paste : pastes) {
                field->setFocus(Qt::OtherFocusReason);
                field->selectAll();
                QGuiApplication::clipboard()->setText(QString::fromUtf8(paste.pasted));
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                const QString text = field->text();
                // A field that keeps to a pattern or a length refuses the paste or keeps part of it.
                if (text.isEmpty() || !QString::fromUtf8(paste.held).startsWith(text.left(3)))
                    continue;
                ++pasted;
                if (text != QString::fromUtf8(paste.held))
                    faults.append(place + QStringLiteral(" › ") +
                                  (field->accessibleName().isEmpty() ? field->placeholderText()
                                                                     : field->accessibleName()) +
                                  QStringLiteral(" holds \"") + shown(text) + QLatin1Char('"'));
            }
            field->clear();
        }
    });
    EXPECT_GT(pasted, 30) << "too few fields took the paste to be going through the dialogs' fields";
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

} // namespace
