#pragma once
// The dinosaur module's display part: the open boxes by target key, at most one bones box
// (stage 1) and one living box (stage 2) a key.
//
// Opening a bones box hides the layer "Map" (the bones picture) from the main camera; the
// camera's earlier mask is kept and put back when the last bones box closes (by name, by
// DestroyDinosaurAll, or with this component), so that nothing else stays hidden for the rest
// of the scene. While enabled, DestroyDinosaurAll is on the scan window's reset action.
#include <optional>
#include <string>

#include "app/modules/dinosaur/DisplayDinosaurBox1.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2.h"
#include "clientframe/node/GameNode.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Ref.h"
#include "engine/scene/Camera.h"

namespace Com::Ostrel::App {

class DisplayDinosaur : public OstrelClientFrame::GameNode {
public:
    static constexpr const char* kBox1Template = "DinosaurBox1";
    static constexpr const char* kBox1SecondTemplate = "DinosaurBox1_02";
    static constexpr const char* kBox2Template = "DinosaurBox2";
    // The layer of the bones picture, hidden from the main camera while a bones box is open.
    static constexpr const char* kBonesLayer = "Map";

    inline static engine::Ref<DisplayDinosaur> Instance;

    engine::OrderedMap<std::string, engine::Ref<DisplayDinosaurBox1>> dinosaurBoxs;
    engine::OrderedMap<std::string, engine::Ref<DisplayDinosaurBox2>> dinosaurBox2s;

    // Opens the bones box of `name` under `parent` (nullptr: the scene root); nullptr when it
    // was open already (logged, the first stays), when the key has no bones row or when its
    // template cannot be made (both logged).
    DisplayDinosaurBox1* CreateDinosaurBox1ByName(const std::string& name, OstrelClientFrame::GameNode* parent);
    // Opens the living box of `name`; nullptr when it was open already (logged), when the key
    // has no living row (the window then says so) or when its template cannot be made.
    DisplayDinosaurBox2* CreateDinosaurBox2ByName(const std::string& name, OstrelClientFrame::GameNode* parent);
    // Close one box ("不存在" + name + "这个龙,请检查" when it is not open).
    void DestroyDinosaurBox1ByName(const std::string& name);
    void DestroyDinosaurBox2ByName(const std::string& name);
    // Closes every box, every sound and the window, and clears AppData::isTracking.
    void DestroyDinosaurAll();

protected:
    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    void hideBonesLayer();
    void restoreCullingMask();
    void afterClose(bool livingBox);

    // The main camera whose mask a bones box replaced, and that mask.
    engine::Ref<engine::Camera> maskedCamera_;
    std::optional<int> savedCullingMask_;
};

}  // namespace Com::Ostrel::App
