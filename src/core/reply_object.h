// The reply object of a call read by hand in views, sheets and the models behind them.
#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace kelm {

// The reply's top level as an object: any JSON value that is not an object (an array, a string, a number,
// true, false or null) reads as an empty object. Throws CoreError with the parser's message when the bytes
// are not JSON at all.
QJsonObject readReplyObject(const QByteArray &reply);

} // namespace kelm
