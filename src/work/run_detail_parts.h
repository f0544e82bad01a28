// The small widgets and helpers the run detail sheet and its pane are built from.
#pragma once

#include "model/task_run.h"
#include "ui/sheets/discard_widget.h"
#include "ui/text/ui_style.h"
#include "work/run_detail_rules.h"

#include <QColor>
#include <QIcon>
#include <QLayout>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;

namespace kelm::run_parts {

// A status symbol drawn in `colour`.
QIcon symbolIcon(const QString &symbol, const QColor &colour);
QColor toneColor(RunDetailTone tone, const QWidget *widget);

// Titles, notes and outcomes are written by people and agents, a path or link without a space among them:
// every text here breaks anywhere rather than widen the pane.
QLabel *textLabel(const QString &text, QWidget *parent, ui::TextStyle style = ui::TextStyle::Body,
                  bool selectable = false);
QLabel *secondary(const QString &text, QWidget *parent, ui::TextStyle style = ui::TextStyle::Caption);
QFrame *divider(QWidget *parent);
// A label that shows `text` when `shown`; setting an unchanged text keeps the owner's selection in it.
void showText(QLabel *label, bool shown, const QString &text);
// A widget with a margin-free box layout of its own.
QWidget *boxHost(QWidget *parent, int spacing = 0);

// A symbol and a text, tinted alike; set again, it redraws only what changed.
class SymbolRow : public QWidget {
public:
    SymbolRow(ui::TextStyle style, QWidget *parent);
    void set(const QString &symbol, const QString &text, const QColor &colour);

private:
    ui::TextStyle m_style;
    QLabel *m_icon;
    QLabel *m_text;
    QString m_symbol;
    QColor m_colour;
};

// The rounded box of a run closed by hand.
class ClosingRecord : public QWidget {
public:
    explicit ClosingRecord(QWidget *parent);
    void setRun(const TaskRun &run);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SymbolRow *m_outcome;
    QLabel *m_byline;
    QLabel *m_note;
};

// A widget made from one input and made again only when the input changes, so that what the owner
// selected or focused in it survives snapshots that leave it as it is.
template <class Input> class Remade {
public:
    QWidget *host = nullptr; // holds the widget in a box layout of its own

    template <class Make> void set(const Input &input, Make make) {
        if (m_widget && m_input == input)
            return;
        ui::discard(m_widget.data());
        m_widget = make(host);
        host->layout()->addWidget(m_widget);
        m_input = input;
    }

private:
    QPointer<QWidget> m_widget;
    std::optional<Input> m_input;
};

} // namespace kelm::run_parts
