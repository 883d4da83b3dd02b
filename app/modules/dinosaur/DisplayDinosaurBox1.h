#pragma once
// A bones box (stage 1 of a dinosaur box), the root of the template "DinosaurBox1" or
// "DinosaurBox1_02" lying flat on the box: the body picture and body model ("BodyMapPos")
// while the opening narration plays, then the bones picture ("BonesMapPos" with "BonesMap",
// on the layer the main camera hides) explored with the magnifier ("MagnifiePos"), whose lens
// shows the bones where it is. The template has one child per trigger point it may be given,
// named like the point ("headpos", ...). The bones picture is the row's image + "BonesTexture";
// a layout whose BodyMapPos has a picture "BodyMap" (a sprite renderer) shows the row's image
// itself there.
#include <glm/vec3.hpp>

#include <memory>
#include <string>

#include "app/modules/dinosaur/DisplayDinosaurBox1Data.h"
#include "app/modules/dinosaur/MagnifMsgListener.h"
#include "app/modules/dinosaur/MagnifierController.h"
#include "clientframe/node/GameNode.h"
#include "engine/core/FrameTask.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"

namespace Com::Ostrel::App {

class DisplayDinosaurBox1 : public OstrelClientFrame::GameNode {
public:
    static constexpr const char* kMagnifierTemplate = "Magnifier";
    static constexpr const char* kBonesTextureSuffix = "BonesTexture";
    static constexpr const char* kExploreSound = "Audio_KL_Explore";

    std::shared_ptr<DisplayDinosaurBox1Data> data;
    engine::Ref<OstrelClientFrame::GameNode> BodyMapPos;
    engine::Ref<OstrelClientFrame::GameNode> BonesMapPos;
    engine::Ref<MagnifierController> magnifier;
    // Trigger point name to the box child that marks it.
    engine::OrderedMap<std::string, engine::Ref<engine::Transform>> triggers;
    // The opening narration has ended.
    bool isPlayedOver = false;

    engine::OrderedMap<std::string, glm::vec3> triggerPoints() const;
    // The magnifier's message binder on this object, added on first use.
    MagnifMsgListenerBinder* magnifMsgListenerBinder();

    // Fills the box from the view: points, bones picture, controller, magnifier, the opening.
    void FreshDinosaurBox(std::shared_ptr<DisplayDinosaurBox1Data> view);
    // Places every trigger point child the row gives and files it in `triggers`.
    void FreshBonesPosition(const DisplayDinosaurBox1Data& view);
    // The opening: the body shown with its model for the narration's length, then the
    // exploring narration.
    engine::FrameTask<> PlayeOpeningAnimation(float clipTime);

protected:
    void onCreate() override;
};

}  // namespace Com::Ostrel::App
