#pragma once
// The animal cards' module in a main scene: the real "AnimalManager" and "UIAnimalPanel"
// templates, small card models (the animal and its bionic counterpart under the first child),
// pictures and narrations as built-in resources, a catalog and the module's tables, and a
// running scan (the main logic manager with its tracker on the scripted tracking source).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/modules/animal/AnimalManager.h"
#include "app/modules/animal/AnimalTableData.h"
#include "app/modules/animal/DisplayAnimalModel.h"
#include "app/modules/animal/UIAnimalManager.h"
#include "tests/app/ModuleSceneFixture.h"

namespace apptest {

class AnimalModuleTest : public ModuleSceneTest {
protected:
    void SetUp() override {
        ModuleSceneTest::SetUp();
        using namespace Com::Ostrel;
        fs::copy_file(OSTREL_SOURCE_DIR "/data/builtin/AnimalManager.json", builtin_ / "AnimalManager.json",
                      fs::copy_options::overwrite_existing);
        for (const char* animal : {"tiger", "panda"}) {
            model(std::string(animal) + "_model", true);
            for (const char* picture : {"_title", "_bionic"}) this->picture(animal + std::string(picture));
            for (const char* narration : {"_titlesound", "_bionicsound"}) sound("Audio/" + std::string(animal) + narration, 2.0);
        }
        model("flat_model", false);
        table("menu", R"(<info id="1" name="动物卡片" groupids="1"/>)");
        table("contentgroup", R"(<info id="1" name="AnimalCard" logicScene="AnimalManager"/>)");
        table("displayinfo_animalcard", R"(<info id="101" group="1" name="tiger" targetfile="png" type="image" productId="1001" productName="老虎卡"/>
             <info id="102" group="1" name="panda" targetfile="png" type="image" productId="1002" productName="熊猫卡"/>
             <info id="103" group="1" name="flat" targetfile="png" type="image"/>
             <info id="104" group="1" name="ghost" targetfile="png" type="image"/>
             <info id="105" group="1" name="loose" targetfile="png" type="image"/>)");
        table("displayanimalworlddata_test", R"(
             <info id="101" name="tiger" tname="tiger" modelname="_model" titleicon="_title" bionicicon="_bionic" titlesound="_titlesound" bionicsound="_bionicsound" callsound="_callsound"/>
             <info id="102" name="panda" tname="panda" modelname="_model" titleicon="_title" bionicicon="_bionic" titlesound="_titlesound" bionicsound="_bionicsound"/>
             <info id="103" name="flat" tname="tiger" modelname="flat_model" titleicon="_title" bionicicon="_bionic"/>
             <info id="104" name="ghost" tname="ghost" modelname="_model"/>
             <info id="105" name="loose" tname="panda" modelname="_model" titleicon="_title"/>
             <info id="106" name="nocard" tname="tiger" modelname="_model"/>)");
        table("animalworldmodeldata_test", R"(<info id="101" targetid="1" modelpos="0,0.05,0" modelscale="2" modelangle="0,90,0"/>
             <info id="102" targetid="2" modelpos="0,0,0" modelscale="1" modelangle="0,180,0"/>
             <info id="103" targetid="3" modelpos="0,0,0" modelscale="1" modelangle="0,0,0"/>
             <info id="104" targetid="4" modelpos="0,0,0" modelscale="1" modelangle="0,0,0"/>)");
        startScanning();
        ASSERT_TRUE(App::AnimalManager::Instance);
    }
    void TearDown() override {
        using namespace Com::Ostrel::App;
        AnimalTableData::ResetForRun();
        UIAnimalManager::ChangeEvent = nullptr;
        UIAnimalManager::MyManager.reset();
        UIAnimalManager::uiName.reset();
        MainSceneTest::TearDown();
    }

    // A card model: the root, its first child "Body" (with a second child that is no variant
    // holder), and under "Body" the animal "before" and its counterpart "after".
    void model(const std::string& name, bool variants) {
        std::ofstream(builtin_ / (name + ".json"))
            << R"({"name": "m", "transform": {"position": [5, 5, 5], "scale": [1.5, 1.5, 1.5]}, "children": [{"name": "Body", "children": )"
            << (variants ? R"([{"name": "before"}, {"name": "after"}])" : R"([{"name": "only"}])") << R"(}, {"name": "Shadow"}]})";
    }

    Com::Ostrel::App::DisplayAnimalModel* display() { return Com::Ostrel::App::DisplayAnimalModel::Instance.get(); }
    Com::Ostrel::App::UIAnimalManager* window() { return Com::Ostrel::App::UIAnimalManager::Instance.get(); }
    Com::Ostrel::OstrelClientFrame::GameNode* shown(const std::string& name) {
        return display() ? display()->trackerModel(name) : nullptr;
    }
};

}  // namespace apptest
