// The roadmap screen's daily allowance row: how many new tasks of the collection the core may forecast to
// start each weekday, or no daily limit. The field saves once, on Return or when it loses focus, and only
// when its text differs from the saved allowance; a text that is not a whole number in range is refused
// with a message and the saved allowance comes back.
#pragma once

#include "model/project.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLineEdit;

namespace kelm {

class AppModel;

class PaceControls : public QWidget {
    Q_OBJECT
public:
    PaceControls(AppModel &model, Collection collection, QWidget *parent = nullptr);

    QLineEdit *limitField() const { return m_limit; }
    QCheckBox *noLimitBox() const { return m_noLimit; }
    bool saving() const { return m_saving; }

    // Saves the field's allowance, or reports why it cannot and shows the saved one again.
    void saveLimit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Sends "collection.update" with `values` beside the collection's id and revision; returns at once.
    void update(const QJsonObject &values);
    QCoro::Task<void> send(QJsonObject values);
    void collectionChanged();
    void setSaving(bool saving);
    void syncControls();
    QString savedText() const { return QString::number(m_collection.dailyLimit); }

    QPointer<AppModel> m_model;
    Collection m_collection;
    QLineEdit *m_limit;
    QCheckBox *m_noLimit;
    bool m_saving = false;
};

} // namespace kelm
