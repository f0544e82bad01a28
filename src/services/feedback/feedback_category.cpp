/*
 * Maps feedback categories to their JSON strings and their titles, and back from the JSON string.
 * The reverse lookup walks the category list and compares each raw value, so it has no second
 * table to keep in step. A new category needs an entry in the list as well as a case in both
 * switches, or it can be written but not read back.
 */
#include "services/feedback/feedback_category.h"

namespace kelm::feedback {

const QList<FeedbackCategory> &allCategories() {
    // Built once on first use and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<FeedbackCategory> all{FeedbackCategory::General, FeedbackCategory::Bug,
                                             FeedbackCategory::Feature, FeedbackCategory::Security};
    return all;
}

QString rawValue(FeedbackCategory category) {
    switch (category) {
    case FeedbackCategory::General:
        return QStringLiteral("general");
    case FeedbackCategory::Bug:
        return QStringLiteral("bug");
    case FeedbackCategory::Feature:
        return QStringLiteral("feature");
    case FeedbackCategory::Security:
        return QStringLiteral("security");
    }
    // Reached only by a value outside the enumerators, which is then written as general.
    return QStringLiteral("general");
}

QString title(FeedbackCategory category) {
    switch (category) {
    case FeedbackCategory::General:
        return QStringLiteral("General feedback");
    case FeedbackCategory::Bug:
        return QStringLiteral("Bug report");
    case FeedbackCategory::Feature:
        return QStringLiteral("Feature request");
    case FeedbackCategory::Security:
        return QStringLiteral("Security issue");
    }
    return {};
}

// The comparison is exact: "bug" is found, "Bug" is not.
std::optional<FeedbackCategory> categoryFromRaw(const QString &raw) {
    for (FeedbackCategory category : allCategories()) {
        if (rawValue(category) == raw)
            return category;
    }
    return std::nullopt;
}

} // namespace kelm::feedback
