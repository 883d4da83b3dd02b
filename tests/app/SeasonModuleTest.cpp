// The season cards' module: a found card shows its model and the window "SeasonUIPanel" with its
// first picture and narration, then, one second after that narration ends, the second picture,
// the poem and the second narration; found events are ignored while any model shows, detached
// or not; and the timed second content never outlives its card (reset, loss, another card).
#include <gtest/gtest.h>

#include <functional>

#include "app/audio/AudioManager.h"
#include "app/modules/season/ARSeasonManager.h"
#include "app/modules/season/DisPlaySeasonModel.h"
#include "app/modules/season/SeasonInfo.h"
#include "app/modules/season/SeasonTableData.h"
#include "app/modules/season/UISeasonManager.h"
#include "app/windows/UIScan.h"
#include "engine/ui/Image.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/tracker/OperationalARModel.h"
#include "tests/app/ModuleSceneFixture.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::OstrelClientFrame::GameNode;
using Com::Ostrel::WebARLogicFrame::AppData;
using engine::LogLevel;

namespace apptest {
namespace {

// The fixture packs two complete cards, spring and summer, writes the tables that tie them
// together and starts scanning. The tests then raise found and lost events, press buttons and run
// engine time, and read the result from the window, the tracker model, the narration source and
// the log. Since the poem hangs on a timer, the order of events and the seconds between them are
// what the tests really check. "lost" and "tap" are made public because lambdas call them through
// a SeasonModuleTest reference, which protected access would refuse.
class SeasonModuleTest : public ModuleSceneTest {
public:
    using ModuleSceneTest::lost;
    using ModuleSceneTest::tap;

protected:
    void SetUp() override {
        ModuleSceneTest::SetUp();
        for (const char* card : {"spring", "summer"}) {
            // The root is saved with a scale of 1.5 so that it can be told apart from the scale in
            // the card's row, which goes to the first child.
            saveText(std::string(card) + "_model.json",
                     R"({"name": "m", "transform": {"scale": [1.5, 1.5, 1.5]}, "children": [{"name": "Tree"}, {"name": "Ground"}]})");
            // The loop variable hides the fixture's function of the same name, hence "this->".
            // Spring gets spring_a, spring_b and spring_poem.
            for (const char* picture : {"_a", "_b", "_poem"}) this->picture(card + std::string(picture));
        }
        // The lengths of the first narrations set when each poem is due: 2.0 + 1 = 3.0 s for
        // spring, 1.5 + 1 = 2.5 s for summer. The waits in the tests are chosen around these two
        // moments, so a changed length means changed waits.
        packSound("spring_audioa", 2.0);
        packSound("spring_audiob", 3.0);
        packSound("summer_audioa", 1.5);
        packSound("summer_audiob", 1.0);
        table("menu", R"(<info id="2" name="四季卡片" groupids="2"/>)");
        table("contentgroup", R"(<info id="2" name="SeasonCard" logicScene="ARSeasonManager"/>)");
        // Tiger is listed here but has no season row, while the season row "nocard" has no entry
        // here. The lookup test needs both mismatches.
        table("displayinfo_seasoncard", R"(<info id="201" group="2" name="spring" targetfile="png" type="image" productId="2001" productName="春"/>
             <info id="202" group="2" name="summer" targetfile="png" type="image" productId="2002" productName="夏"/>
             <info id="203" group="2" name="autumn" targetfile="png" type="image" productId="2003" productName="秋"/>
             <info id="205" group="2" name="tiger" targetfile="png" type="image"/>)");
        // The rows stand out of id order on purpose, 202 before 201, so that the sorted registry
        // can be checked. Row 203 names a first narration that is never packed, and row 206
        // repeats the name "spring" under a later id.
        table("seasoninfo", R"(
             <info id="202" name="summer" modelprefabname="summer_model" contentuinamea="summer_a" audioa="summer_audioa" contentuinameb="summer_b" audiob="summer_audiob" poemuiname="summer_poem" modelworldpos="0,0,0" modelworldscale="1" modelworldangle="0,180,0"/>
             <info id="201" moduleid="2" index="1" name="spring" info="春天" modelprefabname="spring_model" uiprefabname="SeasonUIPanel" contentuinamea="spring_a" audioa="spring_audioa" contentuinameb="spring_b" audiob="spring_audiob" poemuiname="spring_poem" modelworldpos="0,0.1,0" modelworldscale="2" modelworldangle="0,90,0"/>
             <info id="203" name="autumn" modelprefabname="spring_model" contentuinamea="spring_a" audioa="autumn_missing" contentuinameb="spring_b" audiob="summer_audiob" poemuiname="spring_poem"/>
             <info id="204" name="nocard" modelprefabname="spring_model"/>
             <info id="206" name="spring" modelprefabname="summer_model"/>)");
        // The files and tables above have to be in place before scanning starts.
        startScanning();
        ASSERT_TRUE(ARSeasonManager::instance);
    }
    // These are static members, so they would carry rows and window state into the next test of
    // the same process.
    void TearDown() override {
        SeasonTableData::ResetForRun();
        SeasonInfo::ResetForRun();
        UISeasonManager::seasoninfo.reset();
        UISeasonManager::MyManager.reset();
        UISeasonManager::uiName.reset();
        ModuleSceneTest::TearDown();
    }

