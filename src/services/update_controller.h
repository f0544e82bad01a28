// Software updates. Only the decision whether updates are possible is built yet.
#pragma once

#include <QJsonObject>
#include <QObject>

namespace kelm {

class UpdateController : public QObject {
    Q_OBJECT
public:
    // `bundleInfo` is the bundle's Info.json.
    explicit UpdateController(const QJsonObject &bundleInfo, QObject *parent = nullptr);

    // An https feed address, a Base64 signing key of exactly 32 bytes, and no development workspace id.
    static bool configured(const QJsonObject &bundleInfo);
    bool isConfigured() const { return m_configured; }

private:
    bool m_configured;
};

} // namespace kelm
