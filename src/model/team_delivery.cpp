#include "model/team_delivery.h"

#include "model/release_build.h"

namespace kelm {

bool TeamDelivery::retryable() const {
    return status == QLatin1String("failed") || status == QLatin1String("stopped") ||
           status == QLatin1String("uncertain");
}

QString TeamDelivery::statusTitle() const {
    return capitalizedValue(status);
}

void decode(const JsonValue &value, TeamDelivery &out) {
    const JsonObject object(value);
    object.read("requestId", out.requestId);
    object.read("sourceMemberId", out.sourceMemberId);
    object.read("targetMemberId", out.targetMemberId);
    object.read("targetConversationId", out.targetConversationId);
    object.read("text", out.text);
    object.read("status", out.status);
    object.read("detail", out.detail);
    object.read("sessionUrl", out.sessionUrl);
}

void decode(const JsonValue &value, TeamDeliveries &out) {
    // Anything but an object, or an object without the list, is an empty list; a list that does not
    // decode whole fails.
    if (!value.element().is_object())
        return;
    std::optional<QList<TeamDelivery>> deliveries;
    JsonObject(value).read("deliveries", deliveries);
    out.deliveries = deliveries.value_or(QList<TeamDelivery>{});
}

} // namespace kelm
