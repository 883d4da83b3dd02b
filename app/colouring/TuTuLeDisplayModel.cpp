/*
 * Opens and closes a colouring page by joining three things: the anchor in the scene, the table
 * row and the model made by the base class. Init must come first, since it finds the anchor that
 * the opening works on. GetModelName keeps the chosen row in openingRow_, which the capture setup
 * and the part lookups then read. The capture holds a callback into this object, which leads to
 * CreatEffect once the colours are taken. Closing drops the anchor, so another opening needs Init
 * again.
 */
#include "app/colouring/TuTuLeDisplayModel.h"

#include "app/colouring/Area.h"
#include "app/windows/UIScan.h"
#include "clientframe/resources/AppResources.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Primitives.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::AppResources;
using OstrelClientFrame::GameNode;

namespace {

// The x and z values equal PageCorners::kFrameFactors. The corners are computed from the unscaled
// mesh, so both must change together or the visible frame and the computed page drift apart.
constexpr glm::vec3 kFrameScale{0.1f, 1.0f, 0.0705f};
constexpr glm::vec3 kHolderTurn{90.0f, 0.0f, 0.0f};

std::shared_ptr<engine::Material> material(const std::string& name) {
    // A missing material is logged and returned as null, so the opening goes on without it.
    auto m = AppResources::Instance ? AppResources::Instance->GiveMaterial(name) : nullptr;
    if (!m) engine::Log::Error("The colouring material \"{0}\" is not in the app's resources", name);
    return m;
}

engine::SceneObject* sceneObjectNamed(const std::string& name) {
    return engine::World::hasCurrent() ? engine::World::current().findActiveObject(name) : nullptr;
}

}  // namespace

engine::Transform* TuTuLeDisplayModel::FindHideObject(engine::Transform* parentT, std::string_view nameT) {
    if (!parentT) return nullptr;
    if (parentT->sceneObject().name() == nameT) return parentT;
    // The search goes deep before it goes wide: if the first child holds an "X" and the second
    // child is itself named "X", the one inside the first child is returned.
    for (engine::Transform* child : parentT->children()) {
        if (engine::Transform* found = FindHideObject(child, nameT)) return found;
    }
    return nullptr;
}

void TuTuLeDisplayModel::Init(const std::string& name) {
    parentName = kAnchorPrefix + name;
    // The lookup covers active objects only. A miss leaves imageTarget null, which
    // SetPlaneAttribute reports when the page opens.
    imageTarget = sceneObjectNamed(parentName);
}

std::string TuTuLeDisplayModel::GetModelName(const std::string& trackerName) {
    // A page missing from the table clears the row and yields an empty template name.
    openingRow_ = selectRow(trackerName);
    return openingRow_ ? openingRow_->model_prefab_name : std::string();
}

bool TuTuLeDisplayModel::OpenTrackerModel(const std::string& trackerName, GameNode* parent) {
    // Forgets the frame of an earlier opening, so that a failure below removes only a frame made
    // by this one and spares one the anchor already had.
    madeFrame_.reset();
    SetPlaneAttribute(parent);
    if (!DisplayARTrackerModel::OpenTrackerModel(trackerName, parent)) {
        if (engine::SceneObject* frame = madeFrame_.get()) engine::destroy(frame);
        madeFrame_.reset();
        return false;
    }
    // Needs the model that the base has just opened, and so cannot run earlier.
    SetPrefabAttribute(trackerName, parent);
    if (freshensScanOnOpen()) UIScan::FreshList(false, true);
    return true;
}

void TuTuLeDisplayModel::SetPlaneAttribute(GameNode*) {
    engine::SceneObject* anchor = imageTarget.get();
    if (!anchor) {
        engine::Log::Error("The colouring page has no anchor \"{0}\": it gets no scan frame", parentName);
        return;
    }
    // The search includes the anchor itself and every depth below it, so a reopened page does not
    // get a second frame. The anchor's turn and scale are then left alone too.
    if (FindHideObject(&anchor->transform(), kFrameName)) return;
    anchor->transform().localEulerAngles(glm::vec3(0.0f));
    anchor->transform().localScale(glm::vec3(1.0f));
    engine::SceneObject* frame = engine::createPrimitivePlane();
    frame->name(kFrameName);
    frame->transform().setParent(&anchor->transform(), true);
    frame->transform().localEulerAngles(glm::vec3(0.0f));
    frame->transform().localScale(kFrameScale);
    Area* area = frame->addComponent<Area>();
    area->tutuleType = tutuleType();
    area->Green_Mate = material("GreenAlpha");
    area->Red_Mate = material("RedAlpha");
    area->Tran_Mate = material("TransParent");
    // Remembered so that OpenTrackerModel can take it back if the model fails.
    madeFrame_ = frame;
}

