#include "services/update_controller.h"

#include <QUrl>

namespace kelm {

UpdateController::UpdateController(const QJsonObject &bundleInfo, QObject *parent)
    : QObject(parent)
    , m_configured(configured(bundleInfo)) {}

bool UpdateController::configured(const QJsonObject &bundleInfo) {
    if (bundleInfo.contains(QStringLiteral("KelmDevelopmentWorkspaceID")))
        return false;
    const QJsonValue feed = bundleInfo.value(QStringLiteral("KelmUpdateFeedURL"));
    const QJsonValue key = bundleInfo.value(QStringLiteral("KelmUpdatePublicKey"));
    if (!feed.isString() || !key.isString())
        return false;
    const QUrl url(feed.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    const auto decoded =
        QByteArray::fromBase64Encoding(key.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 32;
}

} // namespace kelm
