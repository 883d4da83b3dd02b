#pragma once
// The kites' display model: the kite's model, posed by its row on the root itself (position,
// angles, per-axis scale; the root stays where the base made it, in the world), its animator
// (on the root's first child) playing the row's state, the row's sound from an audio source on
// the root, and the scene's "Directional Light" put back to its fixed pose (the world origin,
// no rotation). No touch handling.
//
// The model keeps one audio source: a second placement of the same model (found again) gives
// the sound to the source it already has instead of adding another. Its sound ends with the
// model, which the base closing destroys.
#include <memory>
#include <string>

#include "app/modules/kite/KiteInfoDataTable.h"
#include "engine/core/Ref.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"

namespace Com::Ostrel::App {

class DisplayKiteModel : public WebARLogicFrame::DisplayARTrackerModel {
public:
    static constexpr const char* kLightName = "Directional Light";

    inline static engine::Ref<DisplayKiteModel> Instance;

    // The row being shown.
    std::shared_ptr<KiteInfoDataTable> kiteInfoDataTable;

    std::string GetModelName(const std::string& trackerName) override;
    bool OpenTrackerModel(const std::string& trackerName, OstrelClientFrame::GameNode* parent) override;
    void CloseTrackerModel(const std::string& trackerName) override;
    // The parent is not used: the kite keeps its place in the world.
    void RestoreTrackerModelRelative(engine::Transform& trackerMode, engine::Transform* parent) override;

protected:
    void onCreate() override { Instance = this; }
};

}  // namespace Com::Ostrel::App
