/*
 * Shows which projects an agent connection may reach and what it may do there, and lets the user
 * edit both. Each picker keeps one selection, and its render() alone copies that selection into
 * the check marks and notes. A click changes the selection, calls render() and then emits
 * selectionChanged, while the setters only render, so an owner can push state in without hearing
 * it back. New projects or capability definitions first rebuild the rows and then render, because
 * fresh boxes start unchecked. The summary is built once in its constructor from the same project
 * data and has no way to be updated.
 */
#include "integrations/project_access_views.h"

#include "integrations/model/agent_connection_rules.h"
#include "ui/focus/scroll_focus.h"
#include "ui/text/as_written.h"
#include "ui/text/ui_style.h"
#include "ui/theme/kelm_theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace kelm {

namespace {

// A filled circle of `diameter` points; hidden from accessibility.
class ColorDot : public QWidget {
public:
    ColorDot(QColor color, int diameter, QWidget *parent)
        : QWidget(parent)
        , m_color(std::move(color)) {
        setFixedSize(diameter, diameter);
        setAccessibleName(QString());
    }

protected:
    // The pen is switched off because an outline would be drawn on top of the fill; only the brush
    // colours the circle.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(rect());
    }

private:
    QColor m_color;
};

// The rule selects by object name so that the tint and rounded corners stay on the panel and do
// not spread to its child widgets. `name` must therefore equal the panel's object name, which both
// pickers set before they call this. HexArgb is needed because the plain colour name would drop
// the alpha.
QString panelStyle(QWidget *panel, const QString &name, double alpha) {
    QColor tint = ui::secondaryTextColor(panel);
    tint.setAlphaF(alpha);
    return QStringLiteral("#%1 { background: %2; border-radius: 10px; }")
        .arg(name, tint.name(QColor::HexArgb));
}

} // namespace

// The palette is indexed without a bounds check, so projectColorIndex must answer 0 to 4 for any
// id. Reordering the entries would change the colour of existing projects.
QColor projectColor(const QString &projectID) {
    static const QColor palette[] = {QColor(0, 122, 255), QColor(175, 82, 222), QColor(255, 149, 0),
                                     QColor(48, 176, 199), QColor(255, 45, 85)};
    return palette[projectColorIndex(projectID)];
}

// ----- Summary ----------------------------------------------------------------------------------------

QList<Project> ProjectAccessSummary::selectedProjects(const QList<QString> &projectIDs,
                                                      const QList<Project> &projects) {
    // The set makes a repeated id harmless, and walking `projects` instead of the ids gives the
    // list's order. Ids b, a, b against projects a, b, c give a, b; an id that matches no project
    // is dropped.
    const QSet<QString> wanted(projectIDs.begin(), projectIDs.end());
    QList<Project> selected;
    for (const Project &project : projects) {
        if (wanted.contains(project.id))
            selected.append(project);
    }
    return selected;
}

