/*
 * Drives one pairing from a name and a program path to a saved connection, and redraws itself from
 * the state of the pairing model. The constructor builds all the widgets once; afterwards the
 * model's changed signal and edits to the name lead to update(), which decides what is visible,
 * busy and enabled from the model's phase. start() hands the inputs to the model, asking for the
 * program first if none is known. reject(), closeEvent() and the destructor end a pairing, except
 * that the first two refuse while the phase is "saving".
 */
#include "integrations/access_pairing_sheet.h"

#include "integrations/access_app_selection.h"
#include "integrations/model/access_application.h"
#include "integrations/model/access_pairing_model.h"
#include "platform/icons.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/fit_height.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"
#include "ui/theme/kelm_theme.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

// The fallback model is a child of the sheet and goes with it. A model passed in keeps its own
// parent, yet the sheet still cancels it on closing, so it has to stay alive until the sheet's
// destructor has run.
AccessPairingSheet::AccessPairingSheet(CoreCalling &client, std::function<void()> saved,
                                       AccessPairingModel *pairing, QWidget *parent)
    : QDialog(parent)
    , m_client(&client)
    , m_saved(std::move(saved))
    , m_pairing(pairing ? pairing : new AccessPairingModel({}, nullptr, {}, this)) {
    setObjectName(QStringLiteral("accessPairingSheet"));
    setWindowTitle(QStringLiteral("Pair with Corvanta Access"));
    SheetDrafts::declare(*this, DraftTarget::fresh(QStringLiteral("access pairing"), QString()));
    setFixedWidth(570);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    layout->addWidget(
        ui::styledLabel(QStringLiteral("Pair with Corvanta Access"), ui::TextStyle::Title2, this));

    // The result block is built up front and hidden by update() until the phase is "ready" or
    // "saved", so the sheet needs no second page.
    m_result = new QWidget(this);
    auto *result = new QVBoxLayout(m_result);
    result->setContentsMargins(0, 0, 0, 0);
    auto *titleRow = new QHBoxLayout;
    auto *check = new QLabel(m_result);
    check->setPixmap(Icons::icon(QStringLiteral("checkmark.circle")).pixmap(18, 18));
    titleRow->addWidget(check);
    m_resultTitle = ui::announcedStyledLabel(QString(), ui::TextStyle::Headline, m_result);
    titleRow->addWidget(m_resultTitle, 1);
    result->addLayout(titleRow);
    result->addWidget(ui::plainLabel(
        QStringLiteral(
            "Assign this connection to the members who should use it in Integrations. You can change "
            "its sources and permissions later in Access \u2192 Agents & apps."),
        m_result));
    layout->addWidget(m_result);

    m_intro = ui::styledLabel(
        QStringLiteral(
            "Access will ask you to choose one saved connection, folder, or sample and create a new "
            "read-only Kelm profile. You can customize its permissions later in Access \u2192 Agents "
            "& apps."),
        ui::TextStyle::Body, this, true);
    layout->addWidget(m_intro);
    m_name = new QLineEdit(QStringLiteral("Corvanta Access"));
    m_name->setObjectName(QStringLiteral("pairingName"));
    m_name->setAccessibleName(QStringLiteral("Connection name"));
    m_nameRow = new QWidget(this);
    auto *form = new QFormLayout(m_nameRow);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("Connection name"), m_name);
    layout->addWidget(m_nameRow);
    m_app = new AccessAppSelection(this);
    // An empty path is accepted here: the row then says that nothing was found, and start() opens
    // the file dialog instead of pairing.
    m_app->setPath(accessInstalledPath());
    layout->addWidget(m_app);

    m_verificationBox = new QWidget(this);
    m_verificationBox->setObjectName(QStringLiteral("pairingVerification"));
    m_verificationBox->setAttribute(Qt::WA_StyledBackground);
    QColor tint = KelmTheme::accent(palette());
    tint.setAlphaF(0.08);
    // The colour is written with its alpha first, because a plain #rrggbb name would drop the 0.08
    // and paint a solid accent box: 0.08 of 255 is about 20, which gives #14rrggbb. The object
    // name in the selector keeps the rule off the labels inside.
    m_verificationBox->setStyleSheet(
        QStringLiteral("#pairingVerification { background: %1; border-radius: 10px; }")
            .arg(tint.name(QColor::HexArgb)));
    auto *box = new QVBoxLayout(m_verificationBox);
    box->setSpacing(8);
    box->addWidget(ui::plainLabel(QStringLiteral("Compare this text with Access before allowing pairing:"),
                                  m_verificationBox));
    m_verification = ui::plainLabel(QString(), m_verificationBox, true);
    QFont mono = ui::font(ui::TextStyle::Title1);
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    m_verification->setFont(mono);
    box->addWidget(m_verification);
    box->addWidget(ui::styledLabel(
        QStringLiteral(
            "Only allow a request you started here. If you decline in Access, cancel here too. If you "
            "cancel after allowing, remove the unused Kelm profile in Access."),
        ui::TextStyle::Caption, m_verificationBox, true));
    layout->addWidget(m_verificationBox);

    m_progressRow = new QWidget(this);
    auto *progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QProgressBar(m_progressRow);
    // Equal minimum and maximum make Qt show a moving busy bar, as the pairing has no measurable
    // progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(60);
    progress->addWidget(bar);
    m_progressText = ui::plainLabel(QString(), m_progressRow);
    progress->addWidget(m_progressText, 1);
    layout->addWidget(m_progressRow);

    m_profile = ui::styledLabel(QString(), ui::TextStyle::Caption, this, false, true);
    layout->addWidget(m_profile);
    m_error = new InlineError(this);
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_start = new QPushButton(this);
    m_start->setObjectName(QStringLiteral("pairingStart"));
    buttons->addWidget(m_start);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &AccessPairingSheet::reject);
    connect(m_start, &QPushButton::clicked, this, &AccessPairingSheet::start);
    connect(m_name, &QLineEdit::textChanged, this, &AccessPairingSheet::update);
    connect(m_pairing, &AccessPairingModel::changed, this, &AccessPairingSheet::update);
    ui::bindReturn(*this, *m_name, *m_start);
    // Sets the first visibility and the texts of widgets made blank above, such as the start
    // button. It needs all of them to exist, so it stays last.
    update();
}

