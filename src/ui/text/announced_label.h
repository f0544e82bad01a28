// The line that tells the result of an action or why it failed. A screen reader speaks no label whose text
// merely changes: this one announces its text (announce()) each time it shows a text it did not show just
// before (set while shown, or shown with it), but not as its window opens, nor in a dialog
// the person has not yet pressed a key or a button in (what it loads as it opens is read with it). It
// weighs what it shows as it draws it, so a text set through the label's own functions (a QLabel pointer)
// is heard too. Its text, often quoting names people gave, wraps as a WrappingLabel's does.
#pragma once

#include "ui/text/ui_style.h"
#include "ui/text/wrapping_label.h"

#include <QLabel>
#include <QString>

namespace kelm::ui {

// Makes the windows' notification objects known to assistive technologies; once for the application.
void installAnnouncedLabelAccessibility();

class AnnouncedLabel : public WrappingLabel {
    Q_OBJECT
public:
    explicit AnnouncedLabel(QWidget *parent = nullptr);
    explicit AnnouncedLabel(const QString &text, QWidget *parent = nullptr);

    // Heard again as it next shows, even with the text it shows now: the result of an action done again.
    void repeat();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void schedule();
    void announceIfNew();

    QString m_announced; // what the shown line last announced
    bool m_scheduled = false;
    bool m_windowOpening = false; // its window showed since the last announcement was weighed
};

// As ui::plainLabel and ui::styledLabel make them.
AnnouncedLabel *announcedPlainLabel(const QString &text, QWidget *parent, bool selectable = false);
AnnouncedLabel *announcedStyledLabel(const QString &text, TextStyle style, QWidget *parent,
                                     bool secondary = false, bool selectable = false);

// Every announcement is a notification object of its window that shows with the text: the desktop's
// accessibility bridge passes on an object that shows (a toolkit alert event it drops), and a screen
// reader speaks a notification that shows, by its name.

// Says the name `object` (a line on screen) is read by now.
void announce(QObject &object);
// Says `text` in the window of `near`: news that no line on screen holds, such as a row that went away or
// what an area waits for.
void announceText(QWidget &near, const QString &text);
// The line whose announcement a window's notification object shows last; the object itself for a text.
QObject *announcedBy(QObject &notice);

} // namespace kelm::ui
