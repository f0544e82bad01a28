/*
 * Pairs reported step values with the fields that asked for them, and turns a value into display
 * text.
 */
#include "model/task_output.h"

namespace kelm {

QList<TaskOutput> TaskOutput::make(const QList<RunStep> &steps) {
    QList<TaskOutput> outputs;
    for (const RunStep &step : steps) {
        for (const WorkflowField &field : step.fields) {
            // Looking up by field gives the outputs in field order, not in the map's key order.
            const auto value = step.outputs.constFind(field.id);
            if (value != step.outputs.cend())
                outputs.append(TaskOutput{field, *value, step.title});
        }
    }
    return outputs;
}

QString outputDisplayText(const OutputValue &value) {
    if (value.isCheckbox())
        return value.checkboxValue() ? QStringLiteral("Yes") : QStringLiteral("No");
    return value.textValue();
}

} // namespace kelm
