/*
 * Builds a narrow column whose single row both writes and mirrors the app model's navigation.
 * Choosing the row only stores its tag in the model; the highlight then follows from the model's
 * change signal, so it also stays right when navigation changes elsewhere.
 */
#include "projects/organization_sidebar.h"

#include "state/app_model.h"
#include "ui/sidebar_row.h"
#include "ui/ui_style.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kelm {

OrganizationSidebar::OrganizationSidebar(AppModel &model, TeamModel &team, QWidget *parent)
    : QWidget(parent) {
    Q_UNUSED(team);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);

    auto *insights = new QLabel(QStringLiteral("Insights"), this);
    insights->setFont(ui::font(ui::TextStyle::Caption, insights->font()));
    ui::makeSecondary(insights);
    layout->addWidget(insights);
    const QString usageTag = QStringLiteral("orgUsage:all");
    auto *usage =
        new SidebarRow(QStringLiteral("chart.bar.xaxis"), QStringLiteral("Usage & delivery"), usageTag, this);
    usage->setObjectName(QStringLiteral("organizationUsage"));
    layout->addWidget(usage);
    // The lambdas below run long after this constructor, and the model is only borrowed, so they
    // hold a pointer that turns null when the model is destroyed.
    QPointer<AppModel> guarded(&model);
    connect(usage, &SidebarRow::chosen, this, [guarded, usageTag] {
        if (guarded)
            guarded->setNavigation(usageTag);
    });
    const auto select = [guarded, usage, usageTag] {
        if (guarded)
            usage->setSelected(guarded->navigation() == usageTag);
    };
    // The row is the context object, so the connection ends with it and the lambda's raw pointer
    // is not used afterwards.
    connect(&model, &AppModel::navigationChanged, usage, select);
    // The signal reports later changes only, so the first highlight is set by hand.
    select();

    auto *note =
        new QLabel(QStringLiteral("The other organization views are not yet built. Choose a project above to "
                                  "go back."),
                   this);
    note->setWordWrap(true);
    note->setFont(ui::font(ui::TextStyle::Caption, note->font()));
    ui::makeSecondary(note);
    layout->addSpacing(8);
    layout->addWidget(note);
}

} // namespace kelm
