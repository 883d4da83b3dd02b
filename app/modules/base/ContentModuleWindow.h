#pragma once
// The base of a content module's window: the window contract (UIWindow<Self>: Open, Close,
// MyManager, Manager, uiName, Instance, OpenHandle, CloseHandle) and the two pieces every
// module window repeats on top of it:
// - when created it becomes Instance and hides itself; the module's display model shows and
//   fills it in the same found notification that opened it (a window class that overrides
//   onCreate calls this one first, then finds its children);
// - FreshScanOverlay(isOpen) switches the scan overlay and the window together: true back to
//   scanning (the overlay looks for a target again, the window hides), false the window shown
//   with the overlay in its content layout (its back button, the scan hint).
//
//   class UIAnimalManager : public ContentModuleWindow<UIAnimalManager> {
//   public:
//       static constexpr const char* kWindowName = "UIAnimalPanel";
//   };
#include "app/windows/UIScan.h"
#include "clientframe/node/UINode.h"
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
};

}  // namespace Com::Ostrel::App