// Child objects are deleted only after this body, so the sheet's own model is still there to
// cancel.
AccessPairingSheet::~AccessPairingSheet() {
    m_pairing->cancel();
}

// Derives the whole display from the model, so it can run at any time and in any phase. The name
// hides QWidget::update(), which means a plain update() in this class refreshes the contents
// rather than scheduling a repaint.
void AccessPairingSheet::update() {
    const QString phase = m_pairing->phase();
    const bool busy = m_pairing->busy();
    const bool done = phase == QStringLiteral("ready") || phase == QStringLiteral("saved");
    m_result->setVisible(done);
    // Any phase but "ready" gets the second title; that does no harm before the end, because the
    // row is hidden until then.
    m_resultTitle->setText(phase == QStringLiteral("ready") ? QStringLiteral("Connected to Access")
                                                            : QStringLiteral("Connection saved"));
    m_intro->setVisible(!done);
    m_nameRow->setVisible(!done);
    m_app->setVisible(!done);
    m_verification->setText(m_pairing->verification());
    m_verificationBox->setVisible(!done && !m_pairing->verification().isEmpty());
    m_progressRow->setVisible(!done && busy);
    // The text is set before the setBusy() calls below, which pass it on as the reason for
    // waiting. The last branch also covers phases that are not busy, where the row is hidden.
    if (phase == QStringLiteral("starting"))
        m_progressText->setText(QStringLiteral("Checking Access\u2026"));
    else if (phase == QStringLiteral("waiting"))
        m_progressText->setText(QStringLiteral("Waiting for approval in Access\u2026"));
    else
        m_progressText->setText(QStringLiteral("Saving and checking connection\u2026"));
    // The name and the application wait for the pairing with the keyboard where it is; Cancel stops it.
    for (QWidget *waiting : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_app)})
        ui::setBusy(*waiting, busy, m_progressText->text());
    m_profile->setVisible(!m_pairing->profileId().isEmpty());
    m_profile->setText(QStringLiteral("Access profile: ") + m_pairing->profileId());
    m_error->setText(m_pairing->error());
    m_cancel->setText(done ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    // The connection being saved cannot be cancelled: Cancel waits for it with the keyboard on it.
    ui::setBusy(*m_cancel, phase == QStringLiteral("saving"), m_progressText->text());
    // Gone while a pairing runs and after it is done, but back after a failure, when its text
    // offers a new pairing.
    m_start->setVisible(!busy && !done);
    m_start->setText(phase == QStringLiteral("failed") ? QStringLiteral("Start new pairing")
                                                       : QStringLiteral("Open Access and pair"));
    // A name of blanks counts as empty: "   " trims to nothing and leaves the button disabled,
    // matching the test in start().
    m_start->setEnabled(!m_name->text().trimmed().isEmpty());
    // Not a fixed-size layout: that takes the width its wrapped texts hint at, far less than the sheet's.
    ui::fitHeightToWidth(*this);
}

void AccessPairingSheet::start() {
    if (m_name->text().trimmed().isEmpty() || m_pairing->busy())
        return;
    // Access was not found on this computer: the owner chooses it first, and the pairing goes on with it.
    if (m_app->path().isEmpty()) {
        const QPointer<AccessPairingSheet> self(this);
        // The callback comes back to start() with a path in place, so the second pass goes on to
        // the model. A cancelled dialog does not run it, and the sheet stays as it was.
        m_app->choose([self] {
            if (self && !self->m_app->path().isEmpty())
                self->start();
        });
        return;
    }
    // The name goes on as typed; trimming served only to test for blanks.
    m_pairing->start(*m_client, m_app->path(), m_name->text(), m_saved);
}

void AccessPairingSheet::reject() {
    // update() marks Cancel busy during "saving"; the phase is tested as well, so that the refusal
    // does not rest on the button's state alone.
    if (ui::refuseWhileBusy(*m_cancel) || m_pairing->phase() == QStringLiteral("saving"))
        return;
    m_pairing->cancel();
    QDialog::reject();
}

void AccessPairingSheet::closeEvent(QCloseEvent *event) {
    // A spontaneous event comes from the window system, such as the title bar. A close() from code
    // passes on to QDialog::closeEvent(), which calls reject() on a visible dialog and so meets
    // the same refusal while saving.
    if (m_pairing->phase() == QStringLiteral("saving") && event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kelm
