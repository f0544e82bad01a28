/*
 * Edits a collection's daily allowance in one row, where a number field and a check box both write
 * through the same "collection.update" request. The row keeps its own copy of the collection,
 * which decides what the field shows, whether it is enabled and what counts as a change. An edit
 * goes through saveLimit() or the box's click into update(), which raises m_saving and starts the
 * coroutine send(). That refreshes the model after a success, takes over the collection as the
 * model then holds it, and lowers m_saving again.
 */
#include "collections/pace_controls.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "model/daily_pace.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "state/app_model.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/ui_style.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace kelm {

PaceControls::PaceControls(AppModel &model, Collection collection, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_collection(std::move(collection))
    , m_limit(new QLineEdit(this))
    , m_noLimit(new QCheckBox(QStringLiteral("No daily limit"), this)) {
    setFont(ui::font(ui::TextStyle::Callout, font()));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Daily allowance"), this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    layout->addWidget(title);

    m_limit->setObjectName(QStringLiteral("dailyAllowance"));
    m_limit->setPlaceholderText(QStringLiteral("1"));
    m_limit->setAccessibleName(QStringLiteral("Daily allowance"));
    m_limit->setAlignment(Qt::AlignCenter);
    m_limit->setFixedWidth(50);
    m_limit->setText(savedText());
    // Lets eventFilter() see the field lose the focus, which saves just as Return does.
    m_limit->installEventFilter(this);
    connect(m_limit, &QLineEdit::returnPressed, this, &PaceControls::saveLimit);
    layout->addWidget(m_limit);

    auto *unit = new QLabel(QStringLiteral("new tasks"), this);
    ui::makeSecondary(unit);
    layout->addWidget(unit);

    m_noLimit->setObjectName(QStringLiteral("noDailyLimit"));
    // Only the owner's clicks send; the box otherwise follows the snapshot.
    connect(m_noLimit, &QCheckBox::clicked, this, [this](bool checked) {
        update(QJsonObject{{QStringLiteral("noDailyLimit"), checked}});
    });
    layout->addWidget(m_noLimit);
    layout->addStretch(1);

    auto *icon = new QLabel(this);
    icon->setPixmap(Icons::icon(QStringLiteral("calendar.badge.clock")).pixmap(14, 14));
    layout->addWidget(icon);
    auto *forecast = new QLabel(QStringLiteral("Forecast: Monday\u2013Friday"), this);
    forecast->setFont(ui::font(ui::TextStyle::Caption, forecast->font()));
    ui::makeSecondary(forecast);
    layout->addWidget(forecast);

    connect(&model, &AppModel::projectsAndCollectionsChanged, this, &PaceControls::collectionChanged);
    syncControls();
}

// Takes over the whole collection, revision included, so that the next request carries the
// revision the model now holds. A collection missing from the snapshot leaves the row as it was.
void PaceControls::collectionChanged() {
    if (!m_model)
        return;
    for (const Collection &current : m_model->snapshot().collections) {
        if (current.id != m_collection.id)
            continue;
        // Compared before the copy is replaced. The field is rewritten only for a new allowance,
        // so "12" typed over a saved 7 survives a snapshot that merely renames the collection.
        const bool limitChanged = current.dailyLimit != m_collection.dailyLimit;
        m_collection = current;
        if (limitChanged)
            m_limit->setText(savedText());
        syncControls();
        return;
    }
}

void PaceControls::syncControls() {
    // The controls wait for a change to be saved, the keyboard staying where it is.
    ui::setBusy(*this, m_saving);
    m_limit->setEnabled(!m_collection.noDailyLimit);
    ui::showStored(*m_noLimit, m_collection.noDailyLimit);
}

void PaceControls::setSaving(bool saving) {
    m_saving = saving;
    syncControls();
}

bool PaceControls::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_limit && event->type() == QEvent::FocusOut) {
        if (!m_saving && !m_collection.noDailyLimit && m_limit->text() != savedText())
            saveLimit();
    }
    return QWidget::eventFilter(watched, event);
}

void PaceControls::saveLimit() {
    if (m_saving || !m_model)
        return;
    const std::optional<qint64> value = DailyPace::parse(m_limit->text());
    if (!value) {
        // Put back before the message is set, so a focus loss that follows finds the saved text
        // and does not refuse the same input twice.
        m_limit->setText(savedText());
        m_model->setErrorMessage(DailyPace::refusal());
        return;
    }
    // The allowance is saved only when it changes: "+7" over a saved 7 sends nothing.
    if (*value == m_collection.dailyLimit) {
        m_limit->setText(savedText());
        return;
    }
    update(QJsonObject{{QStringLiteral("dailyLimit"), *value}});
}

void PaceControls::update(const QJsonObject &values) {
    // The click has already flipped the box by now, so a change that is not sent must show the
    // stored value again.
    if (m_saving || !m_model) {
        syncControls();
        return;
    }
    // Raised before the request starts, so that a further Return, click or focus loss sends
    // nothing.
    setSaving(true);
    detach(send(values), "Saving the daily allowance");
}

// `values` is a copy because the coroutine can outlive the argument update() was given. The row
// and the model can both go away during a wait, hence the guarded pointers tested after it.
QCoro::Task<void> PaceControls::send(QJsonObject values) {
    const QPointer<PaceControls> self(this);
    const QPointer<AppModel> model = m_model;
    // The request keeps what the row knew when it began, whatever snapshot arrives meanwhile.
    const QString id = m_collection.id;
    const qint64 revision = m_collection.revision;
    const qint64 dailyLimit = m_collection.dailyLimit;
    QJsonObject params = values;
    params.insert(QStringLiteral("id"), id);
    params.insert(QStringLiteral("expectedRevision"), revision);
    bool sent = true;
    try {
        co_await model->client().call(QStringLiteral("collection.update"), params);
    } catch (const std::exception &error) {
        // The message goes to the model, so a failure is reported even when the row is already
        // gone.
        sent = false;
        if (model)
            model->setErrorMessage(failureText(error));
    }
    if (sent && model)
        co_await model->refresh();
    if (!self)
        co_return;
    // Falls back to the allowance known at the start when the collection can't be found. After a
    // refused 9 over a stored 5, the loop finds 5 and the field returns to it.
    qint64 current = dailyLimit;
    if (model) {
        for (const Collection &collection : model->snapshot().collections) {
            if (collection.id == id) {
                current = collection.dailyLimit;
                m_collection = collection;
                break;
            }
        }
    }
    m_limit->setText(QString::number(current));
    setSaving(false);
}

} // namespace kelm