    DisPlaySeasonModel* display() { return DisPlaySeasonModel::Instance.get(); }

public:
    // Public because the lambdas of the cancellation test reach it through a reference to the
    // fixture. It is null until a window exists.
    UISeasonManager* window() { return UISeasonManager::Instance.get(); }

protected:
    // Null both when no display exists yet and when that card has no model, so a test can ask
    // before anything was found.
    GameNode* shown(const std::string& name) { return display() ? display()->trackerModel(name) : nullptr; }
    // What the AudioManager's plain sound plays now.
    static std::string narration() {
        // A missing manager or controller reads as silence, the same answer as a source that plays
        // nothing.
        SoundManager* sounds = AudioManager::audioManager.get();
        return sounds && sounds->audioContoller ? playing(sounds->audioContoller->audioSource()) : "";
    }
    bool poemShows() { return window() && window()->poemPanel->active(); }
};

TEST_F(SeasonModuleTest, AFoundCardShowsItsFirstContentThenThePoemASecondAfterItsNarrationEnds) {
    found("spring");
    ASSERT_TRUE(AppData::isTracking);
    EXPECT_EQ(ARSeasonManager::instance->NowTargetKey, "spring");
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->name(), "SeasonUIPanel");
    EXPECT_TRUE(window()->active());
    EXPECT_NE(spriteOf(window()->contentImage).find("spring_a"), std::string::npos);
    EXPECT_FALSE(poemShows());
    EXPECT_EQ(narration(), "spring_audioa");
    // The length of spring_audioa, 2.0 s, plus the fixed second gives 3.0.
    EXPECT_FLOAT_EQ(window()->freshtimer, 3.0f) << "the narration's 2 s and one more";
    EXPECT_EQ(log_.count("发送埋点：201：spring"), 1u);
    EXPECT_TRUE(UIScan::Instance->backButton->active()) << "the scan overlay shows a model";

    // The model stands in the world, placed by the card's row; no touch handling.
    GameNode* spring = shown("spring");
    ASSERT_NE(spring, nullptr);
    EXPECT_EQ(spring->transform().parent(), nullptr);
    EXPECT_TRUE(near(spring->transform().localPosition(), {0, 0.1f, 0}));
    EXPECT_TRUE(near(spring->transform().localEulerAngles(), {0, 90, 0}));
    EXPECT_TRUE(near(spring->transform().localScale(), glm::vec3(1.5f)));
    // The row's scale of 2 lands on the first child, and the root keeps the 1.5 of its file, so
    // the two multiply.
    EXPECT_TRUE(near(spring->transform().getChild(0)->localScale(), glm::vec3(2.0f)));
    EXPECT_EQ(spring->sceneObject().getComponent<Com::Ostrel::WebARLogicFrame::OperationalARModel>(), nullptr);

    // 2.9 s is just short of the 3.0 s timer, and the next 0.2 s carry it to 3.1 s, just past it.
    eng().runFor(2.9);
    EXPECT_FALSE(poemShows()) << "not before the narration's end and a second";
    eng().runFor(0.2);
    ASSERT_TRUE(poemShows());
    EXPECT_NE(spriteOf(window()->contentImage).find("spring_b"), std::string::npos);
    EXPECT_NE(spriteOf(window()->poemImage).find("spring_poem"), std::string::npos);
    EXPECT_EQ(narration(), "spring_audiob");
    EXPECT_EQ(window()->nowaudioname, "spring_audiob");
    EXPECT_TRUE(log_.contains("SeasonUIPanel shows the poem spring_poem"));

