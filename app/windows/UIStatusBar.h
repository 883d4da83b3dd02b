#pragma once
// The status bar widget: the local time ("TimeText"), the battery level ("battery"/"batteryText")
// and the network kind ("wifi" or the mobile "data" icon), refreshed every second.
#include <string>

#include "clientframe/node/UINode.h"

namespace Com::Ostrel::App {

class UIStatusBar : public OstrelClientFrame::UINode {
public:
    engine::Ref<OstrelClientFrame::UINode> TimeText;
    engine::Ref<OstrelClientFrame::UINode> data;
    engine::Ref<OstrelClientFrame::UINode> wifi;
    engine::Ref<OstrelClientFrame::UINode> batteryText;
    float time = 0;

    // The device's local time as a short time ("HH:mm").
    static std::string shortTime();
    // The battery level shown: "{0}%" of the level × 100, or of 100 when it is not known.
    static std::string batteryLabel(float level);
    void Refresh();

protected:
    void onFirstFrame() override;
    void onFrame() override;
};

}  // namespace Com::Ostrel::App
