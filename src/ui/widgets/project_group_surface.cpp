/*
 * Keeps the collapsed flag of one group of projects in the user defaults and draws the group's
 * header row. The flag is not cached: collapsed() reads it from the defaults at every call, and
 * toggle() writes back the opposite. Sizing and painting are static and take the state as
 * arguments, so a header can be drawn without an instance, in a rectangle as tall as
 * headerHeight() gives for the same font.
 */
#include "ui/widgets/project_group_surface.h"

#include "model/count_text.h"
#include "platform/defaults.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/work_symbols.h"

#include <QFontMetrics>
#include <QPainter>

namespace kelm {

namespace {

constexpr int kPaddingH = 20;
constexpr int kPaddingV = 12;
constexpr int kChevron = 12;
constexpr int kSpacing = 8;

} // namespace

// Only the address of `defaults` is kept, so it must outlive this object.
ProjectGroupSurface::ProjectGroupSurface(ProjectBucket bucket, QString surface, Defaults &defaults)
    : m_bucket(std::move(bucket))
    , m_surface(std::move(surface))
    , m_defaults(&defaults) {}

QString ProjectGroupSurface::collapsedKey(const QString &surface, const QString &bucketID) {
    return QStringLiteral("projectGroup.") + surface + u'.' + bucketID + QStringLiteral(".collapsed");
}

bool ProjectGroupSurface::collapsed() const {
    return m_defaults->boolean(collapsedKey(m_surface, m_bucket.id)).value_or(false);
}

// An absent flag reads as false, so the first toggle of a group stores true.
void ProjectGroupSurface::toggle() {
    m_defaults->setValue(collapsedKey(m_surface, m_bucket.id), !collapsed());
}

QString ProjectGroupSurface::countText(qsizetype projects) {
    return kelm::countText(projects, QStringLiteral("project"), QStringLiteral("projects"));
}

QString ProjectGroupSurface::accessibilityLabel(const QString &name, bool collapsed) {
    return name + QStringLiteral(", ") + (collapsed ? QStringLiteral("expand") : QStringLiteral("collapse"));
}

// Text height, padding above and below, and one pixel row for the divider: a font 20 pixels high
// gives 20 + 24 + 1 = 45.
int ProjectGroupSurface::headerHeight(const QFont &font) {
    return QFontMetrics(ui::font(ui::TextStyle::Headline, font)).height() + 2 * kPaddingV + 1;
}

void ProjectGroupSurface::paintHeader(QPainter *painter, const QRect &rect, const QPalette &palette,
                                      const QFont &font, const QString &name, const QString &countText,
                                      bool collapsed, bool hovered) {
    painter->save();
    QColor text = palette.color(QPalette::WindowText);
    if (hovered) {
        QColor hover = text;
        hover.setAlphaF(0.045f);
        painter->fillRect(rect.adjusted(0, 0, 0, -1), hover);
    }
    const QRect content = rect.adjusted(kPaddingH, 0, -kPaddingH, -1);
    QColor secondary = text;
    secondary.setAlphaF(0.62f);
    const QRect chevron(content.left(), content.center().y() - kChevron / 2, kChevron, kChevron);
    WorkSymbols::paint(painter, chevron,
                       collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"),
                       secondary);
    const QFont headline = ui::font(ui::TextStyle::Headline, font);
    const QFontMetrics headlineMetrics(headline);
    int x = chevron.right() + 1 + kSpacing;
    // Eighty pixels are held back for the gap and the count. In a header 300 wide at left 0, x is
    // 40 and content.right() is 279, so the name is cut to 159 and the count starts no later than
    // 207.
    const QString elided = ui::ElidedLabel::elided(name, headlineMetrics, qMax(0, content.right() - x - 80));
    painter->setFont(headline);
    painter->setPen(text);
    painter->drawText(QRect(x, content.top(), content.right() - x, content.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, elided);
    x += headlineMetrics.horizontalAdvance(elided) + kSpacing;
    painter->setFont(ui::font(ui::TextStyle::Caption, font));
    painter->setPen(secondary);
    painter->drawText(QRect(x, content.top(), qMax(0, content.right() - x), content.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, countText);
    QColor divider = text;
    divider.setAlphaF(0.12f);
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), divider);
    painter->restore();
}

} // namespace kelm
