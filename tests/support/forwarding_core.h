// A stand-in core as the application meets it, passed through a test's own calling layer: everything but
// call() goes to the core as it is, so a test changes only the answers it means to.
#pragma once

#include "core/core_calling.h"
#include "core/core_client.h"

#include <memory>

namespace kelm::test {

class ForwardingCore : public DesktopCoreCalling {
public:
    explicit ForwardingCore(std::shared_ptr<CoreClient> core)
        : m_core(std::move(core)) {}

    void setOnChange(Callback callback) override { m_core->setOnChange(std::move(callback)); }
    void setOnTeamChange(Callback callback) override { m_core->setOnTeamChange(std::move(callback)); }
    void setOnExit(ExitCallback callback) override { m_core->setOnExit(std::move(callback)); }
    void stop() override { m_core->stop(); }
    bool end(std::chrono::milliseconds bound) override { return m_core->end(bound); }

protected:
    std::shared_ptr<CoreClient> m_core;
};

} // namespace kelm::test
