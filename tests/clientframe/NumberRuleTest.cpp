// A deployment setting and a table cell are texts a person writes by hand; both are read by
// the one rule of engine/core/Numbers.h, so the same text gives the same number, or the same
// refusal, in either place (a setting " 4" used to be refused where a cell " 4" read 4).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "clientframe/table/TableResourcesHandler.h"
#include "clientframe/update/UpdateOptions.h"
#include "engine/core/Log.h"
#include "engine/device/DeploymentSettings.h"

using namespace Com::Ostrel::OstrelClientFrame;

namespace {

// The settings in use while a test runs.
class WithDeployment {
public:
    WithDeployment() : previous_(engine::DeploymentSettings::hasCurrent() ? &engine::DeploymentSettings::current() : nullptr) {
        engine::DeploymentSettings::setCurrent(&settings_);
    }
    ~WithDeployment() { engine::DeploymentSettings::setCurrent(previous_); }
    engine::DeploymentSettings& settings() { return settings_; }

private:
    engine::DeploymentSettings settings_;
    engine::DeploymentSettings* previous_;
};

template <class T>
std::optional<T> asCell(const std::string& text) {
    try {
        return TableResourcesHandler::convertText<T>(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TEST(NumberRuleTest, ADeploymentValueAndATableCellReadTheSameWay) {
    WithDeployment deployment;
    engine::LogCapture log;
    // Whole numbers: downloads at once (1 to 16, default 4) against a 32-bit integer cell.
    for (const char* text : {"3", " 3", "3 ", "\t3\n", "+3", "03", "12", "3.0", "3.", "3e0", "0x3", "3,0", "1 2", "", "three",
                             "-3", "99999999999"}) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        log.clear();
        deployment.settings().set(UpdateOptions::ParallelDownloadsKey, text);
        const int setting = UpdateOptions::Current().parallelDownloads;
        const bool settingTaken = !log.contains(engine::LogLevel::Error, "deployment setting updateParallelDownloads");
        const std::optional<std::int32_t> cell = asCell<std::int32_t>(text);
        const bool inRange = cell && *cell >= 1 && *cell <= 16;
        EXPECT_EQ(settingTaken, inRange);
        if (inRange) EXPECT_EQ(setting, *cell);
        else EXPECT_EQ(setting, 4) << "the default";
    }
    // Numbers with a fraction: a download's stall seconds (1 to 600, default 8) against a cell.
    for (const char* text : {"2.5", " 2.5 ", "+2.5", "2.", "25e-1", ".25e1", "2,5", "2.5s", "inf", "nan", "", "1e999"}) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        log.clear();
        deployment.settings().set(UpdateOptions::DownloadStallKey, text);
        const double setting = UpdateOptions::Current().downloadStallSeconds;
        const std::optional<double> cell = asCell<double>(text);
        EXPECT_EQ(!log.contains(engine::LogLevel::Error, "deployment setting updateDownloadStallSeconds"), cell.has_value());
        EXPECT_EQ(setting, cell.value_or(8.0));
    }
    // A whole number written as a fraction is named as such.
    deployment.settings().set(UpdateOptions::ParallelDownloadsKey, "2.5");
    log.clear();
    (void)UpdateOptions::Current();
    EXPECT_TRUE(log.contains(engine::LogLevel::Error, "deployment setting updateParallelDownloads must be a whole number; 4 is used"));
}

}  // namespace
