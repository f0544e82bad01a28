// A field of one line never holds a line break: text of several lines pasted into any line edit of any
// dialog, as a person pastes it, reads and is saved as one line, and Ctrl+Z takes the paste back.
#include "dialog_sweep.h"
#include "ui/text/one_line_fields.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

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

TEST(OneLineFieldsTest, EveryLineEditOfEveryDialogTakesAPasteOfSeveralLinesAsOneLineThatUndoTakesBack) {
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
            const QString name =
                place + QStringLiteral(" › ") +
                (field->accessibleName().isEmpty() ? field->placeholderText() : field->accessibleName());
            for (const auto &paste : pastes) {
                field->setFocus(Qt::OtherFocusReason);
                field->clear();
                QTest::keyClicks(field, QStringLiteral("Before"));
                const QString before = field->text();
                // What the field hands on as it changes is what its sheet keeps and sends.
                QStringList handedOn;
                const QMetaObject::Connection edited =
                    QObject::connect(field, &QLineEdit::textEdited, [&](const QString &t) { handedOn << t; });
                const QMetaObject::Connection changed = QObject::connect(
                    field, &QLineEdit::textChanged, [&](const QString &t) { handedOn << t; });
                QGuiApplication::clipboard()->setText(QString::fromUtf8(paste.pasted));
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                QObject::disconnect(edited);
                QObject::disconnect(changed);
                const QString text = field->text();
                // A field that keeps to a pattern or a length refuses the paste or keeps part of it.
                const QString added = text.startsWith(before) ? text.mid(before.size()) : QString();
                if (added.isEmpty() || !QString::fromUtf8(paste.held).startsWith(added.left(3)))
                    continue;
                ++pasted;
                if (added != QString::fromUtf8(paste.held))
                    faults.append(name + QStringLiteral(" holds \"") + shown(text) + QLatin1Char('"'));
                for (const QString &handed : std::as_const(handedOn)) {
                    if (handed != ui::foldedOntoOneLine(handed))
                        faults.append(name + QStringLiteral(" handed on \"") + shown(handed) +
                                      QLatin1Char('"'));
                }
                // A field that hides what it holds keeps no undo, as Qt's own fields do not.
                if (field->echoMode() != QLineEdit::Normal)
                    continue;
                QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
                if (field->text() != before)
                    faults.append(name + QStringLiteral(" after Ctrl+Z holds \"") + shown(field->text()) +
                                  QStringLiteral("\", not what it held before the paste"));
            }
            field->clear();
        }
    });
    EXPECT_GT(pasted, 30) << "too few fields took the paste to be going through the dialogs' fields";
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The other ways a person brings text into a field: its menu's Paste and a drop. Each hands on one line.
TEST(OneLineFieldsTest, TheMenusPasteAndADropBringOneLine) {
    QDialog dialog;
    auto *field = new QLineEdit(&dialog);
    field->setAccessibleName(QStringLiteral("Title"));
    new QVBoxLayout(&dialog);
    dialog.layout()->addWidget(field);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QStringList edited;
    QObject::connect(field, &QLineEdit::textEdited, [&](const QString &text) { edited << text; });

    QGuiApplication::clipboard()->setText(QStringLiteral("Ada\nLovelace\n"));
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(field, &request);
    QMenu *menu = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }))
        << "the field's menu never opened";
    QAction *paste = nullptr;
    for (QAction *action : menu->actions())
        paste =
            action->shortcut() == QKeySequence::Paste || action->text().startsWith(QStringLiteral("&Paste"))
                ? action
                : paste;
    ASSERT_TRUE(paste) << "the menu has no Paste";
    paste->trigger();
    menu->close();
    EXPECT_EQ(field->text(), QStringLiteral("Ada Lovelace"));

    field->clear();
    QMimeData dragged;
    dragged.setText(QStringLiteral("Grace\r\nHopper"));
    const QPointF at(field->width() / 2.0, field->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
    QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(field->text(), QStringLiteral("Grace Hopper"));
    for (const QString &text : std::as_const(edited))
        EXPECT_EQ(text, ui::foldedOntoOneLine(text)) << shown(text).toStdString();
    EXPECT_FALSE(edited.isEmpty());
}

} // namespace