ProjectAccessSummary::ProjectAccessSummary(ProjectAccessMode mode, const QList<QString> &projectIDs,
                                           const QList<Project> &projects, QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // In this mode `projectIDs` is ignored: the capsule is the whole content, and the early return
    // leaves the tooltip and accessible name unset.
    if (mode == ProjectAccessMode::All) {
        auto *capsule =
            ui::styledLabel(QStringLiteral("All current and future projects"), ui::TextStyle::Caption, this);
        capsule->setObjectName(QStringLiteral("allProjectsCapsule"));
        capsule->setWordWrap(false);
        QColor accent = KelmTheme::accent(palette());
        QColor fill = accent;
        fill.setAlphaF(0.10);
        capsule->setStyleSheet(QStringLiteral("#allProjectsCapsule { color: %1; background: %2; "
                                              "border-radius: 5px; padding: 3px 7px; }")
                                   .arg(accent.name(QColor::HexArgb), fill.name(QColor::HexArgb)));
        layout->addWidget(capsule);
        layout->addStretch(1);
        return;
    }
    // Working from the matched projects rather than the raw ids keeps the chips, the "+" count and
    // the tooltip in agreement, since ids without a project are already gone.
    const QList<Project> selected = selectedProjects(projectIDs, projects);
    QStringList names;
    for (const Project &project : selected)
        names.append(project.name);
    QColor chipFill = ui::secondaryTextColor(this);
    chipFill.setAlphaF(0.08);
    // At most two chips are drawn, and the label after the loop covers the rest: five selected
    // projects give two chips and "+3", three give two chips and "+1", and one or two give no
    // label.
    for (qsizetype i = 0; i < std::min<qsizetype>(2, selected.size()); ++i) {
        auto *chip = new QWidget(this);
        chip->setObjectName(QStringLiteral("projectChip"));
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setStyleSheet(QStringLiteral("#projectChip { background: %1; border-radius: 5px; }")
                                .arg(chipFill.name(QColor::HexArgb)));
        auto *chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(7, 3, 7, 3);
        chipLayout->setSpacing(5);
        chipLayout->addWidget(new ColorDot(projectColor(selected[i].id), 6, chip));
        auto *name = ui::styledLabel(selected[i].name, ui::TextStyle::Caption, chip);
        name->setWordWrap(false);
        chipLayout->addWidget(name);
        layout->addWidget(chip);
    }
    if (selected.size() >= 3) {
        layout->addWidget(ui::styledLabel(QStringLiteral("+") + QString::number(selected.size() - 2),
                                          ui::TextStyle::Caption, this, true));
    }
    layout->addStretch(1);
    const QString joined = names.join(QStringLiteral(", "));
    // A tooltip guesses whether its text is rich text, so a project named "<b>" would be taken as
    // markup if it were not escaped. The accessible name below is plain text and takes the names
    // as they are.
    setToolTip(joined.toHtmlEscaped());
    setAccessibleName(QStringLiteral("Selected projects: ") + joined);
}

// ----- Project access picker ----------------------------------------------------------------------------

int ProjectAccessPicker::listHeight(qsizetype projectCount) {
    // Five projects take 170 points; six would take 204 and are held at 200, from where the list
    // scrolls. No projects give 0.
    return static_cast<int>(std::min<qsizetype>(34 * projectCount, 200));
}

