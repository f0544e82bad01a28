#pragma once

#include <QByteArray>
#include <QLocale>
#include <QtGlobal>

#include <ctime>

namespace kelm::test {

// Sets the process's time zone and default locale for one test and puts both back.
class ZoneAndLocale {
public:
    ZoneAndLocale(const char *zone, const QLocale &locale)
        : m_hadZone(qEnvironmentVariableIsSet("TZ"))
        , m_zone(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
        QLocale::setDefault(locale);
    }
    ~ZoneAndLocale() {
        if (m_hadZone)
            qputenv("TZ", m_zone);
        else
            qunsetenv("TZ");
        tzset();
        QLocale::setDefault(m_locale);
    }
    ZoneAndLocale(const ZoneAndLocale &) = delete;
    ZoneAndLocale &operator=(const ZoneAndLocale &) = delete;

private:
    bool m_hadZone;
    QByteArray m_zone;
    QLocale m_locale;
};

} // namespace kelm::test
