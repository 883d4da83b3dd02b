#pragma once
// The sky calendar's resources for a scene that runs it without the main menu (the stand-alone
// dinosaur scene): its tables, loaded once, then its table set built.
//
// xmlname_arr names the calendar's two table families. The tables a set ships are named
// "<family>_<set>" ("displaylookskyrilidata_skycalendar"), and the binder table lists them
// under the set's key: the names loaded are every table of the two families that the binder
// table lists, in its order (a set that ships a table under a family's bare name lists that
// name, and it is loaded too). Without a binder table the family names are loaded as they
// stand. respackname_arr and txtname_arr are empty: packs open when their assets are first
// asked for.
//
// StartLoadAssetArray(LoadOverCallBack): at once when IsLoad is set; otherwise the tables are
// loaded through the app resources (AppResources::OtherLoadRes, progress messages passed to
// OstrelARTrackerFactory::SendMessageToLoading), then LookSkyRiliTableData is built, IsLoad
// set and the callback run. A request while a load runs is answered when it ends. A load in
// which a table could not be read still calls back, without IsLoad, so that a later request
// tries again; without app resources the callback runs at once, with an error line.
#include <functional>
#include <string>
#include <vector>

#include "app/modules/base/ModuleBinderRegistry.h"

namespace Com::Ostrel::App {

class LookSkyRiliBinderResource {
public:
    using LoadOverCallBack = std::function<void()>;
    // The name a scene's template runs the calendar by, and the content group it needs.
    static constexpr const char* kName = "LookSkyRiliBinderResource";
    static constexpr const char* kContentGroup = "SkyCalendar";

    inline static bool IsLoad = false;
    inline static std::vector<std::string> respackname_arr;
    inline static std::vector<std::string> xmlname_arr{"displaylookskyrilidata", "lookskyrilimodeldata"};
    inline static std::vector<std::string> txtname_arr;

    static void StartLoadAssetArray(LoadOverCallBack callback);
    // The XML tables a load reads (see above).
    static std::vector<std::string> tableNames();
    // The calendar as a module of a scene without the main menu (ModuleBinderRegistry).
    static ModuleBinder Binder();

    static void ResetForRun();

private:
    inline static bool loading_ = false;
    inline static std::vector<LoadOverCallBack> waiting_;
};

}  // namespace Com::Ostrel::App
