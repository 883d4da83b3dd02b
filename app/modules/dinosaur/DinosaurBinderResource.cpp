/*
 * Loads the dinosaur module's packs and tables once and then calls back. StartLoadAssetArray goes
 * straight to the callback when IsLoad is set; otherwise finish() runs after the resource load, or
 * at once when no AppResources exists.
 */
#include "app/modules/dinosaur/DinosaurBinderResource.h"

#include <cmath>

#include "app/modules/dinosaur/DinosaurManager.h"
#include "app/modules/dinosaur/DinosaurTableData.h"
#include "clientframe/resources/AppResources.h"
#include "engine/core/Log.h"
#include "logicframe/tracker/OstrelARTrackerFactory.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::AppResources;

namespace {

// The order matters: the tables are built and IsLoad is set before the callback, which may use
// them at once.
void finish(const std::function<void()>& LoadOverCallBack) {
    DinosaurTableData::Instance().initTableData();
    DinosaurBinderResource::IsLoad = true;
    if (LoadOverCallBack) LoadOverCallBack();
}

}  // namespace

void DinosaurBinderResource::StartLoadAssetArray(std::function<void()> LoadOverCallBack) {
    if (IsLoad) {
        if (LoadOverCallBack) LoadOverCallBack();
        return;
    }
    AppResources* resources = AppResources::Instance.get();
    if (!resources) {
        engine::Log::Error("{0}: no app resources run; only the tables load", kName);
        finish(LoadOverCallBack);
        return;
    }
    OstrelClientFrame::PreLoaderCallBack progress;
    progress.add([](const std::string& message, int done, int total, float fraction) {
        // With 1 of 4 done and the next half loaded, (1 + 0.5) / 4 = 0.375, shown as 38 percent. A
        // total of 0 counts as complete and avoids a division by zero.
        const float whole = total > 0 ? (static_cast<float>(done) + fraction) / static_cast<float>(total) : 1.0f;
        const int percent = static_cast<int>(std::lround(100.0f * whole));
        WebARLogicFrame::OstrelARTrackerFactory::SendMessageToLoading(engine::Log::format(message, percent));
    });
    // The callback is captured by value, so it outlives this call.
    resources->OtherLoadRes([LoadOverCallBack] { finish(LoadOverCallBack); }, progress, abname_arr, xmlname_arr, txtname_arr,
                            std::nullopt);
}

ModuleBinder DinosaurBinderResource::Binder() {
    return {kContentGroup, DinosaurManager::kTemplateName, [](ModuleBinder::LoadOverCallBack done) { StartLoadAssetArray(done); }};
}

}  // namespace Com::Ostrel::App
