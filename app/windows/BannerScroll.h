#pragma once
// The looping banner carousel at the top of the home panel: the children of "AllContent" (the
// banners, named by their 1-based numbers) in slots 915 apart, the banner at child index 1
// highlighted (scale 1, the others 0.8), one dot a banner in "AllCirclePoint". A swipe of more
// than 100 pixels advances or goes back by one; a shorter one springs back; four seconds
// without a touch advance it by itself.
//
// Resting layout: the banner at child index j < n − 1 sits at slot j + 1, the last child at
// slot 0; slot k is at x = −366.5 + 915 k. The dot shown is the one of the number in child 0's
// name; a name that is not a number of a dot shows none.
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "clientframe/node/UINode.h"
#include "engine/core/FrameTask.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

namespace Com::Ostrel::App {

class BannerScroll : public OstrelClientFrame::UINode {
public:
    engine::Ref<OstrelClientFrame::UINode> Viewport;
    engine::Ref<OstrelClientFrame::UINode> AllContent;
    engine::Ref<OstrelClientFrame::UINode> AllCirclePoint;
    engine::Ref<engine::ToggleGroup> toggleGroup;
    std::vector<engine::Ref<engine::Toggle>> CircleToggle;
    std::vector<float> movePosX;
    std::vector<glm::vec2> AllInitPos;
    bool isEnterScroll = false;
    bool CanScroll = true;
    bool isLoopScroll = true;
    float timer = 0;
    float StartPosX = 0, PreviousPosX = 0, SecondPosX = 0, EndPosX = 0, offset = 0;

    static constexpr float kFirstSlot = -366.5f;
    static constexpr float kSlotStep = 915.0f;
    static constexpr float kSwipe = 100.0f;
    static constexpr float kIdleAdvance = 4.0f;

    void EnterRange() { isEnterScroll = true; }
    void OutRange() { isEnterScroll = false; }
    // Waits `time` seconds, then runs `action`.
    engine::FrameTask<> DelayTime(float time, std::function<void()> action);

    // The dot index the name of a banner selects, or -1.
    int dotFor(const std::string& bannerName) const;

protected:
    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;
    void onDisable() override;

private:
    void Init();
    void advance(float duration, bool fromLoop);
    void goBack(float duration);
    void showDot();
    engine::RectTransform* banner(int index) const;
    int count() const;
    float slot(int k) const;
    float pixelsPerUnit() const;
};

}  // namespace Com::Ostrel::App
