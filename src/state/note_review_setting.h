// Whether a dictated note opens for review before it is saved, as one observed value: every place that
// offers the choice shows the same, and a change made in one reaches the others and the user defaults.
#pragma once

#include <QObject>

namespace kelm {

class Defaults;

class NoteReviewSetting final : public QObject {
    Q_OBJECT
public:
    // Reads the stored preference once; later changes go through setEnabled().
    explicit NoteReviewSetting(Defaults &defaults, QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    // Stores the choice and tells the observers; nothing when it is already so.
    void setEnabled(bool on);

signals:
    void enabledChanged(bool on);

private:
    Defaults *m_defaults;
    bool m_enabled;
};

} // namespace kelm
