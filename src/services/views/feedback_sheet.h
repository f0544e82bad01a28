// The feedback form. Not built yet: a placeholder sheet that says so.
#pragma once

#include "ui/placeholder_sheet.h"

namespace kelm {

class FeedbackModel;

class FeedbackSheet : public PlaceholderSheet {
    Q_OBJECT
public:
    FeedbackSheet(FeedbackModel &model, QWidget *parent = nullptr);
};

} // namespace kelm
