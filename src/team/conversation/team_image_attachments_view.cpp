/*
 * Creates a fixed-size tile per attachment immediately and fills it when its background read ends.
 * Results come back through a QFutureWatcher to the widget's thread, where the pixmap is made. A
 * counter of running reads decides when thumbnailsLoaded() is emitted; with no attachments it
 * never is.
 */
#include "team/conversation/team_image_attachments_view.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QtConcurrent>

namespace kelm {

namespace {

// Runs on a pool thread and therefore returns a QImage, not a QPixmap. A failed read gives a null
// image.
QImage readThumbnail(const QString &path, int side) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Scales while decoding: 4000 x 3000 with side 64 is read as 64 x 48. If the size is unknown,
    // the image is read whole and reduced afterwards.
    if (full.isValid())
        reader.setScaledSize(full.scaled(side, side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (!image.isNull() && (image.width() > side || image.height() > side))
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

TeamImageAttachmentsView::TeamImageAttachmentsView(QList<TeamImageAttachment> attachments, Size size,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_attachments(std::move(attachments)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const int edge = side(size);
    for (const TeamImageAttachment &attachment : std::as_const(m_attachments)) {
        auto *tile = new QLabel(this);
        tile->setFixedSize(edge, edge);
        tile->setAlignment(Qt::AlignCenter);
        tile->setToolTip(attachment.name);
        tile->setAccessibleName(attachment.name);
        tile->setStyleSheet(
            QStringLiteral("QLabel { background: palette(alternate-base); border-radius: 6px; }"));
        row->addWidget(tile);
        m_tiles.append(tile);
        ++m_pending;
        auto *watcher = new QFutureWatcher<QImage>(this);
        const QPointer<QLabel> target(tile);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, target] {
            const QImage image = watcher->result();
            watcher->deleteLater();
            if (target && !image.isNull())
                target->setPixmap(QPixmap::fromImage(image));
            // Failed reads count too, so one bad file does not hold back the signal.
            if (--m_pending == 0)
                emit thumbnailsLoaded();
        });
        // Set after connecting, so that finished cannot be missed.
        watcher->setFuture(QtConcurrent::run(readThumbnail, attachment.path, edge));
    }
    row->addStretch(1);
}

QLabel *TeamImageAttachmentsView::tile(int index) const {
    return index >= 0 && index < m_tiles.size() ? m_tiles[index] : nullptr;
}

} // namespace kelm
