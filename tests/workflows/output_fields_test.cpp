// Output fields of a step: typed choices, type changes, the preset menu and the limit on adding.
#include "workflow_fixture.h"
#include "workflows/output_fields.h"

#include <gtest/gtest.h>

using namespace kelm;

namespace {

// The text is cut at every comma and empty pieces are kept, so "A," gives two choices. Empty text
// gives one empty choice, not an empty list.
TEST(OutputChoices, ParseTypedTextAsTheFieldStoresIt) {
    const struct {
        QString typed;
        QStringList options;
    } cases[] = {
        {"Passed, Failed, Not run", {"Passed", "Failed", "Not run"}},
        // Spaces inside a choice stay; only spaces and tabs around it go.
        {"Not ", {"Not"}},
        {"Not r", {"Not r"}},
        {"One,\t two \t,,Four", {"One", "two", "", "Four"}},
        {"", {""}},
        {"A,", {"A", ""}},
        // Line breaks are not trimmed.
        {"A\n, B", {"A\n", "B"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseChoices(c.typed), c.options) << c.typed.toStdString();
    // An empty choice keeps its place between the commas, so parsing this text gives the same four
    // choices again.
    EXPECT_EQ(joinChoices({"One", "two", "", "Four"}), "One, two, , Four");
}

TEST(OutputTypes, ChangingTheTypeReplacesTheChoices) {
    WorkflowField field{"f", "Result", "select", true, {"Yes", "No"}};
    setOutputType(field, "select");
    EXPECT_EQ(field.options, QStringList({"Yes", "No"})) << "the same type changes nothing";
    // Text has no choices, so Yes and No are dropped for good: going back to a selection brings
    // the standard three. The required flag outlasts both changes.
    setOutputType(field, "text");
    EXPECT_TRUE(field.options.isEmpty());
    setOutputType(field, "select");
    EXPECT_EQ(field.options, QStringList({"Passed", "Failed", "Not run"}));
    EXPECT_TRUE(field.required);

    EXPECT_EQ(requiredToggleTitle("checkbox"), "Must be checked to complete the step");
    EXPECT_EQ(requiredToggleTitle("link"), "Required to complete the step");
    QStringList titles;
    for (const OutputType &type : outputTypes())
        titles.append(type.type + "=" + type.title);
    EXPECT_EQ(titles, QStringList({"link=Link", "text=Text", "select=Selection", "checkbox=Checkbox"}));
}

// The menu title and the label of the new field can differ: "Short text" adds "Result", and
// "Deployment or release" adds "Release or deployment".
TEST(OutputPresets, AddFieldsWithTheirLabelsTypesAndChoices) {
    QStringList menu;
    StepDraft step;
    for (const OutputPreset &preset : outputPresets()) {
        // The bar stands for a divider, expected only before "Pull request", the fifth entry.
        menu.append((preset.dividerBefore ? "| " : "") + preset.menuTitle);
        addOutput(step, preset.label, preset.type, preset.options);
    }
    EXPECT_EQ(menu, QStringList({"Link", "Short text", "Selection", "Checkbox", "| Pull request", "Preview",
                                 "Deployment or release", "Test result"}));
    QStringList fields;
    for (const WorkflowField &field : step.fields)
        fields.append(field.label + ":" + field.type + ":" + field.options.join("|") +
                      (field.required ? ":required" : ""));
    // No entry ends in ":required", so a field added from a preset starts as optional.
    EXPECT_EQ(fields,
              QStringList({"Link:link:", "Result:text:", "Result:select:Passed|Failed|Not run",
                           "Verified:checkbox:", "Pull request:link:", "Preview:link:",
                           "Release or deployment:link:", "Test result:select:Passed|Failed|Not run"}));
    // Ids must be lower case and distinct even where labels repeat, as "Result" does, because
    // fields are removed by id.
    QSet<QString> ids;
    for (const WorkflowField &field : step.fields) {
        EXPECT_EQ(field.id, field.id.toLower());
        ids.insert(field.id);
    }
    EXPECT_EQ(ids.size(), step.fields.size());
}

TEST(OutputLimit, AddingStopsAtTwelveFields) {
    StepDraft step;
    // Eleven fields leave room for one more. The twelfth closes the limit, and removing any field
    // opens it again.
    for (int i = 0; i < 11; ++i)
        addOutput(step, "L", "text", {});
    EXPECT_TRUE(canAddOutput(step));
    addOutput(step, "L", "text", {});
    EXPECT_FALSE(canAddOutput(step));
    removeOutput(step, step.fields.first().id);
    EXPECT_TRUE(canAddOutput(step));
}

// Removal goes by id alone, so both "same" fields go although their labels and types differ.
TEST(OutputRemoval, RemovesEveryFieldWithThatId) {
    StepDraft step;
    step.fields = {{"same", "A", "text", false, {}},
                   {"other", "B", "text", false, {}},
                   {"same", "C", "link", false, {}}};
    removeOutput(step, "same");
    ASSERT_EQ(step.fields.size(), 1);
    EXPECT_EQ(step.fields.first().label, "B");
}

} // namespace
