// Goes through every dialog window of the application for a table test: each dialog class of the table
// built over a world, shown and active, then the licence notices' window; and fails for a dialog class of
// the sources that the table leaves out, so that a new dialog joins every table that goes through them.
#pragma once

#include "every_dialog.h"
#include "real_window_world.h"
#include "screen_settled.h"
#include "test_support.h"
#include "work/disclosure_section.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace kelm::test {

// Also filled in: as the row's `fill` fills it. Also grown: besides, as its `grow` fills it, with every
// disclosure open.
enum class DialogFill { Not, AlsoFilledIn, AlsoGrown };

// Hands `check` each dialog as it opens (with its class as the place), again filled in where the row
// fills it and `fill` asks for it (", filled in" after the class), and the licence notices ("licence
// notices").
inline void forEveryDialogWindow(DialogReturnWorld &world,
                                 const std::function<void(QWidget *top, const QString &place)> &check,
                                 DialogFill fill = DialogFill::Not) {
    QSet<QString> listed;
    for (const DialogRow &row : dialogRows()) {
        SCOPED_TRACE(row.name);
        const QString name = QString::fromLatin1(row.name);
        listed.insert(name);
        QPointer<QDialog> dialog = row.make(world);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.data()));
        EXPECT_EQ(settleWindow(*dialog), QString()) << "as it opened";
        check(dialog, name);
        if (dialog && row.fill && fill != DialogFill::Not) {
            row.fill(*dialog);
            EXPECT_EQ(settleWindow(*dialog), QString()) << "once filled in";
            check(dialog, name + QStringLiteral(", filled in"));
        }
        if (dialog && fill == DialogFill::AlsoGrown) {
            if (row.grow)
                row.grow(world, *dialog);
            for (DisclosureSection *section : dialog->findChildren<DisclosureSection *>())
                section->setExpanded(true);
            EXPECT_EQ(settleWindow(*dialog), QString()) << "once grown";
            check(dialog, name + QStringLiteral(", grown"));
        }
        delete dialog.data();
        QCoreApplication::processEvents();
    }

    const DialogClasses classes = dialogClassesOfTheSources();
    EXPECT_GT(classes.dialogs.size(), 20)
        << "the scan found too few dialogs to be looking in the right place";
    for (const QString &name : classes.dialogs) {
        // A base that only its subclasses make is gone through with theirs.
        bool covered = listed.contains(name);
        for (const QString &subclass : classes.derived.values(name))
            covered = covered || listed.contains(subclass);
        EXPECT_TRUE(covered) << name.toStdString() << " derives a dialog and is not in the dialog table";
    }

    SCOPED_TRACE("licence notices");
    QWidget notices;
    showLicenceNotices(notices);
    check(&notices, QStringLiteral("licence notices"));
}

} // namespace kelm::test
