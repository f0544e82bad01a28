#pragma once

class QThreadPool;

namespace kelm {

// The pool for the application's own work off the main thread. Never QThreadPool::globalInstance(): Qt's
// raster engine splits large fills across that pool and waits for them on the main thread, so a long job
// of ours there (decoding a snapshot, indexing its entries) held up every paint until it ended, the whole
// time on a machine of one core.
QThreadPool &backgroundPool();

} // namespace kelm
