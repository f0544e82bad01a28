// How the feedback form reaches the maker's feedback service; tests pass a double.
#pragma once

#include "services/feedback/feedback_submission.h"

#include <qcoro/qcorotask.h>

namespace kelm {

class FeedbackSubmitting {
public:
    virtual ~FeedbackSubmitting() = default;
    // A normal return means that the service confirmed this submission; failures throw FeedbackError.
    virtual QCoro::Task<void> submit(FeedbackSubmission submission) = 0;
};

} // namespace kelm
