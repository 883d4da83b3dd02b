// Settings the app reads from files: the deployment settings of the packaged folder and the
// stored settings of the writable folder (read, then written back as a first change does).
#include <filesystem>

#include "engine/device/DeploymentSettings.h"
#include "engine/device/Settings.h"
#include "tests/fuzz/FuzzTarget.h"

OSTREL_FUZZ_TARGET("deployment") {
    const auto file = fuzz::scratch() / "deployment" / "deployment.json";
    fuzz::writeFile(file, input);
    engine::DeploymentSettings settings;
    (void)settings.load(file);
    for (const auto& [key, value] : settings.values()) fuzz::check(settings.get(key) == value, "a setting reads back");
    (void)settings.applyOverride(fuzz::text(input));
}

OSTREL_FUZZ_TARGET("settings") {
    const auto folder = fuzz::scratch() / "settings";
    std::filesystem::remove_all(folder);
    fuzz::writeFile(folder / "settings.json", input);
    {
        engine::Settings settings(folder / "settings.json");
        (void)settings.getInt("data");
        (void)settings.getString("data");
        (void)settings.getFloat("volume");
        settings.setInt("data", 1);  // the consent, given: the file is written whole
        fuzz::check(settings.getInt("data") == 1, "a stored value reads back");
    }
    engine::Settings again(folder / "settings.json");
    fuzz::check(again.getInt("data") == 1, "a written file reads back");
}
