/*
 * Lets the user rename a knowledge space and set each member's access, then saves both in one
 * call. m_access is the sheet's working copy: it starts from the space's grants, the pickers write
 * to it, and `grants` reduces it to what must be sent. Members without an entry show the default
 * that follows from the space's scope. The rows are rebuilt whenever the model's catalogue
 * changes, without losing choices, because those live in the map and not in the pickers. Saving
 * runs as a detached coroutine that closes the sheet on success or shows the failure and lets the
 * user try again.
 */
#include "knowledge/views/knowledge_access_sheet.h"

#include "core/failure_text.h"
#include "knowledge/knowledge_model.h"
#include "platform/detached_task.h"
#include "ui/focus/scroll_focus.h"
#include "ui/focus/tab_order.h"
#include "ui/focus/wheel_focus.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kelm {

namespace {

// `label` is shown in the picker; `value` is its item data, the word kept in m_access and sent in
// a grant.
struct KnowledgeAccessLevel {
    const char *label;
    const char *value;
};

// The order is that of the picker entries. "No access" must stay first, since index 0 is the
// fallback for an access value the picker does not find.
constexpr KnowledgeAccessLevel kKnowledgeAccessLevels[] = {
    {"No access", "none"},
    {"Read only", "read"},
    {"Read & write", "write"},
};

} // namespace