void TuTuLeDisplayModel::SetPrefabAttribute(const std::string& trackerName, GameNode*) {
    GameNode* model = trackerModel(trackerName);
    // Without a model nothing is changed, and a holder from before stays in place.
    if (!model) return;
    // The holder is made here, once the model is there: a refused opening leaves none behind.
    if (engine::SceneObject* old = parentPrefab.get()) engine::destroy(old);
    engine::SceneObject* holder = engine::SceneObject::create(holderName());
    holder->transform().localPosition(glm::vec3(0.0f));
    auto* voice = holder->addComponent<engine::AudioSource>();
    parentPrefab = holder;
    // The model joins while the holder is still unturned at the origin, keeping its pose.
    // SetParentPrefab turns the holder afterwards and the model turns with it; in the opposite
    // order the kept world pose would cancel the turn.
    model->transform().setParent(&holder->transform(), true);
    SetParentPrefab();

    engine::SceneObject* anchor = imageTarget.get();
    // Without an anchor or a row the model stays under its holder but gets no capture, and
    // OpenTrackerModel still returns true.
    if (!anchor || !openingRow_) return;
    PageScreenShot* capture = addCapture(*anchor, model->transform());
    engine::Transform* frame = anchor->transform().find(kFrameName);
    // Null when the anchor has no direct child of that name.
    capture->Plane = frame ? &frame->sceneObject() : nullptr;
    capture->TransMat = material("TransParent");
    capture->ColorMat = material("Color");
    capture->Model_Anim = model->sceneObject().getComponentInChildren<engine::Animator>(true);
    // The parts come from the opened model, so this must follow its creation, and Init wires their
    // taps, so it must precede Init.
    capture->Bodys = partsNamed(model->transform(), openingRow_->bodys, "bodys");
    capture->audioSource = voice;
    capture->ScanClip = AppResources::Instance ? AppResources::Instance->GiveAudioClip(openingRow_->introductionClip) : nullptr;
    // A missing narration is only logged; the capture is still set up.
    if (!capture->ScanClip) {
        engine::Log::Error("The colouring page \"{0}\" has no narration \"{1}\"", openingRow_->name, openingRow_->introductionClip);
    }
    capture->Init();
    // The callback holds a reference instead of a bare this, so a capture that finishes after this
    // model is gone does nothing.
    engine::Ref<TuTuLeDisplayModel> self(this);
    capture->scanSuccessCall = [self] {
        if (self) self->CreatEffect();
    };
    // Kept so that closing removes exactly this component from the anchor.
    capture_ = capture;
}

void TuTuLeDisplayModel::SetParentPrefab() {
    // Does nothing until SetPrefabAttribute has made a holder.
    engine::SceneObject* holder = parentPrefab.get();
    if (!holder) return;
    holder->transform().localEulerAngles(kHolderTurn);
    holder->transform().localScale(glm::vec3(1.0f));
}

void TuTuLeDisplayModel::CreatEffect() { UIScan::ScanHintOpen(); }

engine::Transform* TuTuLeDisplayModel::placeEffect(const std::string& templateName, float scale) const {
    engine::SceneObject* holder = parentPrefab.get();
    // A missing holder and a template that fails both give null here and share one error log.
    GameNode* effect = holder ? GameNode::CreateGamePrefab<GameNode>(templateName, &holder->transform()) : nullptr;
    if (!effect) {
        engine::Log::Error("The colouring effect \"{0}\" cannot be made", templateName);
        return nullptr;
    }
    // Position and scale are set relative to the holder, so the effect also takes the holder's
    // turn.
    effect->transform().localPosition(glm::vec3(0.0f));
    effect->transform().localScale(glm::vec3(scale));
    return &effect->transform();
}

void TuTuLeDisplayModel::CloseTrackerModel(const std::string& trackerName) {
    if (engine::SceneObject* anchor = imageTarget.get()) {
        if (PageScreenShot* capture = capture_.get()) engine::destroy(capture);
        // This is a source on the anchor itself; the narration's source sits on the holder and
        // goes with it below.
        if (auto* voice = anchor->getComponent<engine::AudioSource>()) engine::destroy(voice);
        // The frame by its name: the anchor's first child may be something else.
        if (engine::Transform* frame = anchor->transform().find(kFrameName)) engine::destroy(&frame->sceneObject());
    }
    capture_.reset();
    // The base closes the model while its holder still exists; the holder is destroyed last.
    DisplayARTrackerModel::CloseTrackerModel(trackerName);
    UIScan::FreshList(true, false);
    // Cleared even when the anchor was already gone, so no later opening can pick up the old page.
    imageTarget.reset();
    if (engine::SceneObject* holder = parentPrefab.get()) engine::destroy(holder);
    parentPrefab.reset();
}

std::vector<engine::Ref<engine::SceneObject>> TuTuLeDisplayModel::partsNamed(engine::Transform& model, const std::string& list,
                                                                            std::string_view column) const {
    std::vector<engine::Ref<engine::SceneObject>> parts;
    for (const std::string& name : TuTuLeInfoRecord::PartNames(list)) {
        // Names that yield nothing are skipped, so the result can be shorter than the list and its
        // indexes need not match it. A name that comes up twice gives the same object twice.
        if (auto part = partNamed(model, name, column)) parts.push_back(part);
    }
    return parts;
}

engine::Ref<engine::SceneObject> TuTuLeDisplayModel::partNamed(engine::Transform& model, const std::string& name,
                                                              std::string_view column) const {
    // Page and id serve only the log lines; without a row they read as an empty name and 0.
    const std::string page = openingRow_ ? openingRow_->name : std::string();
    const int id = openingRow_ ? openingRow_->id : 0;
    // Checked before the search, because an empty name would otherwise match an object that has no
    // name.
    if (name.empty()) {
        engine::Log::Warning("The colouring row {0} \"{1}\" has an empty name in {2}: it is left out", id, page, column);
        return {};
    }
    engine::Transform* found = FindHideObject(&model, name);
    if (!found) {
        engine::Log::Warning("The colouring row {0} \"{1}\" names \"{2}\" in {3}, which its model \"{4}\" lacks: it is left out",
                             id, page, name, column, model.sceneObject().name());
        return {};
    }
    return engine::Ref<engine::SceneObject>(&found->sceneObject());
}

}  // namespace Com::Ostrel::App
