// A small on/off switch with its title beside it, for settings that take effect at once.
#pragma once

#include <QAbstractButton>

namespace kelm {

class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(const QString &title, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override;

private:
    QRect trackRect() const;
};

} // namespace kelm