KnowledgeAccessSheet::KnowledgeAccessSheet(KnowledgeModel &model, KnowledgeSpace space, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_space(std::move(space)) {
    // A member named by two grants keeps the last one, as the core applies them in order.
    for (const KnowledgeGrant &grant : std::as_const(m_space.grants))
        m_access.insert(grant.memberId, grant.access);
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Document access"));
    SheetDrafts::declare(*this,
                         DraftTarget::saved(QStringLiteral("space name"), m_space.id, m_space.revision));
    setFixedSize(570, 470);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    QLabel *heading = ui::styledLabel(QStringLiteral("Document access"), ui::TextStyle::Title2, this);
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    layout->addWidget(heading);
    m_name = new QLineEdit(m_space.name, this);
    m_name->setPlaceholderText(QStringLiteral("Space name"));
    m_name->setAccessibleName(QStringLiteral("Space name"));
    layout->addWidget(m_name);
    const QString explanation =
        m_space.scope == QLatin1String("project")
            ? QStringLiteral(
                  "Current and future members of this project have read and write access by default. "
                  "You can change access for individual members below.")
            : QStringLiteral(
                  "Only listed grants let members read or edit this library. Organization membership, "
                  "including Chief of Staff, does not grant access automatically. You can always "
                  "manage it.");
    layout->addWidget(ui::styledLabel(explanation, ui::TextStyle::Callout, this, true));

    auto *scroll = new QScrollArea(this);

    ui::leaveFocusToControls(*scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The host and its layout last as long as the sheet; a rebuild replaces only the section boxes
    // inside them.
    m_sectionsHost = new QWidget(scroll);
    m_sections = new QVBoxLayout(m_sectionsHost);
    m_sections->setContentsMargins(0, 0, 8, 0);
    m_sections->setSpacing(20);
    scroll->setWidget(m_sectionsHost);
    layout->addWidget(scroll, 1);

    m_errorLine = new InlineError(this);
    layout->addWidget(m_errorLine);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_save = new QPushButton(QStringLiteral("Save access"), this);
    m_save->setObjectName(QStringLiteral("save"));
    row->addWidget(m_cancel);
    row->addWidget(m_save);
    layout->addLayout(row);
    ui::bindReturn(*this, *m_name, *m_save);
    connect(m_cancel, &QPushButton::clicked, this, &KnowledgeAccessSheet::reject);
    connect(m_save, &QPushButton::clicked, this, &KnowledgeAccessSheet::save);
    connect(&model, &KnowledgeModel::catalogueChanged, this, &KnowledgeAccessSheet::rebuildSections);
    // Called once by hand, as the signal comes only when the catalogue changes and the model may
    // already be loaded.
    rebuildSections();
    sync();
}

// Gives "write" for a member of the space's own project and "none" otherwise, including when the
// model is gone or the space names no project.
QString KnowledgeAccessSheet::defaultAccess(const QString &memberID) const {
    // The core lets a project's members read and write its library until a grant says otherwise.
    if (m_space.scope != QLatin1String("project") || !m_space.projectId || !m_model)
        return QStringLiteral("none");
    const QList<KnowledgeMember> &members = m_model->members();
    const bool inProject = std::any_of(members.cbegin(), members.cend(), [&](const KnowledgeMember &member) {
        return member.id == memberID && member.projectId == m_space.projectId;
    });
    return inProject ? QStringLiteral("write") : QStringLiteral("none");
}

// An entry in the map wins even when it is "none": that is how a project member is shut out
// despite the "write" default.
QString KnowledgeAccessSheet::access(const QString &memberID) const {
    const auto found = m_access.constFind(memberID);
    return found != m_access.cend() ? *found : defaultAccess(memberID);
}

// Writes the map first, since moving the picker from code does not emit `activated` and so would
// not record the choice. A member without a picker still gets the entry.
void KnowledgeAccessSheet::setAccess(const QString &memberID, const QString &access) {
    m_access.insert(memberID, access);
    if (QComboBox *box = picker(memberID)) {
        const int index = box->findData(access);
        if (index >= 0 && box->currentIndex() != index)
            box->setCurrentIndex(index);
    }
}

// In a project space, "none" for one of the project's members is sent, as the default would be
// "write"; "none" for an outsider is left out. "read" and "write" are sent even where they equal
// the default.
QList<KnowledgeGrant> KnowledgeAccessSheet::grants() const {
    QList<KnowledgeGrant> grants;
    for (auto it = m_access.cbegin(); it != m_access.cend(); ++it) {
        // "No access" needs a grant of its own only where the default would let the member in.
        if (it.value() != QLatin1String("none") || defaultAccess(it.key()) != QLatin1String("none"))
            grants.append(KnowledgeGrant{it.key(), it.value()});
    }
    // Sorting by member id gives the same list for the same choices, whatever order the map yields
    // them in.
    std::sort(grants.begin(), grants.end(),
              [](const KnowledgeGrant &a, const KnowledgeGrant &b) { return a.memberId < b.memberId; });
    return grants;
}

QComboBox *KnowledgeAccessSheet::picker(const QString &memberID) const {
    return m_pickers.value(memberID, nullptr);
}

QStringList KnowledgeAccessSheet::sectionTitles() const {
    return m_titles;
}

void KnowledgeAccessSheet::rebuildSections() {
    if (!m_model)
        return;
    // Items taken from a layout belong to the caller, so each is deleted here. The widgets go
    // through deleteLater, which leaves them alive until control is back in the event loop.
    while (QLayoutItem *item = m_sections->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Cleared together with the rows, so that `picker` does not hand out a box that is about to be
    // deleted.
    m_pickers.clear();
    m_titles.clear();
    const QList<KnowledgeAccessSection> sections =
        KnowledgeAccessSection::make(m_model->members(), m_model->projects(), m_model->projectGroups());
    for (const KnowledgeAccessSection &section : sections) {
        auto *box = new QWidget(m_sectionsHost);
        auto *stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(12);
        QLabel *title = ui::styledLabel(section.title, ui::TextStyle::Headline, box);
        title->setAccessibleName(section.title);
        stack->addWidget(title);
        m_titles.append(section.title);
        for (const KnowledgeMember &member : section.members) {
            auto *line = new QHBoxLayout;
            auto *names = new QVBoxLayout;
            names->setSpacing(2);
            names->addWidget(ui::plainLabel(member.name, box));
            if (member.isChiefOfStaff())
                names->addWidget(
                    ui::styledLabel(QStringLiteral("Chief of Staff"), ui::TextStyle::Caption, box, true));
            line->addLayout(names);
            line->addStretch(1);
            auto *picker = new QComboBox(box);
            ui::wheelOnlyWhenFocused(*picker);
            picker->setFixedWidth(160);
            picker->setAccessibleName(QStringLiteral("Access for ") + member.name);
            for (const KnowledgeAccessLevel &level : kKnowledgeAccessLevels)
                picker->addItem(QString::fromUtf8(level.label), QString::fromUtf8(level.value));
            // findData gives -1 for a value outside the three levels, which std::max turns into 0,
            // the "No access" entry.
            picker->setCurrentIndex(std::max(0, picker->findData(access(member.id))));
            const QString memberID = member.id;
            // `activated` is emitted for the user's choices only, so the initial index set above
            // adds no entry to the map and untouched members keep following the default.
            connect(picker, &QComboBox::activated, this, [this, picker, memberID](int index) {
                m_access.insert(memberID, picker->itemData(index).toString());
            });
            m_pickers.insert(member.id, picker);
            line->addWidget(picker);
            stack->addLayout(line);
        }
        m_sections->addWidget(box);
    }
    // Takes up the spare height, so that a few short sections stay at the top.
    m_sections->addStretch(1);
    // The pickers are made after the buttons below them: Tab reads them between the name and Cancel.
    ui::tabBefore(*m_sectionsHost, *m_cancel);
    // A catalogue change can arrive during a save, as saving itself refreshes the model, so the
    // busy state is applied again once the new pickers exist.
    sync();
}

void KnowledgeAccessSheet::sync() {
    // The sheet waits for the save with the keyboard where it is.
    ui::setBusy(*this, m_saving, QStringLiteral("Saving access\u2026"));
    m_errorLine->setText(m_error);
}

// Cancel and Escape both end up here. While a save runs the sheet stays open, so that its outcome
// can still be shown.
void KnowledgeAccessSheet::reject() {
    if (!ui::refuseWhileBusy(*this) && !m_saving)
        QDialog::reject();
}

void KnowledgeAccessSheet::save() {
    if (m_saving)
        return;
    // The name and grants are read now and passed by value, so the request carries what the sheet
    // held at this moment.
    detach(runSave(m_name->text(), grants()), "saving knowledge access");
}

QCoro::Task<void> KnowledgeAccessSheet::runSave(QString name, QList<KnowledgeGrant> grants) {
    // Both pointers are local to the coroutine: the sheet may be deleted while the call is under
    // way, and its members must not be read after that.
    const QPointer<KnowledgeAccessSheet> self(this);
    const QPointer<KnowledgeModel> model = m_model;
    // An earlier failure stays shown while the new attempt runs.
    m_saving = true;
    sync();
    // Stands as the failure if the model is already gone; otherwise the outcome of the call
    // replaces it.
    std::optional<QString> failure = KnowledgeModel::closedText();
    if (model) {
        // `configure` throws its failures, and they arrive here as text. The space is the copy
        // taken when the sheet opened, so its revision is the one the user's edits began from.
        QCoro::Task<std::optional<QString>> configuring =
            failureOf(model->configure(m_space, std::move(name), std::move(grants)));
        failure = co_await std::move(configuring);
    }
    if (!self)
        co_return;
    // Cleared before either outcome is handled, so that after a failure the controls work again
    // and Save can be pressed once more.
    m_saving = false;
    if (failure) {
        m_error = failure;
        sync();
        co_return;
    }
    sync();
    accept();
}

} // namespace kelm
