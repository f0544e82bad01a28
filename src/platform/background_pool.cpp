#include "platform/background_pool.h"

#include <QThreadPool>

namespace kelm {

namespace {

Q_GLOBAL_STATIC(QThreadPool, pool)

} // namespace

QThreadPool &backgroundPool() {
    return *pool();
}

} // namespace kelm
