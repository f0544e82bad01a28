// The read-only, selectable text view that shows one run of prose. Transparent, unframed and without
// scroll bars: the surrounding layout gives it its width and asks it for its height.
#pragma once

#include <QTextBrowser>

namespace kelm {

class TeamProseTextView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TeamProseTextView(QWidget *parent = nullptr);
};

} // namespace kelm
