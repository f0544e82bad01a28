// An agent connection's credential as the core lists it, for the tests of the sheets that show them.
#pragma once

#include "model/agent_connection.h"

#include <optional>

namespace kelm::test {

inline Credential credential(const QString &id, const QString &name, std::optional<QString> revokedAt = {}) {
    Credential c;
    c.id = id;
    c.name = name;
    c.createdAt = QStringLiteral("2026-12-10T09:30:00Z");
    c.updatedAt = c.createdAt;
    c.accessMode = ProjectAccessMode::All;
    c.capabilities = {QStringLiteral("project.read")};
    c.revision = 3;
    c.revokedAt = std::move(revokedAt);
    return c;
}

} // namespace kelm::test
