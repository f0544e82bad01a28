/*
 * Shows a collection's link to a shared workflow on a rounded card, and asks for a name in a small
 * dialog when its steps become a new one. The card keeps no library of its own: show() writes the
 * given state onto the widgets, and clicks leave as signals. Picking a row only emits the new id;
 * the buttons and caption follow when show() is called again with it. The dialog stands apart from
 * the card and reports the typed name through created once it has been accepted.
 */
#include "workflows/views/shared_workflow_card.h"

#include "platform/icons.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/ui_style.h"
#include "workflows/shared_workflows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

QLabel *secondaryCaption(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(ui::font(ui::TextStyle::Caption, label->font()));
    ui::makeSecondary(label);
    return label;
}

} // namespace

SharedWorkflowCard::SharedWorkflowCard(QWidget *parent)
    : QFrame(parent)
    , m_linkIcon(new QLabel(this))
    , m_link(new QLabel(this))
    , m_independent(new QLabel(QStringLiteral("Independent steps"), this))
    , m_picker(new QComboBox(this))
    , m_linkButton(new QPushButton(QStringLiteral("Link workflow\u2026"), this))
    , m_copyButton(new QPushButton(QStringLiteral("Copy into collection\u2026"), this))
    , m_unlinkButton(new QPushButton(QStringLiteral("Unlink"), this))
    , m_caption(secondaryCaption(QString(), this))
    , m_publish(new QPushButton(QStringLiteral("Save as new shared workflow\u2026"), this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Shared workflows"), this);
    title->setFont(ui::font(ui::TextStyle::Headline, title->font()));
    header->addWidget(title);
    header->addStretch(1);
    m_linkIcon->setPixmap(Icons::icon(QStringLiteral("link")).pixmap(14, 14));
    header->addWidget(m_linkIcon);
    // A label guesses the format by default, so a workflow name with markup in it would be
    // rendered instead of shown as typed.
    m_link->setTextFormat(Qt::PlainText);
    header->addWidget(m_link);
    // Made secondary once, while enabled: a colour taken while the card is disabled would stay faint.
    ui::makeSecondary(m_independent);
    header->addWidget(m_independent);
    layout->addLayout(header);

    auto *pickerRow = new QHBoxLayout;
    m_picker->setAccessibleName(QStringLiteral("Shared workflow"));
    m_picker->setMaximumWidth(290);
    m_picker->setMinimumWidth(200);
    pickerRow->addWidget(m_picker);
    m_unlinkButton->setToolTip(QStringLiteral("Keep these steps and stop synchronizing shared edits."));
    // Unlink can stand first because show() never has it visible together with the other two.
    for (QPushButton *button : {m_unlinkButton, m_linkButton, m_copyButton}) {
        // Inside a dialog push buttons are auto-default, and Return could press one of them while
        // the user is editing elsewhere.
        button->setAutoDefault(false);
        pickerRow->addWidget(button);
    }
    pickerRow->addStretch(1);
    layout->addLayout(pickerRow);
    layout->addWidget(m_caption);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line);

    auto *publishRow = new QHBoxLayout;
    m_publish->setAutoDefault(false);
    publishRow->addWidget(m_publish);
    publishRow->addWidget(
        secondaryCaption(QStringLiteral("Save these steps to the library and link this collection."), this),
        1);
    layout->addLayout(publishRow);

    // activated comes only from the user's choice, not from setCurrentIndex, so show() cannot set
    // off a loop of changes. The placeholder row carries an empty id, so choosing it reports "no
    // choice".
    connect(m_picker, &QComboBox::activated, this,
            [this](int row) { Q_EMIT selectedTemplateChanged(m_picker->itemData(row).toString()); });
    connect(m_linkButton, &QPushButton::clicked, this, &SharedWorkflowCard::linkRequested);
    connect(m_copyButton, &QPushButton::clicked, this, &SharedWorkflowCard::copyRequested);
    connect(m_unlinkButton, &QPushButton::clicked, this, &SharedWorkflowCard::unlinkRequested);
    connect(m_publish, &QPushButton::clicked, this, &SharedWorkflowCard::publishRequested);

    // Adds the placeholder row and disables Link, Copy and Save, so the card is consistent before
    // its owner supplies a library.
    show(SharedWorkflowLibrary(), QString(), false);
}

