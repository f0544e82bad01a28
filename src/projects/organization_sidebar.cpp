#include "projects/organization_sidebar.h"

#include "ui/ui_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelm {

OrganizationSidebar::OrganizationSidebar(AppModel &model, TeamModel &team, QWidget *parent)
    : QWidget(parent) {
    Q_UNUSED(model);
    Q_UNUSED(team);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    auto *note =
        new QLabel(QStringLiteral("The organization views are not yet built. Choose a project above to "
                                  "go back."),
                   this);
    note->setWordWrap(true);
    note->setFont(ui::font(ui::TextStyle::Caption, note->font()));
    ui::makeSecondary(note);
    layout->addWidget(note);
}

} // namespace kelm
