/*
 * Lists the catalog's menus and acts on the chosen one. SelectMenuHandle enters the main scene for
 * a ready menu; for one to be downloaded or updated, download chains the update, the load, the
 * set-up of the tables and the redraw through nested callbacks. The scene is not entered
 * afterwards: that takes another choice.
 */
#include "app/windows/UIMenu.h"

#include <optional>

#include "clientframe/update/UpdateResourceManager.h"
#include "engine/core/Log.h"
#include "logicframe/binder/GameResources.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/catalog/TableData.h"
#include "logicframe/frame/SceneFrame.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::UpdateState;
using WebARLogicFrame::MenuData;

void UIMenu::onCreate() {
    MenuScrollArea = requireNode<UIMenuScrollArea>("ScrollView");
    if (!MenuScrollArea) return;
    MenuScrollArea->Fill(MenuData::MenuDatas, true);
    engine::Ref<UIMenu> self(this);
    MenuScrollArea->selectCallBack = [self](const std::shared_ptr<MenuData>& menu) {
        if (self) self->SelectMenuHandle(menu);
    };
}

void UIMenu::FreshDisplay() {
    if (MenuScrollArea) MenuScrollArea->Fill(MenuData::MenuDatas, false);
}

// The state is read at the moment of choice, not taken from the card, so a menu listed before as
// UnLoad enters the scene once it has become Normal.
void UIMenu::SelectMenuHandle(const std::shared_ptr<MenuData>& menuInfo) {
    if (!menuInfo) return;
    switch (menuInfo->updateState()) {
        case UpdateState::None: engine::Log::Error("错误：无效资源包"); break;
        case UpdateState::UnLoad:
            engine::Log::Info("资源包未下载，执行下载");
            download(menuInfo);
            break;
        case UpdateState::Update:
            engine::Log::Info("资源包有更新，执行更新");
            download(menuInfo);
            break;
        case UpdateState::Normal:
            engine::Log::Info("资源包正常，进入Main");
            WebARLogicFrame::SceneFrame::EnterSceneByName("MainScene");
            break;
    }
}

void UIMenu::download(const std::shared_ptr<MenuData>& menuInfo) {
    std::optional<std::vector<std::string>> keys;
    if (!menuInfo->TryUpdateRes(keys) || !keys) return;
    engine::Ref<UIMenu> self(this);
    OstrelClientFrame::UpdateResourceManager::SelectUpdate(keys, [self, keys](const OstrelClientFrame::UpdateOutcome&) {
        WebARLogicFrame::GameResources::LoadResForSingleBinder(
            keys,
            [self](bool, const std::vector<std::string>&) {
                // This set-up runs even when the window has gone; only the redraw needs self.
                // FreshDisplay comes last so that the list is filled after it.
                WebARLogicFrame::TableData::Instance().initTableData();
                WebARLogicFrame::AppData::InitData();
                if (self) self->FreshDisplay();
            },
            {}, {}, {}, 0);
    }, {});
}

}  // namespace Com::Ostrel::App
