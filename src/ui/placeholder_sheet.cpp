/*
 * Stacks the not-yet-built state for a title above a Close button.
 */
#include "ui/placeholder_sheet.h"

#include "ui/empty_state.h"
#include "ui/return_key.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

PlaceholderSheet::PlaceholderSheet(const QString &title, QWidget *parent)
    : QDialog(parent) {
    ui::focusReturn(*this);
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 12, 28, 20);
    layout->addWidget(makeNotYetBuilt(title, this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so the sheet ends as Rejected, just as it does with
    // Escape.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 360);
}

} // namespace kelm
