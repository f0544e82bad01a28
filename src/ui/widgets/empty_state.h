// What a screen or pane shows while it has nothing to show: a symbol, a headline, an explanation and
// optional controls, centred in all the room it is given.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace kelm {

class EmptyState : public QWidget {
    Q_OBJECT
public:
    // `actions` (may be null) is placed under the message and owned by the empty state.
    EmptyState(const QString &symbol, const QString &title, const QString &message,
               QWidget *actions = nullptr, QWidget *parent = nullptr);

    QString title() const;
    QString message() const;
    void setMessage(const QString &message);
    QWidget *actions() const { return m_actions; }

    static constexpr int kMessageWidth = 400;
    static constexpr int kMargin = 40;
    static constexpr int kSpacing = 16;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColours();

    QString m_symbolName;
    QLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_message;
    QWidget *m_actions;
};

} // namespace kelm
