// A one-line label that cuts a text too long for its width at the end and offers the whole text as its
// help, so long member names and titles never widen the screen.
#pragma once

#include <QLabel>

namespace kelm {

class TeamElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TeamElidedLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_text; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_text;
};

} // namespace kelm
