// The module base with two modules on one tracker: the animal cards and a small module of
// star cards made on the base here (no window, no NowTargetKey). A target of one module
// opens only that module, and the other's targets are ignored until the scan window's reset;
// a module that runs attached follows its target and closes on the loss; a target of the
// module that the tracker does not know is logged on found and on lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/modules/base/ContentModuleManager.h"
#include "app/windows/UIScan.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"
#include "tests/app/AnimalModuleFixture.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::OstrelClientFrame::GameNode;
using Com::Ostrel::WebARLogicFrame::AppData;
using Com::Ostrel::WebARLogicFrame::DisplayARTrackerModel;
using engine::LogLevel;

namespace apptest {
namespace {

class StarCardModel : public DisplayARTrackerModel {
public:
    std::string GetModelName(const std::string& trackerName) override { return trackerName + "_model"; }
};

class StarCardManager : public ContentModuleManager {
public:
    // "comet" is a star card the catalog gives no target.
    inline static const std::vector<std::string> cards{"star", "moon", "comet"};

    engine::Ref<StarCardModel> display;
    std::vector<std::string> accepted;
    std::vector<std::string> detachedLosses;

    void InitList() override { display = addDisplayModel<StarCardModel>(); }
    GameNode* shown(const std::string& name) const { return display ? display->trackerModel(name) : nullptr; }

protected:
    bool ownsTarget(const std::string& targetKey) const override {
        return std::find(cards.begin(), cards.end(), targetKey) != cards.end();
    }
    DisplayARTrackerModel* modelDisplay() const override { return display.get(); }
    void onTargetAccepted(const std::string& targetKey) override { accepted.push_back(targetKey); }
    void onDetachedLost(const std::string& targetKey) override { detachedLosses.push_back(targetKey); }
};

class ContentModuleTest : public AnimalModuleTest {
protected:
    void SetUp() override {
        AnimalModuleTest::SetUp();
        model("star_model", false);
        model("moon_model", false);
        table("displayinfo_starcard", R"(<info id="201" group="1" name="star" targetfile="png" type="image"/>
             <info id="202" group="1" name="moon" targetfile="png" type="image"/>)");
        buildCatalog();
        main->ostrelARTracker->InitARTracker();  // the star cards' anchors
        stars = GameNode::CreateGameNode<StarCardManager>("StarCardManager", &main->sceneObject());
        eng().runFrame();  // its first frame
        ASSERT_TRUE(stars->ostrelARTracker);
        ASSERT_TRUE(stars->display);
    }
    // What the scan window's back button raises (shown only while a module's window is open).
    static void resetScan() { UIScan::clickARButtonHandle(); }

    StarCardManager* stars = nullptr;
};

TEST_F(ContentModuleTest, ATargetOpensOnlyItsModuleAndTheOtherModulesWaitForTheReset) {
    found("star");
    engine::Ref<GameNode> star(stars->shown("star"));
    ASSERT_TRUE(star);
    EXPECT_EQ(star->transform().parent(), nullptr) << "detached: in the world";
    EXPECT_EQ(stars->accepted, std::vector<std::string>{"star"});
    EXPECT_TRUE(AppData::isTracking);
    EXPECT_FALSE(AnimalManager::Instance->NowTargetKey);
    EXPECT_TRUE(!window() || !window()->active()) << "the animal window stays closed";
    EXPECT_TRUE(display()->trackerModels.empty());
    EXPECT_EQ(log_.count("发送埋点：201：star"), 1u);

    // The other module's card, and the module's own second card, wait while the star shows;
    // the star's loss leaves it standing.
    found("tiger");
    found("moon");
    EXPECT_EQ(shown("tiger"), nullptr);
    EXPECT_FALSE(AnimalManager::Instance->NowTargetKey);
    EXPECT_EQ(stars->shown("moon"), nullptr);
    lost("star");
    lost("moon");
    EXPECT_EQ(stars->detachedLosses, (std::vector<std::string>{"star", "moon"}));
    EXPECT_TRUE(star);
    found("panda");
    EXPECT_EQ(shown("panda"), nullptr);
    lost("tiger");
    lost("panda");

    // The reset clears the star; once recognition is back the animal card opens, and now the
    // star cards wait.
    resetScan();
    EXPECT_FALSE(star) << "destroyed";
    EXPECT_FALSE(AppData::isTracking);
    eng().runFor(1.1);
    found("tiger");
    ASSERT_NE(shown("tiger"), nullptr);
    EXPECT_TRUE(window()->active());
    EXPECT_EQ(AnimalManager::Instance->NowTargetKey, "tiger");
    found("moon");
    EXPECT_EQ(stars->shown("moon"), nullptr);
    EXPECT_EQ(stars->accepted, std::vector<std::string>{"star"});

    lost("tiger");
    tap("UIScan/backButton");
    EXPECT_EQ(shown("tiger"), nullptr);
    eng().runFor(1.1);  // the moon, still in view, is reported again
    EXPECT_NE(stars->shown("moon"), nullptr);
    EXPECT_EQ(stars->accepted, (std::vector<std::string>{"star", "moon"}));
    EXPECT_EQ(log_.count("发送埋点："), 3u);
    EXPECT_FALSE(log_.contains(LogLevel::Error, "")) << log_.texts().back();
}

TEST_F(ContentModuleTest, AnAttachedModuleFollowsItsTargetAndClosesWhenItIsLost) {
    stars->isDivorceding = false;
    found("star");
    engine::Ref<GameNode> star(stars->shown("star"));
    ASSERT_TRUE(star);
    EXPECT_EQ(star->transform().parent(), &main->ostrelARTracker->anchor("star")->transform());
    lost("star");
    EXPECT_FALSE(star) << "the loss closes the model";
    EXPECT_FALSE(stars->display->isTracking);
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_TRUE(stars->detachedLosses.empty());
    found("star");
    EXPECT_NE(stars->shown("star"), nullptr) << "the next found makes it anew";
    lost("star");

    // A card of the module the tracker has no target for: logged both ways, nothing opens.
    stars->OnImageFoundHandle("comet");
    EXPECT_EQ(log_.count("检测到未实现的识别图comet"), 1u);
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_EQ(stars->accepted, (std::vector<std::string>{"star", "star"}));
    stars->OnImageLostHandle("comet");
    EXPECT_EQ(log_.count("检测到未实现的识别图comet"), 2u);
    // The animal module, detached, logs only the found of one of its cards without a target.
    AnimalManager::Instance->OnImageLostHandle("nocard");
    EXPECT_EQ(log_.count("检测到未实现的识别图nocard"), 0u);
}

}  // namespace
}  // namespace apptest
