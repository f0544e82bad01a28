// A settings change the core answers with nothing the sheet reads: its effect arrives with the next
// snapshot, so the snapshot is refreshed after it.
#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelm {

class AppModel;

// Sends the call, then refreshes unless it failed (then nothing changed). Nothing when it went through,
// else the text to show. The model must exist when it starts.
QCoro::Task<std::optional<QString>> callAndRefresh(QPointer<AppModel> model, QString method,
                                                   QJsonObject params);

} // namespace kelm
