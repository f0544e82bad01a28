/*
 * Shows the results of a task run in two widgets. TaskLinks puts the session link and the outputs
 * that are usable links into a grid whose column count follows the width; StepOutputs lists the
 * fields of each step with their reported values. Both turn a value into text with
 * outputDisplayText(), let outputURL() decide whether it is a link, and build the link itself with
 * linkLabel().
 */
#include "work/task_outputs.h"

#include "model/text_parts.h"
#include "model/work_links.h"
#include "state/app_model.h"
#include "ui/text/ui_style.h"
#include "ui/text/wrapping_label.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kelm {

namespace {

constexpr int kMinimumCellWidth = 145;

// The label is rich text, so address and text are both escaped; otherwise markup in an output
// would be rendered. Break opportunities go in before the escaping, as afterwards they could split
// an entity such as &amp;. Both values go into one arg() call, which fills the placeholders in a
// single pass, so a percent code in the address is not taken for a placeholder.
QLabel *linkLabel(const QUrl &url, const QString &text, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setText(
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), ui::breakAnywhere(text).toHtmlEscaped()));
    // Read as written, without the break opportunities.
    label->setAccessibleName(text);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

} // namespace

// Keeps the order of the outputs and drops link fields whose value gives no URL. The constructor
// relies on that when it dereferences the URL.
QList<TaskOutput> TaskLinks::links(const QList<TaskOutput> &outputs) {
    QList<TaskOutput> result;
    for (const TaskOutput &output : outputs) {
        if (output.field.type == QLatin1String("link") && outputURL(outputDisplayText(output.value), false))
            result.append(output);
    }
    return result;
}

TaskLinks::TaskLinks(AppModel &model, QString sessionUrl, QList<TaskOutput> outputs, bool compact,
                     QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_grid(new QGridLayout(this)) {
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setVerticalSpacing(8);
    const QFont caption = ui::font(ui::TextStyle::Caption);
    // A session text that gives no URL adds no cell. The prefix test below is case-sensitive, so
    // "KELM:" does not get the button.
    if (const std::optional<QUrl> session = outputURL(sessionUrl, true)) {
        // QUrl folds the scheme to lower case; only a link written "kelm:" opens inside the application.
        if (sessionUrl.trimmed().startsWith(QLatin1String("kelm:"))) {
            auto *button = new QPushButton(QStringLiteral("Open conversation"), this);
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setFont(caption);
            const QString link = sessionUrl; // as written: the application judges its own links
            connect(button, &QPushButton::clicked, this, [this, link] {
                if (m_model)
                    m_model->openTeamSession(link, false, nullptr);
            });
            m_cells.append(button);
        } else {
            QLabel *label = linkLabel(*session, QStringLiteral("Open session"), this);
            label->setFont(caption);
            m_cells.append(label);
        }
    }
    QList<TaskOutput> shown = links(outputs);
    // The cap counts field links only: with a session cell in front, a compact widget holds up to
    // four cells.
    if (compact && shown.size() > 3)
        shown.resize(3);
    for (const TaskOutput &output : shown) {
        const QUrl url = *outputURL(outputDisplayText(output.value), false);
        QLabel *label = linkLabel(url, output.field.label, this);
        label->setFont(caption);
        // cellTexts() reads this tooltip back as the text of the cell. The session label has none,
        // which is how it is recognised there.
        label->setToolTip(url.toString());
        m_cells.append(label);
    }
    setVisible(!m_cells.isEmpty());
    arrange();
}

QStringList TaskLinks::cellTexts() const {
    QStringList texts;
    for (QWidget *cell : m_cells) {
        if (auto *button = qobject_cast<QPushButton *>(cell))
            texts.append(button->text());
        else if (auto *label = qobject_cast<QLabel *>(cell))
            texts.append(label->toolTip().isEmpty() ? QStringLiteral("Open session") : label->toolTip());
    }
    return texts;
}

void TaskLinks::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Does nothing while the column count stays the same, so most small resizes cost no new layout,
// and a cell added later would not be placed until the count changes. With the minimum of 145, a
// width of 300 gives 2 columns and puts the fifth cell (i = 4) in row 2, column 0; a width of 100
// gives 0, raised to 1.
void TaskLinks::arrange() {
    const int columns = std::max(1, width() / kMinimumCellWidth);
    if (columns == m_columns)
        return;
    m_columns = columns;
    // removeWidget() only takes the cell out of the layout; it stays alive as a child of this
    // widget.
    for (QWidget *cell : m_cells)
        m_grid->removeWidget(cell);
    for (qsizetype i = 0; i < m_cells.size(); ++i)
        m_grid->addWidget(m_cells[i], int(i / columns), int(i % columns), Qt::AlignLeft);
}

StepOutputs::StepOutputs(QList<RunStep> steps, bool includeEmpty, QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const RunStep &step : steps) {
        for (const WorkflowField &field : step.fields) {
            const auto value = step.outputs.constFind(field.id);
            // A field counts as reported when its id is present in the outputs, even if the value
            // is empty. With fields a and b and an output for a alone, there is one entry, or two
            // if includeEmpty is set.
            const bool reported = value != step.outputs.cend();
            if (!includeEmpty && !reported)
                continue;
            auto *entry = new QVBoxLayout;
            entry->setSpacing(3);
            const QString heading =
                joinedParts({field.label, field.required ? QStringLiteral("Required") : QString()});
            auto *caption = new ui::WrappingLabel(heading, this);
            caption->setFont(ui::font(ui::TextStyle::Caption));
            ui::makeSecondary(caption);
            entry->addWidget(caption);
            QLabel *shown = nullptr;
            QString text;
            if (!reported) {
                text = QStringLiteral("Not reported");
                shown = new ui::WrappingLabel(text, this);
                ui::makeSecondary(shown);
            } else {
                text = outputDisplayText(*value);
                // Only fields of type link become links; an address in another field stays plain
                // text. A link field without a usable URL is still shown here as selectable text,
                // while TaskLinks leaves it out.
                const std::optional<QUrl> url =
                    field.type == QLatin1String("link") ? outputURL(text, false) : std::nullopt;
                if (url) {
                    shown = linkLabel(*url, text, this);
                } else {
                    shown = new ui::WrappingLabel(text, this);
                    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
                }
            }
            shown->setWordWrap(true);
            entry->addWidget(shown);
            layout->addLayout(entry);
            // Keeps each entry as plain text, and an empty list hides the whole widget below.
            m_texts.append(heading + QStringLiteral(": ") + text);
        }
    }
    setVisible(!m_texts.isEmpty());
}

} // namespace kelm
