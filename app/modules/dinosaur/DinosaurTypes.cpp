/*
 * Makes the module known to the engine by name: its components with their bases, the fields a
 * template can set, the operations that can be run by name, the table records and the binder
 * resource. Names are plain strings that templates, table rows and clip events refer to, so
 * renaming one here breaks whatever still uses the old text. It has to run before the scene or its
 * tables are loaded, since both look things up by these names.
 */
#include "app/modules/dinosaur/DinosaurTypes.h"

#include "app/modules/base/ContentModuleManager.h"
#include "app/modules/base/ModuleBinderRegistry.h"
#include "app/modules/dinosaur/DinosaurBinderResource.h"
#include "app/modules/dinosaur/DinosaurFrame.h"
#include "app/modules/dinosaur/DinosaurMainFrame.h"
#include "app/modules/dinosaur/DinosaurMainManager.h"
#include "app/modules/dinosaur/DinosaurManager.h"
#include "app/modules/dinosaur/DisplayBWLAnimFun.h"
#include "app/modules/dinosaur/DisplayDinosaur.h"
#include "app/modules/dinosaur/DisplayDinosaurBox1.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2BWL.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2JL.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2SJL.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2WL.h"
#include "app/modules/dinosaur/DisplayDinosaurController.h"
#include "app/modules/dinosaur/MagnifMsgListener.h"
#include "app/modules/dinosaur/MagnifierController.h"
#include "app/modules/dinosaur/MagnifierLens.h"
#include "app/modules/dinosaur/UIDinosaur_Template.h"
#include "app/modules/dinosaur/UIScanIntroButtonController.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/LayerMask.h"

namespace Com::Ostrel::App {

void registerDinosaurTypes(engine::TypeRegistry& r) {
    using OstrelClientFrame::GameNode;
    using OstrelClientFrame::UINode;
    // Takes the layer from the constant DisplayDinosaur declares, so the definition and the
    // display code cannot drift apart.
    engine::LayerMask::define(kMapLayer, DisplayDinosaur::kBonesLayer);
    r.component<MagnifMsgListenerBinder>("MagnifMsgListenerBinder");
    r.component<DinosaurManager, ContentModuleManager>("DinosaurManager").field("isShowOnGUI", &DinosaurManager::isShowOnGUI);
    r.component<DinosaurFrame, GameNode>("DinosaurFrame");
    r.component<DisplayDinosaur, GameNode>("DisplayDinosaur");
    r.component<DisplayDinosaurBox1, GameNode>("DisplayDinosaurBox1");
    r.component<DisplayDinosaurController, GameNode>("DisplayDinosaurController");
    r.component<MagnifierController, GameNode>("MagnifierController");
    // These three members can be tuned in the template; the other members of the lens are not
    // exposed here.
    r.component<MagnifierLens, GameNode>("MagnifierLens")
        .field("radius", &MagnifierLens::radius)
        .field("zoom", &MagnifierLens::zoom)
        .field("edge", &MagnifierLens::edge);
    r.component<DisplayDinosaurBox2, GameNode>("DisplayDinosaurBox2");
    // The behaviours, named by the living rows; the actions the buttons run by name.
    r.component<DisplayDinosaurBox2ControllerFather, GameNode>("DisplayDinosaurBox2ControllerFather")
        .operation("AnimActionEat", &DisplayDinosaurBox2ControllerFather::AnimActionEat)
        .operation("AnimActionEnemy", &DisplayDinosaurBox2ControllerFather::AnimActionEnemy)
        .operation("AnimActionWalk", &DisplayDinosaurBox2ControllerFather::AnimActionWalk)
        .operation("AnimActionEnvironment", &DisplayDinosaurBox2ControllerFather::AnimActionEnvironment);
    // The behaviours name the father as their base and list no operations of their own, because
    // the four actions are declared once, on the father.
    r.component<DisplayDinosaurBox2BWL, DisplayDinosaurBox2ControllerFather>("DisplayDinosaurBox2BWL");
    r.component<DisplayDinosaurBox2JL, DisplayDinosaurBox2ControllerFather>("DisplayDinosaurBox2JL");
    r.component<DisplayDinosaurBox2SJL, DisplayDinosaurBox2ControllerFather>("DisplayDinosaurBox2SJL");
    // Its base is DisplayDinosaurBox2JL, not the father directly, so it reaches the father through
    // one more level. The base given here has to follow the C++ inheritance.
    r.component<DisplayDinosaurBox2WL, DisplayDinosaurBox2JL>("DisplayDinosaurBox2WL");
    // The tyrannosaur's clip events call these on the model.
    r.component<DisplayBWLAnimFun, GameNode>("DisplayBWLAnimFun")
        .operation("PlayFootSound", &DisplayBWLAnimFun::PlayFootSound)
        .operation("PlayEatSound", &DisplayBWLAnimFun::PlayEatSound)
        .operation("PlayGrowlSound", &DisplayBWLAnimFun::PlayGrowlSound);
    r.component<UIDinosaur_Template, UINode>("UIDinosaur_Template");
    r.component<UIScanIntroButtonController, UINode>("UIScanIntroButtonController");
    r.component<DinosaurMainFrame, GameNode>("DinosaurMainFrame").field("isShowOnGUI", &DinosaurMainFrame::isShowOnGUI);
    // Exposed so that a template can replace the default list, which holds the dinosaur module
    // alone. Each entry must match a registered binder name exactly, or LoadModules logs it and
    // passes over it.
    r.component<DinosaurMainManager, GameNode>("DinosaurMainManager").field("binderResources", &DinosaurMainManager::binderResources);
    // The row types of the four tables that DinosaurTableData builds; a new table there needs its
    // record registered here as well.
    DisplayDinosaurBox1Table::registerRecord();
    DisplayDinosaurBox2Table::registerRecord();
    DisplayDinosaurVoiceTable::registerRecord();
    DisplayDinosaurBox2ButtonTable::registerRecord();
    // The name registered is the same text as the default entry of binderResources, which is how
    // the stand-alone scene finds this module.
    ModuleBinderRegistry::Register(DinosaurBinderResource::kName, DinosaurBinderResource::Binder());
}

}  // namespace Com::Ostrel::App
