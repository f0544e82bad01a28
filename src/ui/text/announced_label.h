// The line that tells the result of an action or why it failed. A screen reader speaks no label whose text
// merely changes: this one is read as an alert, and announces its text each time it shows a text it did
// not show just before (set while shown, or shown with it), but not as its window opens, nor in a dialog
// the person has not yet pressed a key or a button in (what it loads as it opens is read with it). It
// weighs what it shows as it draws it, so a text set through the label's own functions (a QLabel pointer)
// is heard too. Its text, often quoting names people gave, wraps as a WrappingLabel's does.
#pragma once

#include "ui/text/ui_style.h"
#include "ui/text/wrapping_label.h"

#include <QLabel>
#include <QString>

namespace kelm::ui {

// Reads every AnnouncedLabel as an alert; once for the application.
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

// Tells assistive technologies that `object` (one read as an alert) has something to say now.
void announce(QObject &object);
// Tells assistive technologies `text`, read as an alert in `near`: news that no line on screen holds, such
// as a row that went away or what an area waits for.
void announceText(QWidget &near, const QString &text);

} // namespace kelm::ui
