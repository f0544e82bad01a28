// Precompiled for every target: the heavy, stable headers only.
#pragma once

#include <QtCore>
#include <QtGui>
#include <QtWidgets>

#include <qcoro/qcorotask.h>

#include <simdjson.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
