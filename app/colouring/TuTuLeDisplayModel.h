#pragma once
// What the display models of the three colouring modules share (ARTuTuLeAirPlaneModel,
// ARTuTuLeDinosaurModel, ARTuTuLeOceanModel). A page found opens, in this order:
//   1. SetPlaneAttribute: unless the anchor already holds a "Plane", the anchor is set upright
//      and unscaled and gets the scan frame: the engine's primitive plane (10 × 10, with a
//      collider) attached keeping its world pose, then unturned and scaled (0.1, 1, 0.0705) so
//      that it covers the page (1 × 0.705), with an Area of the module's line wearing
//      "GreenAlpha", "RedAlpha" and "TransParent";
//   2. the model, made from the row's template at the scene root (the base's opening);
//   3. SetPrefabAttribute: a new holder (parentPrefab, a root named after the line, at the
//      origin, with an audio source) takes the model keeping its world pose and is turned
//      (90, 0, 0) (SetParentPrefab); the line's capture component goes onto the anchor, filled
//      from the row with the parts found inside the opened model, Plane (the anchor's child
//      "Plane"), "TransParent", "Color", the model's animator, the holder's audio source and
//      the narration introductionClip; then its Init() and scanSuccessCall = CreatEffect;
//   4. the scan window's content layout without its hint (UIScan::FreshList(false, true)).
// Closing removes the capture component, the anchor's audio source and its child "Plane", the
// model (the base's closing), returns the scan window to scanning and destroys the holder.
//
// The page's anchor keeps no turn: the engine lays an image target in its anchor's X–Z plane
// with the picture's top toward +Z (engine/ar/ArConventions.h), so an unturned anchor holds the
// page in the world's horizontal plane, top toward +z, where the corners of PageCorners lie;
// the plane primitive lies in its X–Z plane too, so the frame needs no turn either. The model
// templates are made for the holder's turn: their content stands up along the holder's −Z.
//
// Where the tables name parts: each name is looked up inside the opened model (inactive parts
// too), never in the rest of the scene; an empty piece or a name the model lacks is left out
// with a log line that names the row. When the model cannot be made, the scan frame made for
// it is removed again and no holder is made: nothing is left behind.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/colouring/PageScreenShot.h"
#include "app/colouring/TuTuLeInfoRecord.h"
#include "app/colouring/TuTuLeType.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"

namespace Com::Ostrel::App {

class TuTuLeDisplayModel : public WebARLogicFrame::DisplayARTrackerModel {
public:
    static constexpr const char* kFrameName = "Plane";
    static constexpr const char* kAnchorPrefix = "ImageTarget-";

    // The page's anchor node ("ImageTarget-" + name) and its name.
    engine::Ref<engine::SceneObject> imageTarget;
    std::string parentName;
    // The holder of the model and its effect, made anew for each opening.
    engine::Ref<engine::SceneObject> parentPrefab;

    // Takes the page's anchor for the opening that follows.
    void Init(const std::string& name);
    std::string GetModelName(const std::string& trackerName) override;
    bool OpenTrackerModel(const std::string& trackerName, OstrelClientFrame::GameNode* parent) override;
    void CloseTrackerModel(const std::string& trackerName) override;

    void SetPlaneAttribute(OstrelClientFrame::GameNode* parent);
    void SetPrefabAttribute(const std::string& trackerName, OstrelClientFrame::GameNode* parent);
    void SetParentPrefab();
    // Runs after the capture: the scan window's hint (a line may add its effect first).
    virtual void CreatEffect();

    // The first of `parentT` and all its descendants, inactive ones included (a parent before
    // its children, children in order), named `nameT`; nullptr when there is none.
    static engine::Transform* FindHideObject(engine::Transform* parentT, std::string_view nameT);

protected:
    // --- What each line gives ---
    // Keeps the row of a page for the opening (nullptr for a page the table lacks).
    virtual std::shared_ptr<const TuTuLeInfoRecord> selectRow(const std::string& trackerName) = 0;
    // The holder's name.
    virtual const char* holderName() const = 0;
    virtual TuTuLeType tutuleType() const = 0;
    // Adds the line's capture component to the anchor and fills the parts the line colours
    // (and shows), found in the model.
    virtual PageScreenShot* addCapture(engine::SceneObject& anchor, engine::Transform& model) = 0;
    // Whether the opening switches the scan window to its content layout.
    virtual bool freshensScanOnOpen() const { return true; }

    // The objects inside `model` that a part list of the opened row names (see above).
    std::vector<engine::Ref<engine::SceneObject>> partsNamed(engine::Transform& model, const std::string& list,
                                                             std::string_view column) const;
    // The one part a single name of the row names, or nothing (logged as above).
    engine::Ref<engine::SceneObject> partNamed(engine::Transform& model, const std::string& name, std::string_view column) const;
    // Puts an effect template under the holder at its origin with a uniform scale; nullptr
    // (logged) when it cannot be made.
    engine::Transform* placeEffect(const std::string& templateName, float scale) const;

    std::shared_ptr<const TuTuLeInfoRecord> openingRow_;

private:
    engine::Ref<engine::SceneObject> madeFrame_;  // the scan frame this opening made
    engine::Ref<PageScreenShot> capture_;
};

// A line's display model with its own Instance: set when created, cleared when destroyed.
template <class Self>
class TuTuLeModelOf : public TuTuLeDisplayModel {
public:
    inline static engine::Ref<Self> Instance;

protected:
    void onCreate() override { Instance = static_cast<Self*>(this); }
    void onDestroy() override {
        if (Instance.get() == this) Instance.reset();
    }
};

}  // namespace Com::Ostrel::App
