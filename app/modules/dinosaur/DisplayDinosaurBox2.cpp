/*
 * Builds a living box from its row: it places the anchor, makes the model and the land, adds touch
 * control and the behaviour named in the row, then starts the narration. A model, land or
 * behaviour that cannot be made is logged and the rest of the box still opens. The behaviour and
 * the box hold references to each other once it is added.
 */
#include "app/modules/dinosaur/DisplayDinosaurBox2.h"

#include "app/modules/dinosaur/DisplayDinosaurBox2ControllerFather.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "logicframe/audio/AudioAnimatorController.h"
#include "logicframe/tracker/OperationalARModel.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GameNode;

GameNode* DisplayDinosaurBox2::landPos() { return require("landPos"); }

GameNode* DisplayDinosaurBox2::modelPos() { return require("modelPos"); }

void DisplayDinosaurBox2::FreshDinosaurBox(std::shared_ptr<DisplayDinosaurBox2Data> view) {
    data = std::move(view);
    if (!data) return;
    GameNode* anchor = modelPos();
    if (anchor) {
        // Kept in a local because the pointers read from it below point into this map.
        const auto info = data->modelTransInfo();
        engine::Transform& t = anchor->transform();
        // Only the values the row gives are applied; without \"modelscale\", for example, the
        // anchor keeps the template's scale.
        if (const glm::vec3* p = info.get("modelpos")) t.localPosition(*p);
        if (const glm::vec3* r = info.get("modelrotate")) t.localEulerAngles(*r);
        if (const glm::vec3* s = info.get("modelscale")) t.localScale(*s);
    }
    const std::string modelName = data->modelname();
    model = GameNode::CreateGamePrefab<GameNode>(modelName, anchor, modelName);
    if (!model) engine::Log::Error("The dinosaur model template \"{0}\" is not there", modelName);
    const std::string landName = data->landname();
    land = GameNode::CreateGamePrefab<GameNode>(landName, landPos(), landName);
    if (!land) engine::Log::Error("The land template \"{0}\" is not there", landName);
    auto* touch = sceneObject().getComponent<WebARLogicFrame::OperationalARModel>();
    if (!touch) touch = sceneObject().addComponent<WebARLogicFrame::OperationalARModel>();
    touch->isOpenFresh = false;
    touch->isOpenScale = false;
    touch->isOpenRotateX = false;
    touch->isOpenRotateWorldY = false;
    // Added after the model and the land, which a behaviour may look into, as
    // DisplayDinosaurBox2BWL does for its animator and land parts.
    AddBoxController(data->controllername());
    if (auto* audio = WebARLogicFrame::AudioAnimatorController::Instance.get()) {
        audio->PlaySoundWithMessage(data->soundname(), data->introtxt());
    }
}

void DisplayDinosaurBox2::AddBoxController(const std::string& name) {
    const engine::TypeRegistry& registry = engine::TypeRegistry::instance();
    const engine::ClassInfo* behaviour = registry.find(name);
    const engine::ClassInfo* father = registry.of<DisplayDinosaurBox2ControllerFather>();
    // The name is free text from the table, so it must be a registered class, derive from the
    // common father and be addable. Checking this first keeps an unrelated class from being put on
    // the box.
    if (!behaviour || !father || !behaviour->isA(*father) || !behaviour->addTo) {
        // `this->` is needed since the parameter hides the box's own name().
        engine::Log::Error("The living box \"{0}\" names no behaviour \"{1}\": its action buttons do nothing", this->name(), name);
        return;
    }
    auto* added = dynamic_cast<DisplayDinosaurBox2ControllerFather*>(behaviour->addTo(sceneObject()));
    if (!added) return;
    added->dinosaurBox2 = this;
    displayDinosaur = added;
}

void DisplayDinosaurBox2::Close() { engine::destroy(&sceneObject()); }

}  // namespace Com::Ostrel::App
