/*
 * Gives the placeholder sheet its title and leaves the rest to the base.
 */
#include "services/views/feedback_sheet.h"

namespace kelm {

FeedbackSheet::FeedbackSheet(FeedbackModel &model, QWidget *parent)
    : PlaceholderSheet(QStringLiteral("Send feedback"), parent) {
    Q_UNUSED(model);
}

} // namespace kelm
