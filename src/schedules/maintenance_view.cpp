#include "schedules/maintenance_view.h"

#include "platform/icons.h"
#include "schedules/maintenance_list_model.h"
#include "schedules/maintenance_run_controls.h"
#include "schedules/occurrence_detail.h"
#include "schedules/schedule_editor.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "ui/empty_state.h"
#include "ui/kelm_theme.h"
#include "ui/ui_style.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Paints a row from its record: nothing is laid out per row beyond what is visible.
class MaintenanceRowDelegate : public QStyledItemDelegate {
public:
    MaintenanceRowDelegate(MaintenanceListModel *model, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const MaintenanceRow &row = m_model->row(index.row());
        const QFontMetrics body(option.font);
        const QFontMetrics caption(ui::font(ui::TextStyle::Caption, option.font));
        if (row.kind == MaintenanceRow::Kind::Section)
            return {200, body.height() + 18};
        int lines = body.height() + 5 + caption.height();
        if (!row.runWith.isEmpty())
            lines += 5 + caption.height();
        return {200, lines + 20};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const MaintenanceRow &row = m_model->row(index.row());
        const QWidget *widget = option.widget;
        painter->save();
        const QRect r = option.rect.adjusted(24, 0, -24, 0);
        const QColor secondary = ui::secondaryTextColor(widget);
        const QColor text = option.palette.color(QPalette::Text);
        if (row.kind == MaintenanceRow::Kind::Section) {
            painter->setFont(ui::font(ui::TextStyle::Headline, option.font));
            painter->setPen(secondary);
            painter->drawText(r.adjusted(0, 0, 0, -4), Qt::AlignLeft | Qt::AlignBottom, row.title);
            painter->restore();
            return;
        }
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.color(QPalette::Highlight).lighter(180));
        else if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, option.palette.color(QPalette::AlternateBase));
        int left = r.left();
        const int right0 = r.right();
        int right = right0;
        const QFont caption = ui::font(ui::TextStyle::Caption, option.font);
        if (row.kind == MaintenanceRow::Kind::Schedule) {
            const QIcon icon =
                Icons::tinted(row.intake ? QStringLiteral("tray.and.arrow.down")
                                         : QStringLiteral("arrow.trianglehead.2.clockwise.rotate.90"),
                              KelmTheme::accent(option.palette));
            icon.paint(painter, QRect(left, r.center().y() - 9, 18, 18));
            left += 30;
            const QIcon chevron = Icons::icon(QStringLiteral("chevron.right"));
            chevron.paint(painter, QRect(right - 12, r.center().y() - 6, 12, 12));
            right -= 22;
            if (row.intake) {
                painter->setFont(caption);
                painter->setPen(QColor(0xAF, 0x52, 0xDE));
                const int width = QFontMetrics(caption).horizontalAdvance(QStringLiteral("Intake"));
                painter->drawText(QRect(right - width, r.top(), width, r.height()), Qt::AlignVCenter,
                                  QStringLiteral("Intake"));
                right -= width + 10;
            }
            // The status capsule.
            QFont badgeFont = caption;
            badgeFont.setWeight(QFont::Medium);
            const QString badge = row.enabled ? QStringLiteral("Enabled") : QStringLiteral("Paused");
            const QFontMetrics badgeMetrics(badgeFont);
            const QRect capsule(right - badgeMetrics.horizontalAdvance(badge) - 16,
                                r.center().y() - badgeMetrics.height() / 2 - 4,
                                badgeMetrics.horizontalAdvance(badge) + 16, badgeMetrics.height() + 8);
            QColor fill = row.enabled ? QColor(0x34, 0xC7, 0x59) : QColor(0xFF, 0xCC, 0x00);
            fill.setAlphaF(0.18f);
            QPainterPath path;
            path.addRoundedRect(capsule, capsule.height() / 2.0, capsule.height() / 2.0);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(path, fill);
            painter->setFont(badgeFont);
            painter->setPen(row.enabled ? QColor(0x24, 0x8A, 0x3D) : text);
            painter->drawText(capsule, Qt::AlignCenter, badge);
            right = capsule.left() - 10;
        } else if (!row.trailing.isEmpty()) {
            const QFont trailingFont =
                ui::font(row.kind == MaintenanceRow::Kind::Occurrence ? ui::TextStyle::Callout
                                                                      : ui::TextStyle::Caption,
                         option.font);
            painter->setFont(trailingFont);
            painter->setPen(secondary);
            const int width = QFontMetrics(trailingFont).horizontalAdvance(row.trailing);
            painter->drawText(QRect(right - width, r.top(), width, r.height()), Qt::AlignVCenter,
                              row.trailing);
            right -= width + 12;
        }
        QFont titleFont = option.font;
        titleFont.setWeight(QFont::Medium);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics captionMetrics(caption);
        int y = r.top() + 10;
        painter->setFont(titleFont);
        painter->setPen(text);
        const int width = std::max(right - left, 0);
        painter->drawText(QRect(left, y, width, titleMetrics.height()), Qt::AlignLeft,
                          titleMetrics.elidedText(row.title, Qt::ElideRight, width));
        y += titleMetrics.height() + 5;
        painter->setFont(caption);
        painter->setPen(secondary);
        painter->drawText(QRect(left, y, width, captionMetrics.height()), Qt::AlignLeft,
                          captionMetrics.elidedText(row.detail, Qt::ElideRight, width));
        if (!row.runWith.isEmpty()) {
            y += captionMetrics.height() + 5;
            painter->drawText(QRect(left, y, width, captionMetrics.height()), Qt::AlignLeft,
                              captionMetrics.elidedText(row.runWith, Qt::ElideRight, width));
        }
        painter->restore();
    }

