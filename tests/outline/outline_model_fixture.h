// An AppModel over the in-memory fake core, with its own defaults file and no background refreshes.
#pragma once

#include "outline_entries.h"
#include "outline_fake_core.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace kelm::test {

class OutlineModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("defaults.json")));
        AppModelSettings settings;
        settings.defaults = defaults.get();
        settings.workspace = QStringLiteral("test");
        // Only the refreshes a test asks for, or the code under test awaits, run.
        settings.changeDebounce = std::chrono::hours(1);
        settings.workSummaryDelay = std::chrono::hours(1);
        settings.periodicRefresh = std::chrono::hours(1);
        settings.teamRefreshDelay = std::chrono::hours(1);
        model = std::make_unique<AppModel>(core, nullptr, settings);
    }

    void TearDown() override {
        core->held.clear();
        EXPECT_TRUE(settle()) << "the outline writer never stopped";
        model.reset();
        // Calls of the model just gone still end, and unwind their callers.
        EXPECT_TRUE(spinUntil([&] { return core->allAnswered(); }, std::chrono::seconds(5)))
            << "a call to the core never ended";
        EXPECT_TRUE(spinPastPosted()) << "what the ended calls handed on never ran";
    }

    // Gives the core these entries and loads them into the model.
    void load(QList<Entry> entries) {
        core->entries = std::move(entries);
        await(model->refresh());
        core->calls.clear();
    }

    // Waits for the writer to stop; true when it did.
    [[nodiscard]] bool settle() {
        return spinUntil([&] { return !model->outlineWriterRunning(); }, std::chrono::seconds(5));
    }

    // Waits until every call the core took has been answered, no refresh runs, the writer is idle, and what
    // all that handed on has run; true when it came to that. For a check that nothing followed a step.
    [[nodiscard]] bool quiesce() {
        return spinUntilQuiet(
            [&] { return core->allAnswered() && !model->refreshing() && !model->outlineWriterRunning(); },
            std::chrono::seconds(5));
    }

    // The entry as the outline shows it now.
    std::optional<Entry> shown(const QString &id) const {
        const QList<Entry> outline = model->outlineEntries();
        const Entry *entry = entryWithID(outline, id);
        return entry ? std::optional<Entry>(*entry) : std::nullopt;
    }

    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<FakeOutlineCore> core = std::make_shared<FakeOutlineCore>();
    std::unique_ptr<AppModel> model;
};

} // namespace kelm::test
