#pragma once
// What the dinosaur module loads itself in the stand-alone dinosaur scene: its own packs, XML
// and text tables (none: its content comes with its content group, "DinosaurBox"), then its
// tables (DinosaurTableData). Once loaded it is not loaded again in the run.
#include <functional>
#include <string>
#include <vector>

#include "app/modules/base/ModuleBinderRegistry.h"

namespace Com::Ostrel::App {

class DinosaurBinderResource {
public:
    static constexpr const char* kName = "DinosaurBinderResource";
    static constexpr const char* kContentGroup = "DinosaurBox";

    inline static bool IsLoad = false;
    inline static std::vector<std::string> abname_arr;
    inline static std::vector<std::string> xmlname_arr;
    inline static std::vector<std::string> txtname_arr;

    // Calls back at once when loaded; else loads the three lists through the app resources
    // (their progress to the tracker factory's loading messages), then the tables, then calls
    // back. Without app resources only the tables load.
    static void StartLoadAssetArray(std::function<void()> LoadOverCallBack);

    // The module as the stand-alone scene runs it.
    static ModuleBinder Binder();

    static void ResetForRun() { IsLoad = false; }
};

}  // namespace Com::Ostrel::App
