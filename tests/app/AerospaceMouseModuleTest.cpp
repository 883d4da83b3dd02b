// The aerospace mouse pad's module: a found picture shows its model, placed from its row, with
// the scan overlay in its content layout and no window; NowTargetKey is kept only for a picture
// whose model shows; the tables are read under their exact names only.
#include <gtest/gtest.h>

#include "app/modules/aerospacemouse/AerospaceMouseManager.h"
#include "app/modules/aerospacemouse/AerospaceMouseTableData.h"
#include "app/modules/aerospacemouse/DisplayAerospaceMouseModel.h"
#include "app/windows/UIScan.h"
#include "clientframe/ui/UIMainManager.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/tracker/OperationalARModel.h"
#include "tests/app/ModuleSceneFixture.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::OstrelClientFrame::GameNode;
using Com::Ostrel::WebARLogicFrame::AppData;
using engine::LogLevel;

namespace apptest {
namespace {

// Every object below `t`, inactive ones included.
int objectsBelow(const engine::Transform& t) {
    int n = t.childCount();
    // The object itself is not counted: two children, one of which has three of its own, give 2 +
    // 3 = 5.
    for (int i = 0; i < t.childCount(); ++i) n += objectsBelow(*t.getChild(i));
    return n;
}

// The tables hold three kinds of picture. "rocket" is complete, "satellite" has a catalog picture
// but its display row sits in a table with another name, and "nocard" has a display row but no
// catalog picture.
class AerospaceMouseModuleTest : public ModuleSceneTest {
protected:
    void SetUp() override {
        ModuleSceneTest::SetUp();
        saveText("rocket_model.json", R"({"name": "r", "transform": {"scale": [1.5, 1.5, 1.5]}, "children": [{"name": "Rocket"}, {"name": "Pad"}]})");
        // The chain runs by ids: menu 6 names group 5, group 5 names the logic scene, and the
        // pictures belong to group 5.
        table("menu", R"(<info id="6" name="航天鼠标垫" groupids="5"/>)");
        table("contentgroup", R"(<info id="5" name="AerospaceMouse" logicScene="AerospaceMouseManager"/>)");
        table("displayinfo_aerospacemouse", R"(<info id="501" group="5" name="rocket" targetfile="png" type="image" productId="5001" productName="火箭"/>
             <info id="502" group="5" name="satellite" targetfile="png" type="image" productId="5002" productName="卫星"/>)");
        table("displayAerospaceMousedata", R"(<info id="501" name="rocket" modelname="rocket_model"/>
             <info id="503" name="nocard" modelname="_model"/>)");
        table("AerospaceMousemodeldata", R"(<info id="501" targetid="501" modelpos="0,0.02,0" modelscale="2" modelangle="0,180,0"/>)");
        table("displayAerospaceMousedata_extra", R"(<info id="502" name="satellite" modelname="rocket_model"/>)");
        // Comes after the model and the tables, since the scan and the module work from them.
        startScanning();
        ASSERT_TRUE(AerospaceMouseManager::Instance);
    }
    void TearDown() override {
        // The module's tables live in a static instance, so without this reset they would carry
        // over into the next test.
        AerospaceMouseTableData::ResetForRun();
        ModuleSceneTest::TearDown();
    }

    DisplayAerospaceMouseModel* display() { return DisplayAerospaceMouseModel::Instance.get(); }
    // Gives nullptr both when there is no display and when it holds no model under that name.
    GameNode* shown(const std::string& name) { return display() ? display()->trackerModel(name) : nullptr; }
};

TEST_F(AerospaceMouseModuleTest, AFoundPictureShowsItsPlacedModelWithoutAWindowAndTheResetClearsIt) {
    const engine::Transform& ui = Com::Ostrel::OstrelClientFrame::UIMainManager::Instance->transform();
    // Counted before the picture is found, so that the same count afterwards shows that nothing
    // was added to the UI.
    const int uiObjects = objectsBelow(ui);
    found("rocket");
    ASSERT_TRUE(AppData::isTracking);
    EXPECT_EQ(AerospaceMouseManager::Instance->NowTargetKey, "rocket");
    GameNode* rocket = shown("rocket");
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->transform().parent(), nullptr);
    EXPECT_TRUE(near(rocket->transform().localPosition(), {0, 0.02f, 0}));
    EXPECT_TRUE(near(rocket->transform().localEulerAngles(), {0, 180, 0}));
    EXPECT_TRUE(near(rocket->transform().localScale(), glm::vec3(1.5f)));
    // The row's modelscale of 2 goes to the first child, while the root keeps the template's 1.5,
    // so "Rocket" appears at 1.5 * 2 = 3 times its size.
    EXPECT_TRUE(near(rocket->transform().getChild(0)->localScale(), glm::vec3(2.0f)));
    EXPECT_EQ(rocket->sceneObject().getComponent<Com::Ostrel::WebARLogicFrame::OperationalARModel>(), nullptr);
    EXPECT_TRUE(UIScan::Instance->backButton->active()) << "the scan overlay in its content layout";
    EXPECT_FALSE(UIScan::Instance->ScanArea->active());
    EXPECT_EQ(objectsBelow(ui), uiObjects) << "no window opens";
    EXPECT_EQ(log_.count("发送埋点：501：rocket"), 1u);
    EXPECT_FALSE(log_.contains(LogLevel::Error, "")) << log_.texts().back();

    // Losing the picture clears the key but leaves the model in the scene; the back button is what
    // removes it and ends the tracking state.
    lost("rocket");
    EXPECT_FALSE(AerospaceMouseManager::Instance->NowTargetKey);
    EXPECT_EQ(shown("rocket"), rocket) << "detached: it stays";
    tap("UIScan/backButton");
    EXPECT_EQ(shown("rocket"), nullptr);
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_TRUE(UIScan::Instance->ScanArea->active()) << "the scan layout again";
}

TEST_F(AerospaceMouseModuleTest, APictureTheTrackerDoesNotKnowIsLoggedAndNotKept) {
    // The handler is called directly because the catalog has no picture of this name that the
    // tracker could find.
    AerospaceMouseManager::Instance->OnImageFoundHandle("nocard");
    EXPECT_TRUE(log_.contains(LogLevel::Error, "检测到未实现的识别图nocard"));
    EXPECT_FALSE(AerospaceMouseManager::Instance->NowTargetKey) << "a key is kept only for a picture that shows";
    EXPECT_FALSE(AppData::isTracking);

    // Only the exact table names: the second table's picture is not the module's.
    found("satellite");
    // "satellite" is a catalog picture, but its display row is only in the table ending in
    // "_extra", which the module does not read. So no model shows and displayRow() gives nullptr.
    EXPECT_EQ(shown("satellite"), nullptr);
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_EQ(AerospaceMouseTableData::Instance().displayRow("satellite"), nullptr);
}

}  // namespace
}  // namespace apptest
