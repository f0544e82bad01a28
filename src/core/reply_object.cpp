#include "core/reply_object.h"

#include "core/core_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace kelm {

QJsonObject readReplyObject(const QByteArray &reply) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    if (error.error == QJsonParseError::NoError)
        return document.isObject() ? document.object() : QJsonObject();
    // Qt's reader takes only an object or an array at the top; a lone scalar is JSON all the same. As the
    // one element of an array it parses, while empty bytes or "1, 2" do not make exactly one element.
    QJsonParseError wrapped;
    const QJsonDocument array = QJsonDocument::fromJson("[" + reply + "]", &wrapped);
    if (wrapped.error == QJsonParseError::NoError && array.array().size() == 1)
        return QJsonObject();
    throw CoreError(QStringLiteral("The core's reply could not be read: %1.").arg(error.errorString()));
}

} // namespace kelm
