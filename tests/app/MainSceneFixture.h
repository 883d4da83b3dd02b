#pragma once
// A fresh engine on a copy of the app's built-in resources (with two small content-manager
// templates added), a temporary packaged and writable folder, a resource manager that
// survives scene loads, the app's tracker factory installed, and a catalog made from tables
// the test gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/AppTypes.h"
#include "app/ar/OstrelVistraTrackerFactory.h"
#include "app/windows/UIMainMenuContent.h"
#include "app/windows/UIScan.h"
#include "clientframe/table/XMLHandle.h"
#include "clientframe/update/UpdateResourceManager.h"
#include "engine/core/RectTransform.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "logicframe/binder/GameResources.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/catalog/TableData.h"
#include "logicframe/frame/GeneralMainFrame.h"
#include "logicframe/frame/SceneFrame.h"
#include "logicframe/tracker/OstrelARTrackerFactory.h"
#include "tests/engine/EngineFixture.h"

namespace apptest {

namespace fs = std::filesystem;

class MainSceneTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Com::Ostrel::App::registerAppTypes();
        resetRun();
        const fs::path builtin = root_ / "app-builtin";
        fs::copy(OSTREL_SOURCE_DIR "/data/builtin", builtin, fs::copy_options::recursive);
        // Content managers: plain objects, so that the test sees which ones were made.
        for (const char* name : {"AnimalManager", "SeasonManager"}) {
            std::ofstream(builtin / (std::string(name) + ".json")) << R"({"name": ")" << name << R"("})";
        }
        options_.builtinDir = builtin;
        options_.packagedDir = root_ / "packaged";
        fs::create_directories(options_.packagedDir);
        restartEngine();
        engine::SceneObject* holder = engine::SceneObject::create("Resources");
        engine::dontDestroyOnLoad(holder);
        res = holder->addComponent<Com::Ostrel::WebARLogicFrame::GameResources>();
        Com::Ostrel::App::OstrelVistraTrackerFactory::InitFactory();
    }
    void TearDown() override {
        EngineTest::TearDown();
        resetRun();
        engine::Log::consoleEnabled(false);
    }
    static void resetRun() {
        using namespace Com::Ostrel;
        WebARLogicFrame::SceneFrame::Reset();
        WebARLogicFrame::GeneralMainFrame::ResetForRun();
        OstrelClientFrame::UpdateResourceManager::ResetForRun();
        OstrelClientFrame::UpdateResourceManager::checkedStates.reset();
        WebARLogicFrame::AppData::isDownLoading = false;
        WebARLogicFrame::AppData::isResLoading = false;
        WebARLogicFrame::AppData::isTracking = false;
        WebARLogicFrame::OstrelARTrackerFactory::Instance.reset();
        App::UIScan::clickARButtonHandle.clear();
        App::UIScan::clickLogoButtonHandler.clear();
        App::UIMainMenuContent::BarChanged.clear();
    }

    // Tables as rows of `info` elements, by table name.
    void table(const std::string& name, const std::string& rows) {
        res->xmlhash.insert_or_assign(name, Com::Ostrel::OstrelClientFrame::XMLHandle::parsexml("<root>" + rows + "</root>"));
    }
    void buildCatalog() {
        if (!res->xmlhash.contains("artresmanager")) table("artresmanager", "");
        Com::Ostrel::WebARLogicFrame::TableData::Instance().initTableData();
        Com::Ostrel::WebARLogicFrame::AppData::InitData();
    }
    // The update state of each key, as a finished version check would give it.
    void states(const std::map<std::string, Com::Ostrel::OstrelClientFrame::UpdateState>& s) {
        engine::OrderedMap<std::string, Com::Ostrel::OstrelClientFrame::UpdateState> m;
        for (const auto& [k, v] : s) m.insert_or_assign(k, v);
        Com::Ostrel::OstrelClientFrame::UpdateResourceManager::checkedStates = m;
        Com::Ostrel::OstrelClientFrame::UpdateResourceManager::UpdateChecked = true;
    }


    Com::Ostrel::WebARLogicFrame::GameResources* res = nullptr;
};

}  // namespace apptest
