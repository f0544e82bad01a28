// The images of a draft or a sent message: a strip of thumbnails with their names, remove buttons when
// the images can still be taken back, and a large preview of one. Pictures are decoded off the main thread
// with a pixel cap; a file that is gone or cannot be read shows the "photo" symbol.
#pragma once

#include "model/team_state_parts.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace kelm {

// One picture that loads itself: at most `maxPixels` on its longest side, drawn scaled to fit its rect.
// A load finishing after the path changed is dropped, so a stale picture never replaces a newer one.
class TeamImageThumbnail : public QWidget {
    Q_OBJECT
public:
    TeamImageThumbnail(int maxPixels, QWidget *parent = nullptr);

    // Clears the picture and loads the file at `path`; the same path again changes nothing.
    void setPath(const QString &path);
    const QString &path() const { return m_path; }
    int maxPixels() const { return m_maxPixels; }
    const QImage &image() const { return m_image; }
    bool loading() const { return m_loading; }
    // Shows the "photo" symbol: nothing loaded yet, or the file cannot be drawn.
    bool showsPlaceholder() const { return m_image.isNull(); }

    // Decodes at most `maxPixels` on the longest side, honouring the orientation; null when it cannot.
    static QImage decode(const QString &path, int maxPixels);

signals:
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_maxPixels;
    QString m_path;
    QImage m_image;
    bool m_loading = false;
    quint64 m_generation = 0;
};

// The preview sheet of one image: its name, Close (and Escape), the picture at up to 1,800 pixels, and
// "Show in File Manager".
class TeamImagePreview : public QDialog {
    Q_OBJECT
public:
    static constexpr int maxPixels = 1800;

    TeamImagePreview(const TeamImageAttachment &image, std::function<void(const QUrl &)> reveal,
                     QWidget *parent = nullptr);
    TeamImageThumbnail *thumbnail() const { return m_thumbnail; }
    QAbstractButton *revealButton() const { return m_reveal; }
    QAbstractButton *closeButton() const { return m_close; }

private:
    TeamImageThumbnail *m_thumbnail;
    QAbstractButton *m_reveal;
    QAbstractButton *m_close;
};

class TeamImageAttachmentsView : public QWidget {
    Q_OBJECT
public:
    enum class Size { Small, Large };
    using Remove = std::function<void(const TeamImageAttachment &)>;

    // Without `remove` no remove buttons are shown.
    explicit TeamImageAttachmentsView(QList<TeamImageAttachment> attachments, Size size,
                                      QWidget *parent = nullptr, Remove remove = {});

    static int maxPixels(Size size) { return size == Size::Small ? 160 : 800; }
    static QSize frame(Size size) { return size == Size::Small ? QSize(80, 64) : QSize(360, 240); }
    static constexpr int nameWidth = 115;

    // Shows `attachments`, keeping the tiles (and their loaded pictures) of paths shown before at the
    // same place.
    void setImages(QList<TeamImageAttachment> attachments);
    const QList<TeamImageAttachment> &attachments() const { return m_attachments; }
    TeamImageThumbnail *tile(int index) const;
    QAbstractButton *openButton(int index) const;
    QToolButton *removeButton(int index) const;
    QLabel *nameLabel(int index) const;
    // Thumbnails still being read.
    int pending() const;

    // Opens the preview of the image at `index`; the open preview, if any.
    void openPreview(int index);
    TeamImagePreview *preview() const { return m_preview; }
    // What "Show in File Manager" does; tests replace it.
    std::function<void(const QUrl &)> revealFile;

signals:
    void thumbnailsLoaded();

private:
    struct Item {
        QWidget *box;
        QAbstractButton *open;
        TeamImageThumbnail *thumbnail;
        QToolButton *remove;
        QLabel *name;
    };
    Item makeItem();
    void fillItem(Item &item, const TeamImageAttachment &attachment);

    QList<TeamImageAttachment> m_attachments;
    Size m_size;
    Remove m_remove;
    QList<Item> m_items;
    QHBoxLayout *m_row;
    QPointer<TeamImagePreview> m_preview;
};

} // namespace kelm