private:
    MaintenanceListModel *m_model;
};

QWidget *maintenanceViewSchedulesButton(MaintenanceView *view) {
    auto *button = new QPushButton(QStringLiteral("View schedules"));
    button->setFlat(true);
    QObject::connect(button, &QPushButton::clicked, view,
                     [view] { view->setMode(MaintenanceMode::Schedules); });
    return button;
}

} // namespace

MaintenanceView::MaintenanceView(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_list(new MaintenanceListModel(this))
    , m_runState(new MaintenanceRunState(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 24);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto *title = new QLabel(QStringLiteral("Loops"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 25.0 / 13.0);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(
        ui::styledLabel(QStringLiteral("Scheduled tasks and automations."), ui::TextStyle::Body, this, true));
    header->addLayout(titles);
    header->addStretch(1);
    auto *create =
        new QPushButton(Icons::icon(QStringLiteral("plus")), QStringLiteral("New scheduled task"), this);
    create->setDefault(false);
    create->setAutoDefault(false);
    connect(create, &QPushButton::clicked, this, &MaintenanceView::openNewSchedule);
    header->addWidget(create);
    layout->addLayout(header);

    auto *modeRow = new QHBoxLayout;
    modeRow->setContentsMargins(24, 0, 24, 18);
    auto *segments = new QWidget(this);
    segments->setAccessibleName(QStringLiteral("Loops view"));
    segments->setFixedWidth(320);
    auto *segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    m_modes = new QButtonGroup(this);
    const std::pair<const char *, MaintenanceMode> modes[] = {{"Timeline", MaintenanceMode::Ready},
                                                              {"Schedules", MaintenanceMode::Schedules},
                                                              {"History", MaintenanceMode::History}};
    for (const auto &[label, mode] : modes) {
        auto *button = new QPushButton(QString::fromLatin1(label), segments);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setChecked(mode == m_mode);
        m_modes->addButton(button, int(mode));
        segmentLayout->addWidget(button);
    }
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) { setMode(MaintenanceMode(id)); });
    modeRow->addWidget(segments);
    modeRow->addStretch(1);
    auto *calendar = new QLabel(this);
    calendar->setPixmap(Icons::icon(QStringLiteral("calendar")).pixmap(14, 14));
    modeRow->addWidget(calendar);
    modeRow->addWidget(ui::styledLabel(QStringLiteral("Monday–Friday"), ui::TextStyle::Caption, this, true));
    layout->addLayout(modeRow);
    layout->addWidget(ui::divider(this));

    m_stack = new QStackedWidget(this);
    m_view = new QListView(m_stack);
    m_view->setModel(m_list);
    m_view->setItemDelegate(new MaintenanceRowDelegate(m_list, m_view));
    m_view->setUniformItemSizes(false);
    m_view->setMouseTracking(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_view, &QListView::clicked, this,
            [this](const QModelIndex &index) { activateRow(index.row()); });
    connect(m_view, &QListView::activated, this,
            [this](const QModelIndex &index) { activateRow(index.row()); });
    m_stack->addWidget(m_view);

    auto *emptyCreate = new QPushButton(QStringLiteral("New scheduled task"));
    emptyCreate->setDefault(true);
    connect(emptyCreate, &QPushButton::clicked, this, &MaintenanceView::openNewSchedule);
    m_noSchedules = new EmptyState(
        QStringLiteral("calendar.badge.plus"), QStringLiteral("Make regular work visible"),
        QStringLiteral("Add documentation checks, dependency reviews, or collection intake tasks."),
        emptyCreate, m_stack);
    const QString awake =
        QStringLiteral("Assigned work runs automatically while Kelm is open and your computer is awake.");
    m_noHistory = new EmptyState(QStringLiteral("checkmark.circle"), QStringLiteral("No completed runs yet"),
                                 awake, maintenanceViewSchedulesButton(this), m_stack);
    m_upToDate = new EmptyState(QStringLiteral("calendar.badge.clock"), QStringLiteral("You’re up to date"),
                                awake, maintenanceViewSchedulesButton(this), m_stack);
    m_stack->addWidget(m_noSchedules);
    m_stack->addWidget(m_noHistory);
    m_stack->addWidget(m_upToDate);
    layout->addWidget(m_stack, 1);

    connect(&model, &AppModel::snapshotChanged, this, &MaintenanceView::reload);
    connect(&model.team(), &TeamModel::membersChanged, this, &MaintenanceView::reload);
    reload();
}