    // The back button: sound stopped, window hidden, the poem gone with it.
    tap("UIScan/backButton");
    EXPECT_FALSE(window()->active());
    // The panel's own flag is read here, so a panel that is merely hidden along with its window
    // does not pass.
    EXPECT_FALSE(window()->poemPanel->sceneObject().activeSelf());
    EXPECT_EQ(narration(), "");
    EXPECT_FALSE(window()->nowaudioname);
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_EQ(shown("spring"), nullptr);
    EXPECT_TRUE(UIScan::Instance->ScanArea->active());
    EXPECT_FALSE(log_.contains(LogLevel::Error, "")) << log_.texts().back();
}

// Autumn's first narration is not in the pack, so it adds no length and the timer is the fixed
// second alone. The second narration exists and must still play, which shows that the missing
// sound does not stop the sequence.
TEST_F(SeasonModuleTest, ACardWithoutItsFirstNarrationWaitsOneSecondForThePoem) {
    found("autumn");
    ASSERT_NE(window(), nullptr);
    EXPECT_FLOAT_EQ(window()->freshtimer, 1.0f);
    EXPECT_EQ(narration(), "");
    // 0.9 s falls before the 1.0 s timer, and the following 0.2 s bring the total to 1.1 s.
    eng().runFor(0.9);
    EXPECT_FALSE(poemShows());
    eng().runFor(0.2);
    EXPECT_TRUE(poemShows());
    EXPECT_EQ(narration(), "summer_audiob");
}

TEST_F(SeasonModuleTest, AnotherCardIsIgnoredWhileOneShowsDetachedOrNot) {
    found("spring");
    // Both values of the flag are tried, since neither may let a second card replace the one that
    // shows.
    for (bool detached : {true, false}) {
        ARSeasonManager::instance->isDivorceding = detached;
        found("summer");
        EXPECT_EQ(shown("summer"), nullptr) << "detached " << detached;
        EXPECT_EQ(ARSeasonManager::instance->NowTargetKey, "spring");
        EXPECT_NE(spriteOf(window()->contentImage).find("spring_a"), std::string::npos);
    }
    // A model of another module counts too.
    ARSeasonManager::instance->isDivorceding = true;
    lost("summer");
    lost("spring");
    tap("UIScan/backButton");
    // Recognition needs about a second to restart after the back button. Without this wait the
    // found event below could be ignored for that reason and prove nothing.
    eng().runFor(1.1);
    // Set by hand to stand for a model shown by some other module.
    AppData::isTracking = true;
    found("summer");
    EXPECT_EQ(shown("summer"), nullptr);
    // The count takes the message's prefix, so it covers every card: spring was reported once and
    // the ignored summer events not at all.
    EXPECT_EQ(log_.count("发送埋点："), 1u);
}

// The second content belongs to its card: however the card goes, its poem never appears later,
// and the next card shows its own poem on its own time.
TEST_F(SeasonModuleTest, TheSecondContentIsCancelledWithItsCard) {
    // "end" takes the card away in one particular manner. "losesTheCard" tells the loop that the
    // lost event was already sent, so that it is not sent a second time.
    struct Case {
        const char* how;
        std::function<void(SeasonModuleTest&)> end;
        bool losesTheCard;
    } cases[] = {
        {"the back button", [](SeasonModuleTest& t) { t.tap("UIScan/backButton"); }, false},
        {"the card lost while attached",
         [](SeasonModuleTest& t) {
             // While attached, losing the card closes its content. The loop sets the flag back to
             // detached afterwards.
             ARSeasonManager::instance->isDivorceding = false;
             t.lost("spring");
         },
         true},
        {"the window closed by other code", [](SeasonModuleTest& t) { t.window()->CloseUI(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ARSeasonManager::instance->isDivorceding = true;
        found("spring");
        // One second into spring's 3.0 s, so its change is still pending when the card ends.
        eng().runFor(1.0);
        c.end(*this);
        EXPECT_FALSE(window()->active());
        EXPECT_EQ(narration(), "");
        ARSeasonManager::instance->isDivorceding = true;
        if (!c.losesTheCard) lost("spring");
        // Closing the window alone can leave the model tracked, and a tracked model would make the
        // summer card ignored.
        if (display()->isTracking) display()->CloseAllTrackerModel();
        eng().runFor(1.1);  // recognition restarted
        found("summer");
        ASSERT_NE(shown("summer"), nullptr);
        // Spring's clock would now stand at 1.0 + 1.1 + 2.2 = 4.3 s, past its 3.0, while summer is
        // at 2.2 of its 2.5 s. A poem showing here could come from the stale timer alone.
        eng().runFor(2.2);  // past where the spring card's poem was due
        EXPECT_FALSE(poemShows()) << "the summer card's own timer runs";
        EXPECT_NE(spriteOf(window()->contentImage).find("summer_a"), std::string::npos);
        // Summer reaches 2.7 s, past its own 2.5.
        eng().runFor(0.5);
        EXPECT_TRUE(poemShows());
        EXPECT_NE(spriteOf(window()->poemImage).find("summer_poem"), std::string::npos);
        EXPECT_EQ(log_.count("SeasonUIPanel shows the poem spring_poem"), 0u);
        // Clears the summer card and waits for recognition, so that the next case starts from
        // scanning.
        lost("summer");
        tap("UIScan/backButton");
        eng().runFor(1.1);
    }
    // Showing a card cancels a pending change of the one before.
    found("spring");
    // The change started here would be due at 3.0 s. The second call at 2.0 s moves it to 5.0 s,
    // so at 3.5 s nothing shows and at 5.1 s the poem does.
    window()->FreshScan(false);
    eng().runFor(2.0);
    window()->FreshScan(false);
    eng().runFor(1.5);
    EXPECT_FALSE(poemShows()) << "the first change was cancelled";
    eng().runFor(1.6);
    EXPECT_TRUE(poemShows());
    // One message in the whole test: the cancelled timers of the loop and of the first call left
    // none.
    EXPECT_EQ(log_.count("SeasonUIPanel shows the poem spring_poem"), 1u);
}

// The registry is filled from the table while scanning starts, so the test reads it without any
// card being found. Sharing a name costs a row its place in the name lookup but not in the id
// lookup or the ordered list.
TEST_F(SeasonModuleTest, TheRegistriesHoldEveryRowByIdAndByNameAndLookupsSayWhatIsUnknown) {
    std::vector<std::int32_t> ids;
    for (const auto& view : SeasonInfo::displayInfos) ids.push_back(view->id);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{201, 202, 203, 204, 206})) << "ascending id";
    EXPECT_EQ(SeasonInfo::SeasonInfoDicForID.size(), 5u);
    ASSERT_TRUE(SeasonInfo::GetNowSeasonInfo("spring"));
    EXPECT_EQ(SeasonInfo::GetNowSeasonInfo("spring")->id, 201) << "the first row of a name keeps it";
    EXPECT_TRUE(log_.contains(LogLevel::Warning, "The season card 206 has the name \"spring\""));
    EXPECT_EQ(SeasonInfo::GetNowSeasonInfo(202)->name(), "summer");
    EXPECT_EQ(SeasonInfo::GetNowSeasonInfo("winter"), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "未知的卡片名称：winter"));
    EXPECT_EQ(SeasonInfo::GetNowSeasonInfo(99), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "未知的卡片ID：99"));

    // A view reads the live row; the columns read as written.
    const auto spring = SeasonInfo::GetNowSeasonInfo("spring");
    EXPECT_EQ(spring->moduleid(), 2);
    EXPECT_EQ(spring->index(), 1);
    EXPECT_EQ(spring->info(), "春天");
    EXPECT_EQ(spring->uiprefabname(), "SeasonUIPanel");
    EXPECT_TRUE(near(spring->modelAngle(), {0, 90, 0}));
    // The view was fetched before this write and still gives the new value, so it holds no copy of
    // the cell.
    SeasonTableData::Instance().row(201)->audioa = "other";
    EXPECT_EQ(spring->audioa(), "other");

    // A name the catalog recognises but the table lacks is not a season card; a row whose card
    // the tracker does not know is logged.
    found("tiger");
    EXPECT_FALSE(AppData::isTracking);
    // The handler is called directly, because the tracker knows no card of this name that could be
    // found.
    ARSeasonManager::instance->OnImageFoundHandle("nocard");
    EXPECT_TRUE(log_.contains(LogLevel::Error, "检测到未实现的识别图nocard"));
    EXPECT_FALSE(AppData::isTracking);
}

}  // namespace
}  // namespace apptest
