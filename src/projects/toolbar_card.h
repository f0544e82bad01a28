// The shared frame of each card of the main toolbar: the content padded on a rounded, lightly outlined
// panel.
#pragma once

#include <QFrame>

namespace kelm {

class ToolbarCard : public QFrame {
    Q_OBJECT
public:
    explicit ToolbarCard(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
};

} // namespace kelm
