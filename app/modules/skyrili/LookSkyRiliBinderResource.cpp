/*
 * Loads the calendar's tables once for a scene without the main menu and tells the callers when
 * that is over. The state is static and shared: IsLoad marks a finished load, loading_ a running
 * one, and waiting_ holds the callbacks that the end of the load will run. Binder wraps the load
 * as a module entry, and ResetForRun returns the state to its start.
 */
#include "app/modules/skyrili/LookSkyRiliBinderResource.h"

#include <algorithm>
#include <cmath>

#include "app/modules/skyrili/LookSkyRiliManager.h"
#include "app/modules/skyrili/LookSkyRiliTableData.h"
#include "clientframe/resources/AppResources.h"
#include "engine/core/Log.h"
#include "logicframe/binder/ResourceBinderTable.h"
#include "logicframe/tracker/OstrelARTrackerFactory.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::AppResources;
using WebARLogicFrame::ResourceBinderTable;

std::vector<std::string> LookSkyRiliBinderResource::tableNames() {
    const auto& binders = ResourceBinderTable::ResourceBinderTables;
    if (!binders) return xmlname_arr;
    std::vector<std::string> names;
    for (const auto& [key, binder] : *binders) {
        if (!binder || !binder->xmls) continue;
        for (const auto& table : *binder->xmls) {
            const bool ours = std::any_of(xmlname_arr.begin(), xmlname_arr.end(), [&](const std::string& family) {
                return LookSkyRiliTableData::inFamily(table, family);
            });
            // A table listed by several binders is taken once, at its first place.
            if (ours && std::find(names.begin(), names.end(), table) == names.end()) names.push_back(table);
        }
    }
    if (names.empty()) engine::Log::Warning("No binder lists a table of the sky calendar: its pages are not recognised");
    return names;
}

void LookSkyRiliBinderResource::StartLoadAssetArray(LoadOverCallBack callback) {
    if (IsLoad) {
        if (callback) callback();
        return;
    }
    // The callback is queued before the loading_ test, so a request made during a load is kept
    // without starting a second one.
    if (callback) waiting_.push_back(std::move(callback));
    if (loading_) return;
    auto finish = [] {
        loading_ = false;
        // The list is moved out and loading_ cleared before any callback runs, so a callback may
        // request another load without changing the list being walked.
        std::vector<LoadOverCallBack> callbacks = std::move(waiting_);
        waiting_.clear();
        for (auto& cb : callbacks) cb();
    };
    AppResources* resources = AppResources::Instance.get();
    if (!resources) {
        engine::Log::Error("The sky calendar's resources cannot be loaded: there is no resource manager");
        finish();
        return;
    }
    loading_ = true;
    OstrelClientFrame::PreLoaderCallBack progress;
    progress.add([](const std::string& message, int done, int total, float fraction) {
        // With one of four items done and the next half read, 100 * 1.5 / 4 = 37.5 rounds to 38. A
        // total of zero counts as 100, which also avoids the division.
        const int percent = total > 0 ? std::min(100, static_cast<int>(std::lround(100.0 * (done + fraction) / total))) : 100;
        WebARLogicFrame::OstrelARTrackerFactory::SendMessageToLoading(engine::Log::format(message, percent));
    });
    resources->OtherLoadRes(
        [finish] {
            LookSkyRiliTableData::Instance().initTableData();
            const AppResources* self = AppResources::Instance.get();
            IsLoad = self && self->lastLoadFailures.empty();
            finish();
        },
        std::move(progress), respackname_arr, tableNames(), txtname_arr, std::nullopt, {});
}

ModuleBinder LookSkyRiliBinderResource::Binder() {
    return {kContentGroup, LookSkyRiliManager::kTemplateName, [](ModuleBinder::LoadOverCallBack done) { StartLoadAssetArray(done); }};
}

void LookSkyRiliBinderResource::ResetForRun() {
    IsLoad = false;
    loading_ = false;
    waiting_.clear();
}

}  // namespace Com::Ostrel::App
