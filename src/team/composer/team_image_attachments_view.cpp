/*
 * Decodes pictures on a background pool and shows them as tiles in a strip that scrolls sideways,
 * with a window-modal preview of one. setImages() matches the tiles to the attachments place by
 * place: makeItem() builds a tile once, and fillItem() binds it to whichever attachment now stands
 * there. Each thumbnail loads itself through setPath() and emits loaded(), upon which the strip
 * asks pending() whether it was the last. Widgets and their state stay on the main thread; only
 * the static decode() runs elsewhere.
 */
#include "team/composer/team_image_attachments_view.h"

#include "platform/background_pool.h"
#include "platform/file_manager.h"
#include "platform/icons.h"
#include "team/composer/team_plain_tip.h"
#include "ui/focus/scroll_focus.h"
#include "ui/keys/return_key.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace kelm {

TeamImageThumbnail::TeamImageThumbnail(int maxPixels, QWidget *parent)
    : QWidget(parent)
    , m_maxPixels(maxPixels) {}

// Uses no member, so it can run on a pool thread even after the thumbnail that asked is gone.
QImage TeamImageThumbnail::decode(const QString &path, int maxPixels) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Asks for the size before decoding, so a large picture can be scaled while it is read. A
    // reader that cannot tell the size gives a null image, like a missing file.
    QSize full = reader.size();
    if (!full.isValid())
        return {};
    // The orientation may swap the sides: the cap applies to the picture as drawn.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        full.transpose();
    // The reader scales before it rotates, so the size is turned back for it. A 4000×3000 file
    // with a quarter turn and a cap of 160 counts as 3000×4000, scales to 120×160 and is requested
    // as 160×120. A 5000×10 strip would come to 160×0, hence the minimum of one pixel. Smaller
    // pictures are not enlarged.
    if (full.width() > maxPixels || full.height() > maxPixels) {
        QSize scaled = full.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            scaled.transpose();
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    // Checks the picture as it came out, so the cap holds even if the read gave more than was
    // asked for.
    if (!image.isNull() && (image.width() > maxPixels || image.height() > maxPixels))
        image = image.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

void TeamImageThumbnail::setPath(const QString &path) {
    // The same path is skipped while it loads or once it has a picture. After a failed load it is
    // tried again.
    if (path == m_path && (m_loading || !m_image.isNull()))
        return;
    m_path = path;
    m_image = QImage();
    m_loading = true;
    // Numbers this load. If path A is load 1 and path B load 2, A finishing last finds 1 against 2
    // and is dropped, and the tile counts as loading until B is done.
    const quint64 generation = ++m_generation;
    update();
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return; // the tile shows another path by now
        m_image = watcher->result();
        m_loading = false;
        update();
        // Sent for a failed decode too, and only after the loading flag is cleared, because the
        // strip counts the flags in its handler.
        emit loaded();
    });
    // Started after the connection is made, so that even a very quick decode is reported.
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), &TeamImageThumbnail::decode, path, m_maxPixels));
}

void TeamImageThumbnail::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_image.isNull()) {
        const int side = std::min({width(), height(), 32});
        const QRect symbol(QPoint(0, 0), QSize(side, side));
        QIcon icon = Icons::tinted(QStringLiteral("photo"), ui::secondaryTextColor(this));
        icon.paint(&painter, symbol.translated(rect().center() - symbol.center()));
        return;
    }
    // Small pictures are drawn enlarged: 20×10 in a tile of 80×64 becomes 80×40, centred.
    const QSize drawn = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), drawn);
    target.moveCenter(rect().center());
    painter.drawImage(target, m_image);
}

