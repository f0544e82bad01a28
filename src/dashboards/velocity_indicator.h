// The toolbar's velocity figure ("3 completed today · 5-day avg 2.0"); a click opens the details in a
// popup that closes on a click elsewhere, and a click on the figure while it is open closes it.
#pragma once

#include "model/velocity.h"

#include <QPointer>
#include <QString>
#include <QToolButton>

#include <optional>

class QFrame;

namespace kelm {

class Defaults;
class VelocityDetails;

class VelocityIndicator : public QToolButton {
    Q_OBJECT
public:
    static constexpr const char *scopeKey = "velocity.scope";

    explicit VelocityIndicator(Defaults &defaults, QWidget *parent = nullptr);
    ~VelocityIndicator() override;

    void setFigures(const VelocitySnapshot &snapshot, const std::optional<QString> &projectID);
    // The stored scope: "project" unless the owner chose otherwise.
    QString scope() const;
    void setScope(const QString &scope);

    bool popupShown() const;
    QFrame *popup() const { return m_popup; }
    VelocityDetails *details() const { return m_details; }
    // What a click does: closes the open popup, or opens it.
    void toggle();
    void closePopup();

private:
    void refreshTitle();

    Defaults &m_defaults;
    std::optional<VelocitySnapshot> m_snapshot;
    std::optional<QString> m_projectID;
    QPointer<QFrame> m_popup;
    VelocityDetails *m_details = nullptr;
};

} // namespace kelm
