// The read-only, selectable text view that shows one run of prose. Transparent, unframed and without
// scroll bars: the surrounding layout gives it its width and asks it for its height. Inside a transcript
// its drags, select-all and copy go through the transcript's selection (ProseSelection). Assistive
// technologies read it by the name of what holds it ("Document", a reply); inside a scroll area that is a
// Tab stop of its own, that area is the one stop for the text.
#pragma once

#include <QTextBrowser>

namespace kelm {

class TeamProseTextView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TeamProseTextView(QWidget *parent = nullptr);

    // The href of the anchor behind `clicked`, as the document holds it: anchorClicked passes it through
    // QUrl, which folds the scheme's letter case.
    QString writtenAnchor(const QUrl &clicked) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Lays the text out at the view's width where a measure for another width left it.
    void fitLayoutToWidth();
    void fitScrollRanges();

    QString m_releasedAnchor; // while a release may activate a link
    QString m_heldName;       // the holder's name this view was given, while none of its own
};

} // namespace kelm
