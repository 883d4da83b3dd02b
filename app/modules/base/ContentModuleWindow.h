#pragma once
// The base of a content module's window: the window contract (UIWindow<Self>: Open, Close,
// MyManager, Manager, uiName, Instance, OpenHandle, CloseHandle) and the two pieces every
// module window repeats on top of it:
// - when created it becomes Instance and hides itself; the module's display model shows and
//   fills it in the same found notification that opened it (a window class that overrides
//   onCreate calls this one first, then finds its children);
// - FreshScanOverlay(isOpen) switches the scan overlay and the window together: true back to
//   scanning (the overlay looks for a target again, the window hides), false the window shown
//   with the overlay in its content layout (its back button, the scan hint);
// - ShowNode and SetPicture, for the children it found.
//
//   class UIAnimalManager : public ContentModuleWindow<UIAnimalManager> {
//   public:
//       static constexpr const char* kWindowName = "UIAnimalPanel";
//   };
#include <string>

#include "app/windows/UIScan.h"
#include "clientframe/node/UINode.h"
#include "clientframe/ui/GeneralUIIcon.h"
#include "clientframe/ui/UIWindow.h"

namespace Com::Ostrel::App {

template <class Self>
class ContentModuleWindow : public OstrelClientFrame::UINode, public OstrelClientFrame::UIWindow<Self> {
protected:
    void onCreate() override {
        OstrelClientFrame::UIWindow<Self>::Instance = static_cast<Self*>(this);
        active(false);
    }

    void FreshScanOverlay(bool isOpen) {
        UIScan::FreshList(isOpen, false);
        active(!isOpen);
    }

    // Shows or hides a child the window found (nothing for one it did not).
    static void ShowNode(const engine::Ref<OstrelClientFrame::UINode>& node, bool on) {
        if (node) node->active(on);
    }
    // Shows a picture by name on a child's image (nothing for a child without one).
    static void SetPicture(OstrelClientFrame::UINode* node, const std::string& name) {
        if (!node) return;
        if (auto* icon = node->UIimg()) icon->seticon(name);
    }
    static void SetPicture(const engine::Ref<OstrelClientFrame::UINode>& node, const std::string& name) {
        SetPicture(node.get(), name);
    }
};

}  // namespace Com::Ostrel::App
