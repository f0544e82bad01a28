// The velocity popover's content: today's figures, the baseline behind the average and how they are
// counted, for the scope chosen in its segmented control.
#pragma once

#include "model/velocity.h"

#include <QString>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QVBoxLayout;

namespace kelm {

class VelocityDetails : public QWidget {
    Q_OBJECT
public:
    explicit VelocityDetails(QWidget *parent = nullptr);

    void show(const VelocitySnapshot &snapshot, const std::optional<QString> &projectID,
              const QString &scope);
    QString scope() const { return m_scope; }
    // Gives the keyboard to the segment of the scope shown (the first when neither is).
    void focusScope();
    // Every text the content shows, top to bottom; for checks and the accessible description.
    QStringList texts() const;

signals:
    // The owner chose a segment: "project" or "workspace".
    void scopeChosen(const QString &scope);

private:
    void rebuild();

    VelocitySnapshot m_snapshot;
    std::optional<QString> m_projectID;
    QString m_scope;
    QButtonGroup *m_segments;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
};

} // namespace kelm
