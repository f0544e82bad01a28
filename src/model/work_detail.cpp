/*
 * Fills a work detail from the JSON members "run" and "steps".
 */
#include "model/work_detail.h"

namespace kelm {

void decode(const JsonValue &value, WorkDetail &out) {
    const JsonObject object(value);
    object.read("run", out.run);
    object.read("steps", out.steps);
}

} // namespace kelm
