// What a feedback message is about. The raw values are the JSON form.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

enum class FeedbackCategory { General, Bug, Feature, Security };

namespace feedback {

// In the order the form lists them.
const QList<FeedbackCategory> &allCategories();
QString rawValue(FeedbackCategory category);
QString title(FeedbackCategory category);
// None for any other string.
std::optional<FeedbackCategory> categoryFromRaw(const QString &raw);

} // namespace feedback

} // namespace kelm
