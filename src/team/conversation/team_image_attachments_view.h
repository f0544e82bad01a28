// A strip of image thumbnails. Files are read and scaled off the main thread; a file that is gone or
// cannot be read leaves an empty tile.
#pragma once

#include "model/team_state_parts.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace kelm {

class TeamImageAttachmentsView : public QWidget {
    Q_OBJECT
public:
    enum class Size { Small, Large };

    explicit TeamImageAttachmentsView(QList<TeamImageAttachment> attachments, Size size,
                                      QWidget *parent = nullptr);

    static int side(Size size) { return size == Size::Small ? 64 : 180; }
    const QList<TeamImageAttachment> &attachments() const { return m_attachments; }
    // The tile of one attachment; its pixmap stays null while loading and for a file that cannot be read.
    QLabel *tile(int index) const;
    // Thumbnails still being read.
    int pending() const { return m_pending; }

signals:
    void thumbnailsLoaded();

private:
    QList<TeamImageAttachment> m_attachments;
    QList<QLabel *> m_tiles;
    int m_pending = 0;
};

} // namespace kelm
