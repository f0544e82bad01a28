// A selection that runs across several prose views, such as a transcript's: the views hand it their
// drags, select-all and copy. A host parents it to a widget that holds the views; prose outside every
// such host selects on its own.
#pragma once

#include <QObject>

class QClipboard;
class QPoint;
class QWidget;

namespace kelm {

class TeamProseTextView;

class ProseSelection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The selection of the nearest host around `widget`, or null.
    static ProseSelection *find(const QWidget *widget);

    virtual void begin(TeamProseTextView *view, const QPoint &viewPoint) = 0;
    virtual void extendToGlobal(const QPoint &globalPoint) = 0;
    virtual void end() = 0;
    virtual void collapse(TeamProseTextView *view) = 0;
    virtual void selectAll() = 0;
    virtual bool spansViews() const = 0;
    // The application clipboard when null.
    virtual void copy(QClipboard *clipboard) const = 0;
};

} // namespace kelm