TeamImagePreview::TeamImagePreview(const TeamImageAttachment &image, std::function<void(const QUrl &)> reveal,
                                   QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(image.name);
    setFixedSize(760, 560);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->addWidget(ui::styledLabel(image.name, ui::TextStyle::Headline, this), 1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    // Buttons in a dialog are auto-default unless told otherwise, and could then be pressed by
    // Return.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    m_close = close;
    ui::focusReturn(*this);
    column->addLayout(header);
    m_thumbnail = new TeamImageThumbnail(maxPixels, this);
    m_thumbnail->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_thumbnail->setAccessibleName(image.name);
    column->addWidget(m_thumbnail, 1);
    auto *show = new QPushButton(QStringLiteral("Show in File Manager"), this);
    show->setAutoDefault(false);
    const QUrl file = QUrl::fromLocalFile(image.path);
    connect(show, &QPushButton::clicked, this, [reveal = std::move(reveal), file] {
        if (reveal)
            reveal(file);
    });
    column->addWidget(show, 0, Qt::AlignHCenter);
    m_reveal = show;
    m_thumbnail->setPath(image.path);
}

TeamImageAttachmentsView::TeamImageAttachmentsView(QList<TeamImageAttachment> attachments, Size size,
                                                   QWidget *parent, Remove remove)
    : QWidget(parent)
    , revealFile(&revealInFileManager)
    , m_size(size)
    , m_remove(std::move(remove)) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    ui::leaveFocusToControls(*scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    m_row = new QHBoxLayout(content);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(10);
    // This stretch stays the last item of the row and keeps the tiles to the left; setImages()
    // inserts before it.
    m_row->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // Builds tiles at once, so the row, the size and the remove callback must be set by now.
    setImages(std::move(attachments));
    // As tall as one tile and its name, with room for the scroll bar.
    const int tall = frame(m_size).height() + 8 * 2 + 4 + fontMetrics().height() + 4 +
                     scroll->horizontalScrollBar()->sizeHint().height();
    // The 8s and the first 4 mirror the margins and spacing in makeItem() and must change with
    // them. A small tile gives 64 + 16 + 4 + 4 = 88 pixels, plus the name's line and the scroll
    // bar.
    scroll->setFixedHeight(tall);
}

// Builds an empty tile; the caller puts it in the row and fills it. All its parts are children of
// the box, so deleting the box removes them too.
TeamImageAttachmentsView::Item TeamImageAttachmentsView::makeItem() {
    Item item;
    item.box = new QFrame(this);
    item.box->setObjectName(QStringLiteral("imageTile"));
    item.box->setStyleSheet(
        QStringLiteral("QFrame#imageTile { background: palette(alternate-base); border-radius: 8px; }"));
    auto *column = new QVBoxLayout(item.box);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    auto *open = new QPushButton(item.box);
    open->setFlat(true);
    open->setAutoDefault(false);
    open->setFixedSize(frame(m_size));
    auto *inside = new QVBoxLayout(open);
    inside->setContentsMargins(0, 0, 0, 0);
    item.thumbnail = new TeamImageThumbnail(maxPixels(m_size), open);
    item.thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(item.thumbnail);
    item.open = open;
    top->addWidget(open, 0, Qt::AlignTop);
    item.remove = nullptr;
    if (m_remove) {
        item.remove = new QToolButton(item.box);
        item.remove->setAutoRaise(true);
        item.remove->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill")));
        top->addWidget(item.remove, 0, Qt::AlignTop);
    }
    column->addLayout(top);
    item.name = new QLabel(item.box);
    item.name->setTextFormat(Qt::PlainText);
    item.name->setFont(ui::font(ui::TextStyle::Caption, item.name->font()));
    item.name->setFixedWidth(nameWidth);
    column->addWidget(item.name);
    // Connected here, once per tile, and not in fillItem(), which runs again for a reused tile.
    // With three tiles loading, only the third to finish finds none pending and emits.
    connect(item.thumbnail, &TeamImageThumbnail::loaded, this, [this] {
        if (pending() == 0)
            emit thumbnailsLoaded();
    });
    return item;
}

void TeamImageAttachmentsView::fillItem(Item &item, const TeamImageAttachment &attachment) {
    item.open->setToolTip(plainToolTip(QStringLiteral("Open ") + attachment.name));
    item.open->setAccessibleName(QStringLiteral("Open attached image ") + attachment.name);
    // Tiles are reused, so the connection of the earlier fill goes first; otherwise one click
    // would open the preview twice.
    item.open->disconnect(this);
    // Looks the tile up by its box at the time of the click, so the index is the current one.
    connect(item.open, &QAbstractButton::clicked, this, [this, box = item.box] {
        for (int i = 0; i < m_items.size(); ++i)
            if (m_items[i].box == box)
                openPreview(i);
    });
    if (item.remove) {
        item.remove->setToolTip(plainToolTip(QStringLiteral("Remove ") + attachment.name));
        item.remove->setAccessibleName(QStringLiteral("Remove attached image ") + attachment.name);
        // The handler holds a copy of its attachment. One left from an earlier fill would also ask
        // to remove the image shown here before.
        item.remove->disconnect(this);
        connect(item.remove, &QToolButton::clicked, this, [this, attachment] {
            if (m_remove)
                m_remove(attachment);
        });
    }
    item.name->setText(ui::ElidedLabel::elided(attachment.name, item.name->fontMetrics(), nameWidth));
    item.name->setToolTip(plainToolTip(attachment.name));
    item.thumbnail->setPath(attachment.path);
}

void TeamImageAttachmentsView::setImages(QList<TeamImageAttachment> attachments) {
    if (attachments == m_attachments && m_items.size() == attachments.size())
        return;
    m_attachments = std::move(attachments);
    // Surplus tiles go from the end, whichever image was removed. From A, B, C to B, C the third
    // tile is deleted and the first two are refilled and load anew; removing C instead leaves A
    // and B as they are.
    while (m_items.size() > m_attachments.size()) {
        Item gone = m_items.takeLast();
        delete gone.box;
    }
    while (m_items.size() < m_attachments.size()) {
        Item item = makeItem();
        m_row->insertWidget(m_row->count() - 1, item.box, 0, Qt::AlignTop);
        m_items.append(item);
    }
    for (int i = 0; i < m_items.size(); ++i)
        fillItem(m_items[i], m_attachments[i]);
}

// Null for an index out of range, as in the accessors below.
TeamImageThumbnail *TeamImageAttachmentsView::tile(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index].thumbnail : nullptr;
}

QAbstractButton *TeamImageAttachmentsView::openButton(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index].open : nullptr;
}

// Also null when the strip was made without a remove callback.
QToolButton *TeamImageAttachmentsView::removeButton(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index].remove : nullptr;
}

QLabel *TeamImageAttachmentsView::nameLabel(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index].name : nullptr;
}

int TeamImageAttachmentsView::pending() const {
    int count = 0;
    for (const Item &item : m_items)
        count += item.thumbnail->loading() ? 1 : 0;
    return count;
}

void TeamImageAttachmentsView::openPreview(int index) {
    if (index < 0 || index >= m_attachments.size())
        return;
    // One preview at a time. The old one deletes itself on closing, and the guarded pointer moves
    // on to the new one.
    if (m_preview)
        m_preview->close();
    // The reveal function is copied in, so replacing revealFile affects only previews opened
    // later.
    auto *preview = new TeamImagePreview(m_attachments[index], revealFile, this);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowModality(Qt::WindowModal);
    m_preview = preview;
    preview->open();
}

} // namespace kelm