void MaintenanceView::setMode(MaintenanceMode mode) {
    if (QAbstractButton *button = m_modes->button(int(mode)))
        button->setChecked(true);
    if (m_mode == mode)
        return;
    m_mode = mode;
    reload();
}

void MaintenanceView::reload() {
    if (!m_model)
        return;
    const Snapshot &snapshot = m_model->snapshot();
    QList<MaintenanceRow> rows = maintenanceRows(m_mode, snapshot.schedules, snapshot.occurrences,
                                                 m_model->team().members(), currentTime());
    const bool hasOccurrences = std::any_of(rows.begin(), rows.end(), [](const MaintenanceRow &row) {
        return row.kind == MaintenanceRow::Kind::Occurrence;
    });
    const bool hasUpcoming = std::any_of(rows.begin(), rows.end(), [](const MaintenanceRow &row) {
        return row.kind == MaintenanceRow::Kind::Upcoming;
    });
    m_content = maintenanceContent(m_mode, !snapshot.schedules.isEmpty(), hasOccurrences, hasUpcoming);
    m_list->setRows(std::move(rows));
    switch (m_content) {
    case MaintenanceContent::ScheduleList:
    case MaintenanceContent::Timeline:
        m_stack->setCurrentWidget(m_view);
        break;
    case MaintenanceContent::NoSchedules:
        m_stack->setCurrentWidget(m_noSchedules);
        break;
    case MaintenanceContent::NoHistory:
        m_stack->setCurrentWidget(m_noHistory);
        break;
    case MaintenanceContent::UpToDate:
        m_stack->setCurrentWidget(m_upToDate);
        break;
    }
}

void MaintenanceView::openNewSchedule() {
    if (!m_model)
        return;
    auto *editor = new ScheduleEditor(*m_model, ScheduleRequest::make(std::nullopt), window());
    editor->open();
}

void MaintenanceView::activateRow(int row) {
    if (!m_model || row < 0 || row >= m_list->rowCount())
        return;
    const MaintenanceRow &picked = m_list->row(row);
    const Snapshot &snapshot = m_model->snapshot();
    if (picked.kind == MaintenanceRow::Kind::Occurrence) {
        for (const Occurrence &occurrence : snapshot.occurrences) {
            if (occurrence.id == picked.id) {
                auto *detail = new OccurrenceDetail(*m_model, *m_runState, occurrence, window());
                detail->open();
                return;
            }
        }
        return;
    }
    if (picked.kind == MaintenanceRow::Kind::Section)
        return;
    for (const ScheduledTask &schedule : snapshot.schedules) {
        if (schedule.id == picked.id) {
            auto *editor = new ScheduleEditor(*m_model, ScheduleRequest::make(schedule), window());
            editor->open();
            return;
        }
    }
}

} // namespace kelm
