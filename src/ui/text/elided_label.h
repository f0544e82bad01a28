// A one-line label that, given less width than its text needs, draws the text cut at the end with "…"
// rather than cut through a word, and then offers the whole text as its help. Its text stays whole, so
// it reads whole to assistive technologies and to callers.
#pragma once

#include <QLabel>

class QFontMetrics;

namespace kelm::ui {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    // The text as drawn in the present width.
    QString shownText() const;

    // `text` as drawn in `width` pixels: whole where it fits, else cut at the end with "…", on the side where
    // the text's script ends it (the left for a right-to-left one). Every text the application shortens to
    // a width is shortened by this rule.
    static QString elided(const QString &text, const QFontMetrics &metrics, int width);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_help; // the help this label gave itself, replaced as the text or width changes
};

} // namespace kelm::ui
