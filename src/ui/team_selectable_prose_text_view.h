// The read-only, selectable text view that shows one run of prose. Transparent, unframed and without
// scroll bars: the surrounding layout gives it its width and asks it for its height. Inside a transcript
// its drags, select-all and copy go through the transcript's selection (ProseSelection).
#pragma once

#include <QTextBrowser>

namespace kelm {

class TeamProseTextView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TeamProseTextView(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace kelm