// Despite its name this does not make the widget visible; it brings the contents up to date. The
// header follows the library's link, while the buttons follow the picker's choice. With A linked
// and B chosen, the header reads "Linked to A" and Link and Copy are offered; with A chosen, only
// Unlink is.
void SharedWorkflowCard::show(const SharedWorkflowLibrary &library, const QString &selectedTemplate,
                              bool canPublish) {
    const std::optional<SharedWorkflow> linked = library.linked();
    if (linked) {
        m_link->setText(QStringLiteral("Linked to ") + linked->name);
        m_link->setToolTip(linkedHelpText(*linked));
        m_linkIcon->setToolTip(m_link->toolTip());
    }
    m_linkIcon->setVisible(linked.has_value());
    m_link->setVisible(linked.has_value());
    m_independent->setVisible(!linked);

    {
        // Refilled only when the library changed, so an open picker stays open through other edits.
        const QSignalBlocker blocker(m_picker);
        // Row 0 is the placeholder, so template i sits in row i + 1 and three templates need four
        // rows. The count is compared first, which keeps the row lookups below in range. Names are
        // compared as well as ids, so a rename also refills the picker.
        bool same = m_picker->count() == library.templates.size() + 1;
        for (qsizetype i = 0; same && i < library.templates.size(); ++i) {
            same = m_picker->itemData(int(i + 1)).toString() == library.templates.at(i).id &&
                   m_picker->itemText(int(i + 1)) == library.templates.at(i).name;
        }
        if (!same) {
            m_picker->clear();
            m_picker->addItem(QStringLiteral("Choose a workflow"), QString());
            for (const SharedWorkflow &workflow : library.templates)
                m_picker->addItem(workflow.name, workflow.id);
        }
        // Clearing loses the current row, so it is set again every time. findData gives -1 for an
        // id that is not listed, and max turns that into row 0. A linked id missing from the list
        // therefore shows the placeholder, yet Unlink stays on offer because selectedIsLinked
        // compares ids only.
        m_picker->setCurrentIndex(std::max(0, m_picker->findData(selectedTemplate)));
    }

    const bool linkedChoice = selectedIsLinked(library, selectedTemplate);
    m_unlinkButton->setVisible(linkedChoice);
    m_linkButton->setVisible(!linkedChoice);
    m_copyButton->setVisible(!linkedChoice);
    m_linkButton->setEnabled(!selectedTemplate.isEmpty());
    m_copyButton->setEnabled(!selectedTemplate.isEmpty());
    m_caption->setText(cardCaption(linkedChoice));
    m_publish->setEnabled(canPublish);
}

// Runs before the child widgets paint, so the fill lies behind them. The colours are read from the
// palette on each paint and so follow a change of theme.
void SharedWorkflowCard::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The pen is 1 wide and centred on the path. Moving the edges in by half a pixel keeps the
    // whole stroke inside the widget: a width of 100 gives a path from 0.5 to 99.5 and a stroke
    // from 0 to 100.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QColor fill = ui::secondaryTextColor(this);
    fill.setAlphaF(0.04);
    painter.fillPath(path, fill);
    QColor stroke = palette().color(QPalette::Text);
    stroke.setAlphaF(0.12);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(path);
}

SharedWorkflowNameSheet::SharedWorkflowNameSheet(QWidget *parent)
    : QDialog(parent)
    , m_name(new QLineEdit(this))
    , m_create(new QPushButton(QStringLiteral("Create and link"), this)) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Create shared workflow"));
    SheetDrafts::declare(*this, DraftTarget::fresh(QStringLiteral("new shared workflow"), QString()));
    setFixedWidth(440);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto *title = new QLabel(QStringLiteral("Create shared workflow"), this);
    QFont titleFont = ui::font(ui::TextStyle::Title2, title->font());
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    m_name->setPlaceholderText(QStringLiteral("Name, e.g. Mac apps or Project A"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    layout->addWidget(m_name);
    auto *explanation =
        new QLabel(QStringLiteral("Saves these steps in Shared workflows and links this collection. "
                                  "Other collections can link to it or use an independent copy."),
                   this);
    explanation->setWordWrap(true);
    explanation->setFont(ui::font(ui::TextStyle::Callout, explanation->font()));
    layout->addWidget(explanation);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    ui::bindReturn(*this, *m_name, *m_create);
    // textChanged does not fire for the field's initial empty text, so the starting state is set
    // by hand.
    m_create->setEnabled(false);
    buttons->addWidget(m_create);
    layout->addLayout(buttons);
    // Made before Cancel, shown after it.
    QWidget::setTabOrder(cancel, m_create);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A name of spaces alone keeps the button disabled. Trimming serves this test only; created
    // carries the text as typed.
    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_create->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_create, &QPushButton::clicked, this, [this] {
        // Checks the name's condition once more at the moment of acting, so a blank name never
        // closes the sheet.
        if (!m_create->isEnabled())
            return;
        // Read before accept(), which closes the sheet and runs whatever is connected to its
        // finishing. Receivers of created thus run after the dialog has closed.
        const QString name = m_name->text();
        accept();
        Q_EMIT created(name);
    });
}

} // namespace kelm
