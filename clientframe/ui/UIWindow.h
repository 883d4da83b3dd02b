#pragma once
// The window class convention, one piece for every window class that other code opens by
// class rather than through a manager reference:
//
//   class UIAnimalManager : public UINode, public UIWindow<UIAnimalManager> {
//   public:
//       static constexpr const char* kWindowName = "UIAnimalPanel";
//   protected:
//       void onCreate() override { Instance = this; ... }
//   };
//   UIAnimalManager::Open();
//
// Members: MyManager (set by the two-argument Open), Manager (MyManager while alive, else the
// main UI manager), GeneralManager, uiName (set by Open), Instance (set by the window itself
// when it is created), OpenHandle (run before every Open) and CloseHandle (after every
// Close). A class the convention gives no hooks or Instance simply leaves them unused.
#include <functional>
#include <optional>
#include <string>

#include "clientframe/ui/UIMainManager.h"
#include "engine/core/Action.h"

namespace Com::Ostrel::OstrelClientFrame {

template <class Self>
class UIWindow {
public:
    inline static engine::Ref<UIManager> MyManager;
    inline static std::optional<std::string> uiName;
    inline static engine::Ref<Self> Instance;
    inline static engine::Action<> OpenHandle;
    inline static engine::Action<> CloseHandle;

    static UIManager* Manager() {
        if (MyManager) return MyManager.get();
        return UIMainManager::Instance.get();
    }
    static UIManager* GeneralManager() { return UIMainManager::Instance.get(); }

    // Opens the window on "NormalStage" of Manager; nullptr (nothing opened) without one.
    static Self* Open() {
        UIManager* manager = Manager();
        if (!manager) return nullptr;
        OpenHandle();
        uiName = std::string(Self::kWindowName);
        return manager->template openlistUI<Self>(*uiName, "", UIManager::kNormalStage, {});
    }
    static Self* Open(UIManager* uiparent, const std::function<void()>& callback) {
        MyManager = engine::Ref<UIManager>(uiparent);
        Self* window = Open();
        if (callback) callback();
        return window;
    }
    static void Close() {
        UIManager* manager = Manager();
        if (!manager || !uiName) return;
        manager->closeUI(*uiName);
        CloseHandle();
    }
};

}  // namespace Com::Ostrel::OstrelClientFrame
