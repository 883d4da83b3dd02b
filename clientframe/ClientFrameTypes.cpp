/*
 * Ties text names to the client framework's C++ classes, so that code holding only a name can
 * reach the class, its fields, its properties and its operations. One function fetches the shared
 * type registry and makes one chained registration per component, with the base class as second
 * template argument where one is given. Engine types go in first, then the client components with
 * each client base ahead of the classes derived from it, and the resource table's record last. The
 * strings are the lookup keys, so renaming one breaks whatever refers to it.
 */
#include "clientframe/ClientFrameTypes.h"

#include "clientframe/loader/LoaderManager.h"
#include "clientframe/node/GameNode.h"
#include "clientframe/node/UINode.h"
#include "clientframe/resources/AppResources.h"
#include "clientframe/resources/ResManagerTable.h"
#include "clientframe/ui/GeneralUIBtn.h"
#include "clientframe/ui/GeneralUIIcon.h"
#include "clientframe/ui/GeneralUISlider.h"
#include "clientframe/ui/LinkText.h"
#include "clientframe/ui/PolygonImage.h"
#include "clientframe/update/UpdateResourceHandle.h"
#include "clientframe/update/UpdateResourceManager.h"
#include "clientframe/update/UpdateResources.h"
#include "clientframe/ui/UICircleForUV.h"
#include "clientframe/ui/UIContainer.h"
#include "clientframe/ui/UIGeneralManager.h"
#include "clientframe/ui/UIMainManager.h"
#include "clientframe/ui/UINormalManager.h"
#include "clientframe/util/AnimationEventHandler.h"
#include "clientframe/util/CountDownAction.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/EngineTypes.h"

namespace Com::Ostrel::OstrelClientFrame {

void registerClientFrameTypes() {
    // Comes before the client classes because some of them build on engine classes, such as
    // engine::Text under LinkText and engine::Image under PolygonImage.
    engine::registerEngineTypes();
    auto& r = engine::TypeRegistry::instance();
    r.component<GameNode>("GameNode");
    r.component<UINode>("UINode");
    r.component<AppResources>("AppResources");
    r.component<LoaderManager>("LoaderManager");
    r.component<UpdateResourceHandle>("UpdateResourceHandle");
    r.component<UpdateResourceManager>("UpdateResourceManager");
    r.component<UpdateResources>("UpdateResources");
    // UIManager follows UINode, its base, and precedes the three managers that derive from it.
    // Keep that order when adding a manager.
    r.component<UIManager, UINode>("UIManager").field("windowCanvas", &UIManager::windowCanvas);
    r.component<UIGeneralManager, UIManager>("UIGeneralManager").field("BinderName", &UIGeneralManager::BinderName);
    r.component<UINormalManager, UIManager>("UINormalManager");
    r.component<UIMainManager, UIManager>("UIMainManager");
    r.component<UIContainer, UINode>("UIContainer").field("enterMaxFrame", &UIContainer::enterMaxFrame);
    r.component<CountDownAction>("CountDownAction").field("IsAuto", &CountDownAction::IsAuto);
    // Operations are member functions bound to a name, whereas fields are bound to data members. A
    // changed signature has to be checked against what the registry accepts.
    r.component<AnimationEventHandler>("AnimationEventHandler")
        .operation("DoEvent_Throw_A", &AnimationEventHandler::DoEvent_Throw_A)
        .operation("DoEvent_Throw_B", &AnimationEventHandler::DoEvent_Throw_B)
        .operation("SetTrigger", &AnimationEventHandler::SetTrigger);
    r.component<GeneralUIBtn, UINode>("GeneralUIBtn")
        .field("tagid", &GeneralUIBtn::tagid)
        .field("tagstr", &GeneralUIBtn::tagstr)
        .field("displayMode", &GeneralUIBtn::displayMode)
        .field("displayObj", &GeneralUIBtn::displayObj);
    r.component<GeneralUIIcon, UINode>("GeneralUIIcon");
    r.component<GeneralUISlider, UINode>("GeneralUISlider");
    r.component<LinkText, engine::Text>("LinkText");
    // LinkText adds its click handler through its own static function, not through the chain
    // above, and passes the class name again as text. Both strings "LinkText" must stay the same.
    LinkText::RegisterLinkOperation<LinkText>("LinkText", "OnHrefClick", &LinkText::OnHrefClick);
    // Each property here has a getter and a setter that share one name, so a plain member pointer
    // would be ambiguous. The casts pick the overload by its exact signature, first the const
    // getter, then the setter; changing a parameter type or dropping const stops the build here.
    r.component<PolygonImage, engine::Image>("PolygonImage")
        .field("m_SplitDelta", &PolygonImage::m_SplitDelta)
        .field("m_UVScale", &PolygonImage::m_UVScale)
        .field("m_PositionOffset", &PolygonImage::m_PositionOffset)
        .property("UV_X_Offset", static_cast<float (PolygonImage::*)() const>(&PolygonImage::UV_X_Offset),
                  static_cast<void (PolygonImage::*)(float)>(&PolygonImage::UV_X_Offset))
        .property("UV_Y_Offset", static_cast<float (PolygonImage::*)() const>(&PolygonImage::UV_Y_Offset),
                  static_cast<void (PolygonImage::*)(float)>(&PolygonImage::UV_Y_Offset))
        .property("UV_Scale", static_cast<float (PolygonImage::*)() const>(&PolygonImage::UV_Scale),
                  static_cast<void (PolygonImage::*)(float)>(&PolygonImage::UV_Scale));
    r.component<UICircleForUV, engine::Image>("UICircleForUV")
        .field("FILL_PERCENT", &UICircleForUV::FILL_PERCENT)
        .property("segments", static_cast<int (UICircleForUV::*)() const>(&UICircleForUV::segments),
                  static_cast<void (UICircleForUV::*)(int)>(&UICircleForUV::segments))
        .property("center", static_cast<float (UICircleForUV::*)() const>(&UICircleForUV::center),
                  static_cast<void (UICircleForUV::*)(float)>(&UICircleForUV::center))
        .property("uvscale", static_cast<float (UICircleForUV::*)() const>(&UICircleForUV::uvscale),
                  static_cast<void (UICircleForUV::*)(float)>(&UICircleForUV::uvscale))
        .property("thickness", static_cast<float (UICircleForUV::*)() const>(&UICircleForUV::thickness),
                  static_cast<void (UICircleForUV::*)(float)>(&UICircleForUV::thickness));
    ResManagerTable::registerRecord();
}

}  // namespace Com::Ostrel::OstrelClientFrame