ProjectAccessPicker::ProjectAccessPicker(QWidget *parent)
    : QWidget(parent) {
    // The name has to be set before panelStyle reads it back through objectName(), or the style
    // rule would match nothing.
    setObjectName(QStringLiteral("projectAccessPicker"));
    // A QWidget subclass with its own meta-object does not paint a style sheet background unless
    // this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(panelStyle(this, objectName(), 0.05));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto *title = ui::styledLabel(QStringLiteral("Project access"), ui::TextStyle::Body, this);
    QFont medium = title->font();
    medium.setWeight(QFont::Medium);
    title->setFont(medium);
    layout->addWidget(title);
    m_all = new QRadioButton(QStringLiteral("All current and future projects"), this);
    m_selected = new QRadioButton(QStringLiteral("Selected projects"), this);
    // The group makes the two buttons exclusive, which render() relies on when it switches between
    // them.
    auto *group = new QButtonGroup(this);
    group->addButton(m_all);
    group->addButton(m_selected);
    layout->addWidget(m_all);
    layout->addWidget(m_selected);
    m_allNote =
        ui::styledLabel(QStringLiteral("Includes every project you have now and any you create later."),
                        ui::TextStyle::Caption, this, true);
    layout->addWidget(m_allNote);

    m_selectedBlock = new QWidget(this);
    auto *block = new QVBoxLayout(m_selectedBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(12);
    block->addWidget(ui::divider(m_selectedBlock));
    m_noProjects =
        ui::styledLabel(QStringLiteral("Create a project first, or choose all current and future projects."),
                        ui::TextStyle::Body, m_selectedBlock, true);
    block->addWidget(m_noProjects);
    m_scroll = new QScrollArea(m_selectedBlock);
    ui::leaveFocusToControls(*m_scroll);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(m_scroll);
    m_projectsLayout = new QVBoxLayout(list);
    m_projectsLayout->setContentsMargins(0, 4, 0, 4);
    m_projectsLayout->setSpacing(12);
    // This stretch stays the last item of the list and pushes the rows to the top; rebuildProjects
    // inserts in front of it.
    m_projectsLayout->addStretch(1);
    m_scroll->setWidget(list);
    block->addWidget(m_scroll);
    m_count = ui::styledLabel(QString(), ui::TextStyle::Caption, m_selectedBlock, true);
    m_count->setObjectName(QStringLiteral("projectAccessCount"));
    block->addWidget(m_count);
    layout->addWidget(m_selectedBlock);

    // `clicked` comes from the user's action and not from setChecked, so render() can set the
    // buttons without calling choose() again. With `toggled` it would loop back.
    connect(m_all, &QRadioButton::clicked, this, [this] { choose(ProjectAccessMode::All); });
    connect(m_selected, &QRadioButton::clicked, this, [this] { choose(ProjectAccessMode::Selected); });
    render();
}

// The selection is left as it is, so ticks for projects that are still listed survive a reload.
// Nothing is emitted, because the user changed nothing.
void ProjectAccessPicker::setProjects(const QList<Project> &projects) {
    m_projects = projects;
    rebuildProjects();
    render();
}

void ProjectAccessPicker::setSelection(const ProjectAccessSelection &selection) {
    m_selection = selection;
    render();
}

// The current project list goes along because the selection's own rule for a mode change takes it.
// Clicking the button that is already on also comes through here and emits again.
void ProjectAccessPicker::choose(ProjectAccessMode mode) {
    ProjectAccessSelection changed = m_selection;
    changed.choose(mode, m_projects);
    m_selection = changed;
    render();
    emit selectionChanged(m_selection);
}

void ProjectAccessPicker::rebuildProjects() {
    // A box's parent is its row, so this removes the dot and the name with it. Deletion is
    // deferred because a listener of selectionChanged may call setProjects while the box is still
    // inside its own clicked signal. Clearing the map at once keeps render() away from the old
    // boxes.
    for (QCheckBox *box : std::as_const(m_boxes))
        box->parentWidget()->deleteLater();
    m_boxes.clear();
    QWidget *list = m_scroll->widget();
    for (const Project &project : std::as_const(m_projects)) {
        auto *row = new QWidget(list);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(7);
        auto *box = new QCheckBox(row);
        box->setAccessibleName(project.name);
        rowLayout->addWidget(box);
        rowLayout->addWidget(new ColorDot(projectColor(project.id), 7, row));
        // With its box as buddy the label reads "&" as a mnemonic: the name goes through asWritten.
        auto *name = ui::plainLabel(ui::asWritten(project.name), row);
        name->setBuddy(box);
        ui::holdToLines(name, 2);
        rowLayout->addWidget(name, 1);
        // Inserting at count() - 1 puts the row just before the closing stretch and after the rows
        // already added, so the projects keep their order.
        m_projectsLayout->insertWidget(m_projectsLayout->count() - 1, row);
        // The handler outlives this loop and `project` refers into m_projects, which the next
        // setProjects replaces, so the id is copied.
        const QString id = project.id;
        connect(box, &QCheckBox::clicked, this, [this, id](bool checked) {
            if (checked)
                m_selection.projectIDs.insert(id);
            else
                m_selection.projectIDs.remove(id);
            render();
            emit selectionChanged(m_selection);
        });
        // The map holds one box for each id, so project ids must be distinct for render() to reach
        // all the boxes.
        m_boxes.insert(id, box);
    }
    m_scroll->setFixedHeight(listHeight(m_projects.size()));
}

void ProjectAccessPicker::render() {
    const bool all = m_selection.mode == ProjectAccessMode::All;
    // The checked button of an exclusive group ignores setChecked(false). Going from all to
    // selected, this line therefore does nothing, and the next one does the switch by checking the
    // other button.
    m_all->setChecked(all);
    m_selected->setChecked(!all);
    m_allNote->setVisible(all);
    m_selectedBlock->setVisible(!all);
    m_noProjects->setVisible(m_projects.isEmpty());
    m_scroll->setVisible(!m_projects.isEmpty());
    // Boxes are set from the selection rather than trusted to hold their own state, so a change
    // made by choose() or setSelection shows here too.
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        it.value()->setChecked(m_selection.projectIDs.contains(it.key()));
    m_count->setText(QString::number(m_selection.projectIDs.size()) +
                     QStringLiteral(" selected. New projects require a separate selection."));
}

// ----- Capabilities picker ------------------------------------------------------------------------------

CapabilitiesPicker::CapabilitiesPicker(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("capabilitiesPicker"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(panelStyle(this, objectName(), 0.05));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    auto *title = ui::styledLabel(QStringLiteral("Allowed actions"), ui::TextStyle::Body, this);
    QFont medium = title->font();
    medium.setWeight(QFont::Medium);
    title->setFont(medium);
    layout->addWidget(title);
    layout->addWidget(ui::styledLabel(QStringLiteral("Applies to every project selected above."),
                                      ui::TextStyle::Caption, this, true));
    // The rows get a layout of their own so that rebuilt ones land between the caption above and
    // the notes below, whatever their number.
    m_boxesLayout = new QVBoxLayout;
    m_boxesLayout->setSpacing(14);
    layout->addLayout(m_boxesLayout);
    m_nothing =
        ui::styledLabel(QStringLiteral("This connection cannot read project data or perform actions."),
                        ui::TextStyle::Caption, this, true);
    m_nothing->setObjectName(QStringLiteral("capabilitiesNothing"));
    layout->addWidget(m_nothing);
    layout->addWidget(ui::styledLabel(
        QStringLiteral("Turning off Read project data also turns off the other actions. Turning off Work on "
                       "tasks releases this connection\u2019s active claims."),
        ui::TextStyle::Caption, this, true));
    render();
}

// The definitions are not kept: afterwards only the boxes, keyed by capability id, remain. As in
// the project list, the parent of a box is its row, and deleting that takes the description along.
void CapabilitiesPicker::setDefinitions(const QList<CapabilityDefinition> &definitions) {
    for (QCheckBox *box : std::as_const(m_boxes))
        box->parentWidget()->deleteLater();
    m_boxes.clear();
    for (const CapabilityDefinition &definition : definitions) {
        auto *row = new QWidget(this);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setAlignment(Qt::AlignTop);
        // A check box reads "&" in its text as a mnemonic, so the title goes through asWritten.
        auto *box = new QCheckBox(ui::asWritten(definition.title), row);
        box->setObjectName(QStringLiteral("capability-") + definition.id);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(box);
        auto *description = ui::styledLabel(definition.description, ui::TextStyle::Caption, row, true);
        description->setContentsMargins(22, 0, 0, 0);
        texts->addWidget(description);
        rowLayout->addLayout(texts);
        m_boxesLayout->addWidget(row);
        const QString id = definition.id;
        // The change goes through setCapability rather than straight into the set because one
        // action can depend on another, as the note under the boxes says. render() then brings the
        // other boxes in line before listeners are told.
        connect(box, &QCheckBox::clicked, this, [this, id](bool checked) {
            setCapability(m_selection, id, checked);
            render();
            emit selectionChanged(m_selection);
        });
        m_boxes.insert(id, box);
    }
    render();
}

void CapabilitiesPicker::setSelection(const CapabilitySelection &selection) {
    m_selection = selection;
    render();
}

void CapabilitiesPicker::render() {
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        it.value()->setChecked(m_selection.selected.contains(it.key()));
    // The note follows the selection and not the boxes, so a selected id without a definition
    // still hides it.
    m_nothing->setVisible(m_selection.selected.isEmpty());
}

} // namespace kelm
