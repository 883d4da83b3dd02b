/*
 * Builds the main menu's scrolling column: one entry per menu record, stacked under the banner.
 * onCreate finds the base map and gives the banner row its BannerScroll, FreshList creates the
 * entries and Layout places them and sizes the scroll content. All three stop when the base map is
 * missing.
 */
#include "app/windows/UIMainMenu.h"

#include <algorithm>

#include "app/windows/BannerScroll.h"
#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "logicframe/catalog/MenuData.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::UINode;

void UIMainMenu::onCreate() {
    baseMap = require("MainPanel/ContentScrollRect/Viewport/BaseMap");
    if (!baseMap) return;
    if (UINode* all = baseMap->require("Banner/Viewport/AllContent")) {
        bannerScroll = all->sceneObject().getComponent<BannerScroll>();
        if (!bannerScroll) bannerScroll = all->sceneObject().addComponent<BannerScroll>();
    }
    FreshList();
}

// Appends to uIMainMenuContents without removing earlier entries, so a second call would add a
// second set.
void UIMainMenu::FreshList() {
    if (!baseMap) return;
    for (const auto& menu : WebARLogicFrame::MenuData::MenuDatas) {
        // Each entry is named after its menu ("UIMenuContent1" for menu 1), so that a script
        // or a test can reach a given product's entry.
        const std::string entryName = std::string(UIMainMenuContent::kTemplateName) + (menu ? std::to_string(menu->id) : "");
        auto* entry = UINode::CreateUIPrefab<UIMainMenuContent>(UIMainMenuContent::kTemplateName, baseMap.get(), -1, entryName);
        if (!entry) {
            engine::Log::Error("UIMainMenu: the entry template \"{0}\" is missing", UIMainMenuContent::kTemplateName);
            // The same template serves each record, so the loop ends here; entries made so far are
            // still laid out.
            break;
        }
        entry->FreshList(menu);
        uIMainMenuContents.emplace_back(entry);
    }
    Layout();
}

void UIMainMenu::Layout() {
    if (!baseMap) return;
    float y = 0;
    if (UINode* banner = (*baseMap)["Banner"]) {
        engine::RectTransform& r = banner->rectTrans();
        y = r.anchoredPosition.y - r.rect().height - kGap;  // the banner hangs from the top
    }
    for (const auto& e : uIMainMenuContents) {
        UIMainMenuContent* entry = e.get();
        // Hidden entries take no room, so Layout has to run again after one is shown or hidden.
        if (!entry || !entry->sceneObject().activeSelf()) continue;
        engine::RectTransform& r = entry->rectTrans();
        // Anchors and pivot at the top centre make y the entry's top edge; they are set before the
        // height is read, which stretched anchors would affect.
        r.anchorMin = r.anchorMax = {0.5f, 1.0f};
        r.pivot = {0.5f, 1.0f};
        r.anchoredPosition = {0.0f, y};
        y -= r.rect().height + kGap;
    }
    engine::RectTransform& content = baseMap->rectTrans();
    // y runs downwards, so -y is the height: if kGap were 10, a 300 high banner at 0 and two 200
    // high entries would give 730, with the last gap included.
    content.setSizeWithCurrentAnchors(1, std::max(-y, 0.0f));
}

}  // namespace Com::Ostrel::App
