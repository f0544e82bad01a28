/*
 * Builds the text the dictation page is loaded from and reads the bundled script that goes into
 * it. Text meant for a script run in the page goes through scriptStringLiteral(), which escapes
 * one UTF-16 unit at a time.
 */
#include "dictation/dictation_page_document.h"

#include "platform/bundle_paths.h"

#include <QFile>
#include <QStringDecoder>

namespace kelm {

QUrl dictationPageOrigin() {
    return QUrl(QStringLiteral("https://") + QLatin1String(dictationPageHost) + QLatin1Char('/'));
}

QString dictationPageDocument(const QString &script) {
    QString page;
    page.reserve(script.size() + 400);
    page += QStringLiteral(
        "<!doctype html><html><head><meta name=\"viewport\" content=\"width=device-width\">\n");
    // The policy must stand before the script, since a policy in a meta element governs only what
    // follows it. Inline scripts are allowed because the page's own script is one.
    page += QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                           "script-src 'unsafe-inline' blob:; connect-src 'none'; base-uri 'none'; "
                           "form-action 'none'\">\n");
    page += QStringLiteral("</head><body><script>");
    // Inserted unescaped, so the script itself must not contain a closing script tag.
    page += script;
    page += QStringLiteral("</script></body></html>");
    return page;
}

QString scriptStringLiteral(const QString &text) {
    QString literal;
    literal.reserve(text.size() + 16);
    literal += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            literal += QStringLiteral("\\\"");
            break;
        case u'\\':
            literal += QStringLiteral("\\\\");
            break;
        case u'\n':
            literal += QStringLiteral("\\n");
            break;
        case u'\r':
            literal += QStringLiteral("\\r");
            break;
        case u'\t':
            literal += QStringLiteral("\\t");
            break;
        default:
            // Controls, "<" (so "</script>" never appears) and the two separators some parsers end a line at.
            if (u < 0x20 || u == u'<' || u == u'>' || u == 0x2028 || u == 0x2029 || u == 0x7f)
                literal += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
            else
                literal += c;
        }
    }
    literal += QLatin1Char('"');
    return literal;
}

std::optional<QString> bundledDictationScript() {
    const QString path = BundlePaths::current().resourceFile(QString(), QStringLiteral("dictation.js"));
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(file.readAll());
    // Known only after decoding; a damaged script counts as missing rather than running with
    // replacement characters.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace kelm
