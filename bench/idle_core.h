// A core that answers nothing, for benchmarks that drive AppModel without a child process.
#pragma once

#include "core/core_calling.h"
#include "core/core_error.h"

namespace kelm::bench {

class IdleCore : public DesktopCoreCalling {
public:
    QCoro::Task<QByteArray> call(QString, QJsonObject) override {
        throw CoreError(QStringLiteral("The local core is unavailable."));
        co_return {};
    }
    void setOnChange(Callback) override {}
    void setOnTeamChange(Callback) override {}
    void setOnExit(ExitCallback) override {}
    void stop() override {}
};

} // namespace kelm::bench
