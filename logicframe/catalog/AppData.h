#pragma once
// App-wide state shared by the frames, the menu and the content modules.
#include <cstdint>
#include <memory>
#include <string>

namespace Com::Ostrel::WebARLogicFrame {

class AppData {
public:
    inline static std::unique_ptr<AppData> Instance;
    // The menu the logic was started for.
    inline static std::int32_t StartMenuID = 0;
    inline static std::string NowDisplayInfo;
    inline static std::string NowSceneName;
    // Content modules hide their jump buttons while it is set.
    inline static bool CloseTracker = false;
    // A recognised target is being shown: further found events are ignored.
    inline static bool isTracking = false;
    // A menu's update or resource load is in progress.
    inline static bool isDownLoading = false;
    inline static bool isResLoading = false;

    // Makes Instance, then the display-info views, then the menu views.
    static void InitData();
};

}  // namespace Com::Ostrel::WebARLogicFrame
