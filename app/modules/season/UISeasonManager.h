#pragma once
// The season card's window "SeasonUIPanel": the content picture ("ContentPanelBG"/
// "ContentImage") and the poem ("PoemPanelBG"/"PoemImage"). A shown card starts with its
// first picture and narration; one second after that narration ends come the second picture,
// the poem and the second narration. Its sound goes through the AudioManager.
//
// The timed second content belongs to the card it was started for: closing or resetting the
// card (back to scanning, the window hidden) cancels it, and showing a card cancels one still
// pending, so it never appears over another card.
//
// A module window (ContentModuleWindow) without open and close callbacks: Open(seasoninfo)
// keeps the card to show, and the display model shows it (FreshScan(false)) in the same found
// notification. While shown, the window has CloseUI on the scan window's reset action.
#include <memory>
#include <optional>
#include <string>

#include "app/modules/base/ContentModuleWindow.h"
#include "app/modules/season/SeasonInfo.h"
#include "clientframe/node/UINode.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class UISeasonManager : public ContentModuleWindow<UISeasonManager> {
public:
    static constexpr const char* kWindowName = "SeasonUIPanel";

    // The card to show, set by Open.
    inline static std::shared_ptr<SeasonInfo> seasoninfo;

    // Seconds from the first content to the second: the first narration's length + 1 (1
    // without a clip).
    float freshtimer = 0.0f;
    // The narration now playing, or none.
    std::optional<std::string> nowaudioname;
    engine::Ref<OstrelClientFrame::UINode> contentImage;
    engine::Ref<OstrelClientFrame::UINode> poemPanel;
    engine::Ref<OstrelClientFrame::UINode> poemImage;

    using OstrelClientFrame::UIWindow<UISeasonManager>::Open;
    static UISeasonManager* Open(std::shared_ptr<SeasonInfo> _seasoninfo);
    static UISeasonManager* Open(OstrelClientFrame::UIManager* uiparent, std::shared_ptr<SeasonInfo> _seasoninfo,
                                 const std::function<void()>& callback);

    // true: back to scanning (sound stopped, window hidden, the second content cancelled);
    // false: shows the card's first content.
    void FreshScan(bool isOpen);
    // The second content and the poem, with the second narration.
    void ChangeContent();
    // The scan window's reset: back to scanning.
    void CloseUI();

protected:
    void onCreate() override;
    void onEnable() override;
    void onDisable() override;

private:
    static constexpr const char* kChangeTask = "ChangeContent";
    engine::FrameTask<> changeAfter(float seconds, std::shared_ptr<SeasonInfo> card);
};

}  // namespace Com::Ostrel::App
