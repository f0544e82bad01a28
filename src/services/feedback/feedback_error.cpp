/*
 * Supplies the text for each kind of feedback failure, used both for the form and, converted once
 * at construction, for what(). The texts tell the user that the message is still there, except the
 * one for invalid input, which asks for a correction.
 */
#include "services/feedback/feedback_error.h"

namespace kelm {

QString FeedbackError::descriptionOf(Kind kind) {
    switch (kind) {
    case Kind::RateLimited:
        return QString::fromUtf8("You\u2019ve sent feedback recently. Please wait a moment and try again. "
                                 "Your message is still here.");
    case Kind::Unavailable:
        return QString::fromUtf8(
            "We couldn\u2019t confirm your feedback was submitted. Your message is still "
            "here; you can try again or copy it.");
    case Kind::InvalidResponse:
        return QString::fromUtf8(
            "We couldn\u2019t confirm your feedback was submitted. Your message is still here.");
    case Kind::InvalidInput:
        return QStringLiteral("Please check the message and email address, then try again.");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace kelm
