// The sky calendar's module: a found page shows its model (its child "model" scaled by the row)
// with looping music, and the window "UILookSkyRili" with the title, the six tab pictures and a
// hint shown after 3 s and hidden at the next touch; the intro opens on its profile tab and
// each tab narrates; a touch on the model's interactive part sets "jiaohu" with its effect; the
// reset stops it all. The table families (the bare names too) and the binder that loads them
// for a scene without the menu.
#include <gtest/gtest.h>

#include <fstream>

#include "app/modules/skyrili/DisplayLookSkyRiliData.h"
#include "app/modules/skyrili/DisplayLookSkyRiliModel.h"
#include "app/modules/skyrili/LookSkyRiliBinderResource.h"
#include "app/modules/skyrili/LookSkyRiliManager.h"
#include "app/modules/skyrili/LookSkyRiliTableData.h"
#include "app/modules/skyrili/PointerDownTrigger.h"
#include "app/modules/skyrili/UILookSkyRiliManager.h"
#include "app/windows/UIScan.h"
#include "engine/anim/Animator.h"
#include "engine/scene/Camera.h"
#include "engine/ui/BoxCollider.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "logicframe/binder/ResourceBinderTable.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/tracker/OperationalARModel.h"
#include "tests/app/ModuleSceneFixture.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::OstrelClientFrame::GameNode;
using Com::Ostrel::OstrelClientFrame::UINode;
using Com::Ostrel::WebARLogicFrame::AppData;
using engine::LogLevel;

namespace apptest {
namespace {

// A page model: the root, its child "model", and below it the interactive part "Part" with its
// animator and a box it draws; "bare_model" has nothing below "model".
constexpr const char* kPageModel = R"({"name": "m", "children": [{"name": "model", "children": [
    {"name": "Part", "components": [{"type": "Animator", "fields": {"controller": "page_animator"}}],
     "children": [{"name": "Shape", "transform": {"position": [0, 0.2, 0]},
                   "components": [{"type": "MeshRenderer", "fields": {"mesh": "page_box"}}]}]},
    {"name": "Clouds"}]}]})";
// The change to "interact" takes no time, so a test can read the new state right after the touch.
// That state lasts 1 s and then returns to "idle" without a trigger.
constexpr const char* kPageAnimator = R"({"default": "idle",
    "states": [{"name": "idle", "loop": true, "length": 2}, {"name": "interact", "length": 1}],
    "triggers": ["jiaohu"],
    "transitions": [{"from": "idle", "to": "interact", "trigger": "jiaohu", "duration": 0}, {"from": "interact", "to": "idle"}]})";
// A cube from -0.1 to 0.1 on each axis, thus 0.2 wide. Its object sits 0.2 above the part, which
// gives the collider centre and size that the touch test expects.
constexpr const char* kBox = R"({"vertices": [[-0.1,-0.1,-0.1],[0.1,-0.1,-0.1],[0.1,0.1,-0.1],[-0.1,0.1,-0.1],
                                              [-0.1,-0.1,0.1],[0.1,-0.1,0.1],[0.1,0.1,0.1],[-0.1,0.1,0.1]],
    "triangles": [0,2,1, 0,3,2, 4,5,6, 4,6,7, 0,1,5, 0,5,4, 3,7,6, 3,6,2, 0,4,7, 0,7,3, 1,2,6, 1,6,5]})";

// The fixture packs three pages that differ in one respect each: "p3" interacts, "still" shares
// its model and assets but does not, and "bare" claims to interact with a model that has no part
// to touch. Tests find a page, then move engine time or inject touches, and read the window, the
// three audio sources, the page's scene objects and the log. The hint runs on a timer from the
// moment the page is found, so the seconds a test lets pass matter.
class SkyCalendarModuleTest : public ModuleSceneTest {
protected:
    void SetUp() override {
        ModuleSceneTest::SetUp();
        saveText("page_model.json", kPageModel);
        // The child "model" must exist even here, since the row's scale goes on it, but there is
        // nothing below it to touch.
        saveText("bare_model.json", R"({"name": "b", "children": [{"name": "model"}]})");
        saveText("page_animator.json", kPageAnimator);
        saveText("page_box.json", kBox);
        for (const char* p : {"p3_title", "p3_profile", "p3_fly", "p3_history"}) picture(p);
        for (const char* side : {"Left", "Center", "Right"}) {
            // Three sides times two looks make the six tab pictures, such as
            // p3_sky_Left_ButtonBackground_Icon. The names must match what the view joins from the
            // row's cells.
            for (const char* look : {"ButtonBackground", "ButtonCheckmark"}) picture(std::string("p3_sky_") + side + "_" + look + "_Icon");
        }
        for (const char* s : {"p3_profilesound", "p3_flysound", "p3_historysound"}) packSound(s, 2.0);
        // At 2.0 s the music is shorter than the time the first test runs, so it can still be
        // heard at the end only by looping.
        packSound("p3_bgm", 2.0);
        packSound("p3_touch", 0.5);
        // The row's hint cell is "#hinttable". The key here is the same word without its "#", and
        // the window must show this text in its place.
        res->texthash.insert_or_assign("hinttable", "摸一摸它");
        table("menu", R"(<info id="5" name="看天日历" groupids="4"/>)");
        table("contentgroup", R"(<info id="4" name="SkyCalendar" logicScene="LookSkyRiliManager"/>)");
        table("displayinfo_skycalendar", R"(<info id="401" group="4" name="p3" targetfile="png" type="image" productId="4001" productName="三月"/>
             <info id="402" group="4" name="still" targetfile="png" type="image" productId="4002" productName="四月"/>
             <info id="403" group="4" name="bare" targetfile="png" type="image" productId="4003" productName="五月"/>)");
        // Cells that begin with an underscore are joined to the row's "tname", so "_bgm" becomes
        // p3_bgm. All three pages share these cells and the same "tname", and so the same sounds.
        const std::string sounds = R"( bgmsound="_bgm" profilesound="_profilesound" flysound="_flysound" historysound="_historysound" )";
        // The table's name is its family's name with "_test" added, the usual form. The bare name
        // and a wrong one are written further down.
        table("displaylookskyrilidata_test", R"(
             <info id="401" name="p3" tname="p3" modelname="page_model" title="_title" profiletext="_profile" flytext="_fly" historytext="_history")" +
                  sounds + R"(hinttext="#hinttable" introbuttonicon="_sky" isInteract="true" interactsound="_touch"/>
             <info id="402" name="still" tname="p3" modelname="page_model" title="_title" introbuttonicon="_sky" isInteract="false" interactsound="_touch")" +
                  sounds + R"(/>
             <info id="403" name="bare" tname="p3" modelname="bare_model" title="_title" isInteract="true")" + sounds + R"(/>)");
        // These rows carry the same ids as the display rows, which is how a page finds its place,
        // scale and angles.
        table("lookskyrilimodeldata_test", R"(<info id="401" targetid="1" modelpos="0,0.05,0" modelscale="2" modelangle="0,90,0"/>
             <info id="402" targetid="2" modelpos="0,0,0" modelscale="1" modelangle="0,0,0"/>
             <info id="403" targetid="3" modelpos="0,0,0" modelscale="1" modelangle="0,0,0"/>)");
        table("displaylookskyrilidata", R"(<info id="404" name="barepage" tname="b" modelname="page_model"/>)");
        // The name starts like the family's but goes on without an underscore, so its row must not
        // be loaded.
        table("displaylookskyrilidataX", R"(<info id="405" name="otherfamily" tname="o" modelname="page_model"/>)");
        startScanning();
        ASSERT_TRUE(LookSkyRiliManager::Instance);
    }
    // The static state would outlast the test. The click handle matters most: a test adds a lambda
    // that refers to one of its local variables, and calling it later would touch a dead variable.
    void TearDown() override {
        LookSkyRiliTableData::ResetForRun();
        UILookSkyRiliManager::clickARButtonHandle.clear();
        UILookSkyRiliManager::MyManager.reset();
        UILookSkyRiliManager::uiName.reset();
        ModuleSceneTest::TearDown();
    }

    DisplayLookSkyRiliModel* display() { return DisplayLookSkyRiliModel::Instance.get(); }
    UILookSkyRiliManager* window() { return UILookSkyRiliManager::Instance.get(); }
    // Null before the display exists as well as when the page has no model.
    GameNode* shown(const std::string& name) { return display() ? display()->trackerModel(name) : nullptr; }
    // Reads the hint's own flag. The window must exist, as there is no check for null.
    bool hintShows() { return window()->hintText->sceneObject().activeSelf(); }
    // The press and the release each get a frame of their own, so that the engine sees a whole
    // touch and not just its last phase.
    void touchAt(glm::vec2 p) {
        eng().input().injectTouch(0, engine::TouchPhase::Began, p);
        eng().runFrame();
        eng().input().injectTouch(0, engine::TouchPhase::Ended, p);
        eng().runFrame();
    }
    // Where the centre of an object's collider is on the screen.
    static glm::vec2 onScreen(const engine::SceneObject& o) {
        // An object without a collider falls back to its own origin.
        const auto* box = o.getComponent<engine::BoxCollider>();
        // The fourth component of 1 makes this a point, so the object's position counts as well as
        // its rotation and scale.
        const glm::vec3 world(o.transform().localToWorldMatrix() * glm::vec4(box ? box->center : glm::vec3(0.0f), 1.0f));
        return glm::vec2(engine::Camera::main()->worldToScreenPoint(world));
    }
};

TEST_F(SkyCalendarModuleTest, AFoundPageShowsItsModelMusicTitleTabsAndTheHintAfterThreeSeconds) {
    found("p3");
    ASSERT_TRUE(AppData::isTracking);
    EXPECT_EQ(LookSkyRiliManager::Instance->NowTargetKey, "p3");
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->name(), "UILookSkyRili");
    EXPECT_TRUE(window()->active());
    EXPECT_TRUE(window()->introTextArea->active());
    EXPECT_TRUE(window()->title->active());
    EXPECT_FALSE(window()->intro->active());
    EXPECT_TRUE(window()->ARButtonArea->active());
    EXPECT_FALSE(hintShows());
    // The cell "_title" after the stem "p3".
    EXPECT_NE(spriteOf(window()->title).find("p3_title"), std::string::npos);
    // The six tab pictures: "_sky" after the stem p3, then each tab's suffix.
    struct Tab {
        // Pairs each button with the side used in its picture's name: profile is left, fly is
        // centre, history is right.
        engine::Ref<UINode> button;
        const char* side;
    } tabs[] = {{window()->profileButton, "Left"}, {window()->flyButton, "Center"}, {window()->historyButton, "Right"}};
    for (const Tab& t : tabs) {
        EXPECT_NE(spriteOf((*t.button)["Background"]).find(std::string("p3_sky_") + t.side + "_ButtonBackground_Icon"), std::string::npos);
        EXPECT_NE(spriteOf((*t.button)["Background/Checkmark"]).find(std::string("p3_sky_") + t.side + "_ButtonCheckmark_Icon"),
                  std::string::npos);
    }
    EXPECT_EQ(playing(audio().BgmAudio), "p3_bgm");
    EXPECT_TRUE(audio().BgmAudio->loop);
    EXPECT_EQ(log_.count("发送埋点：401：p3"), 1u);

    // Placed by its row: position and angles on the root, the scale on its child "model".
    GameNode* page = shown("p3");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(near(page->transform().localPosition(), {0, 0.05f, 0}));
    EXPECT_TRUE(near(page->transform().localEulerAngles(), {0, 90, 0}));
    // The row's scale of 2 is looked for on the child, unlike the position and angles, which are
    // on the root.
    EXPECT_TRUE(near(page->transform().find("model")->localScale(), glm::vec3(2.0f)));
    EXPECT_NE(page->sceneObject().getComponent<Com::Ostrel::WebARLogicFrame::OperationalARModel>(), nullptr);

    // 2.9 s is just before the hint's 3 s, and 0.2 s more take it just past.
    eng().runFor(2.9);
    EXPECT_FALSE(hintShows());
    eng().runFor(0.2);
    ASSERT_TRUE(hintShows());
    EXPECT_EQ(window()->hintText->sceneObject().getComponentInChildren<engine::Text>()->text, "摸一摸它") << "from the text table";
    // About 5.1 s have passed, more than two lengths of the 2.0 s track.
    eng().runFor(2.0);
    EXPECT_EQ(playing(audio().BgmAudio), "p3_bgm") << "the music loops";
    EXPECT_FALSE(log_.contains(LogLevel::Error, "")) << log_.texts().back();
}

// The hint's delay counts from the page being found, and a touch in that time neither cancels nor
// restarts it. The touches land near a corner of the screen, away from the model, so hiding the
// hint does not depend on hitting the interactive part.
TEST_F(SkyCalendarModuleTest, ATouchBeforeTheHintDoesNotStopItTheNextHidesIt) {
    found("p3");
    eng().runFor(1.0);
    eng().input().injectTouch(0, engine::TouchPhase::Began, {50, 50});
    eng().runFrame();
    // The flag follows the finger: set in the frame of the press, cleared in the frame of the
    // release.
    EXPECT_TRUE(display()->isTouch);
    eng().input().injectTouch(0, engine::TouchPhase::Ended, {50, 50});
    eng().runFrame();
    EXPECT_FALSE(display()->isTouch);
    // 1.0 s and 2.1 s, with the two touch frames between them, put the clock just past 3 s. Had
    // the touch restarted the delay, the hint would still be about a second away.
    eng().runFor(2.1);
    ASSERT_TRUE(hintShows()) << "shown at 3 s all the same";
    touchAt({50, 50});
    EXPECT_FALSE(hintShows());
}

// The steps run in order on one window, so each starts from the state the one before left. Fly is
// chosen last before closing, which makes the final step meaningful: reopening must return to the
// profile tab and its narration rather than stay on fly.
TEST_F(SkyCalendarModuleTest, TheIntroOpensOnItsProfileTabAndEachTabNarrates) {
    found("p3");
    struct Step {
        const char* tap;
        const char* voice;    // "" for silence
        const char* picture;  // the intro's picture, "" when the title shows
        int tab;              // the tab on, -1 for none to check
    } steps[] = {
        {"UILookSkyRili/IntroTextArea/title/openButton", "p3_profilesound", "p3_profile", 0},
        {"UILookSkyRili/IntroTextArea/intro/IntroButton/fly", "p3_flysound", "p3_fly", 1},
        {"UILookSkyRili/IntroTextArea/intro/IntroButton/history", "p3_historysound", "p3_history", 2},
        {"UILookSkyRili/IntroTextArea/intro/IntroButton/fly", "p3_flysound", "p3_fly", 1},
        {"UILookSkyRili/IntroTextArea/intro/backButton", "", "", -1},
        // Opened again: on the profile tab, whatever was chosen before.
        {"UILookSkyRili/IntroTextArea/title/openButton", "p3_profilesound", "p3_profile", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tap);
        tap(s.tap);
        // Choosing a tab must replace the narration of the one before, and closing the intro must
        // silence it.
        EXPECT_EQ(playing(audio().VoiceOverAudio), s.voice);
        const bool open = s.picture[0] != '\0';
        EXPECT_EQ(window()->intro->active(), open);
        // The title and the intro take turns: exactly one of them shows after every step.
        EXPECT_EQ(window()->title->active(), !open);
        // After closing there is no picture or chosen tab left to compare.
        if (!open) continue;
        EXPECT_NE(spriteOf(window()->intro).find(s.picture), std::string::npos);
        EXPECT_NE(playing(audio().EffectAudio).find("ABL11_Button"), std::string::npos);
        engine::Toggle* toggles[] = {window()->profileButtonToggle.get(), window()->flyButtonToggle.get(),
                                     window()->historyButtonToggle.get()};
        // Looks at all three toggles, so a tab that stays on beside the new one fails too.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(toggles[k]->isOn(), k == s.tab) << "tab " << k;
    }
    // "ARButton" runs the handle when something set one.
    tap("UILookSkyRili/ARButtonArea/ARButton");
    int pressed = 0;
    UILookSkyRiliManager::clickARButtonHandle.add([&] { ++pressed; });
    tap("UILookSkyRili/ARButtonArea/ARButton");
    EXPECT_EQ(pressed, 1);
}

// The page's row asks for interaction, so its part must have gained a trigger and a collider that
// its file does not contain. The test finds where that collider lies on the screen, touches there
// and follows the effect to the log, the sound, the animator and the hint.
TEST_F(SkyCalendarModuleTest, ATouchOnTheInteractivePartSetsJiaohuWithItsEffect) {
    found("p3");
    GameNode* page = shown("p3");
    ASSERT_NE(page, nullptr);
    engine::SceneObject& part = page->transform().find("model/Part")->sceneObject();
    ASSERT_NE(part.getComponent<PointerDownTrigger>(), nullptr);
    const auto* box = part.getComponent<engine::BoxCollider>();
    ASSERT_NE(box, nullptr) << "the part gets a box around what it draws";
    // The box is in the part's own space, so the row's scale of 2 does not show: the cube is 0.2
    // wide and its object's offset puts the centre at y = 0.2.
    EXPECT_TRUE(near(box->size, glm::vec3(0.2f)));
    EXPECT_TRUE(near(box->center, {0, 0.2f, 0}));
    const glm::vec2 at = onScreen(part);
    // Makes sure that nothing covers the part at this point. Otherwise a failure below could come
    // from the aim and not from the reaction.
    ASSERT_EQ(engine::EventSystem::current().raycast(at).collider.get(), box);
    // Waits for the hint, so that the same touch can be seen to hide it.
    eng().runFor(3.1);
    ASSERT_TRUE(hintShows());

    touchAt(at);
    EXPECT_TRUE(log_.contains("点击交互p3_touch"));
    EXPECT_EQ(playing(audio().EffectAudio), "p3_touch");
    // The state comes from the "jiaohu" trigger, the one way from "idle" to "interact" in this
    // animator.
    auto state = part.getComponent<engine::Animator>()->getCurrentAnimatorStateInfo(0);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->name, "interact");
    EXPECT_FALSE(hintShows()) << "the touch hides the hint too";
    touchAt(at);
    // The press and the release of a touch are separate frames, yet two touches give two messages
    // and not four.
    EXPECT_EQ(log_.count("点击交互p3_touch"), 2u) << "one reaction a touch";

    // A page that does not interact, and one whose model has no interactive part.
    for (const char* name : {"still", "bare"}) {
        SCOPED_TRACE(name);
        // Clears the page before: its loss, the back button, and the second or so that recognition
        // takes to restart. Without that wait the next found event could be ignored.
        lost("p3");
        tap("UIScan/backButton");
        eng().runFor(1.1);
        found(name);
        GameNode* other = shown(name);
        ASSERT_NE(other, nullptr) << "the page opens";
        EXPECT_TRUE(window()->active());
        // "still" has the part but must not get a trigger, while "bare" has no part at all and
        // gives null here. For that page the check is that it opens in spite of its row.
        engine::Transform* otherPart = other->transform().find("model/Part");
        if (otherPart) {
            EXPECT_EQ(otherPart->sceneObject().getComponent<PointerDownTrigger>(), nullptr);
        }
        lost(name);
    }
}

// The page is closed at its busiest: music on, the intro open with a tab chosen and its narration
// started, and the hint still about two seconds away. Each of these has to be stopped by the same
// back button.
TEST_F(SkyCalendarModuleTest, TheResetStopsTheMusicTheTabsAndAHintStillToCome) {
    found("p3");
    tap("UILookSkyRili/IntroTextArea/title/openButton");
    ASSERT_TRUE(window()->profileButtonToggle->isOn());
    eng().runFor(1.0);
    lost("p3");
    tap("UIScan/backButton");
    EXPECT_EQ(shown("p3"), nullptr);
    EXPECT_FALSE(window()->active());
    // The tab goes off with the window, so that no choice is carried over to the next page.
    EXPECT_FALSE(window()->profileButtonToggle->isOn());
    EXPECT_EQ(playing(audio().BgmAudio), "");
    EXPECT_EQ(playing(audio().VoiceOverAudio), "");
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_TRUE(UIScan::Instance->ScanArea->active());
    // Runs to about 4 s after the page was found, past the 3 s at which its hint was due.
    eng().runFor(3.0);
    EXPECT_FALSE(hintShows()) << "the hint of the closed page never comes";
}

// First the rule for table names: the family's name alone is accepted, but not the same name with
// a letter run on. Then the rule for cells, where a leading underscore asks for the stem. The view
// is made once and keeps reading the row while the loop rewrites it, so it must not store what it
// read.
TEST_F(SkyCalendarModuleTest, TheTableFamiliesTakeTheBareNamesAndTheViewReadsUnderscoreCells) {
    auto& tables = LookSkyRiliTableData::Instance();
    EXPECT_NE(tables.displayRow("barepage"), nullptr) << "a table named just after its family";
    EXPECT_EQ(tables.displayRow("otherfamily"), nullptr) << "another family's name";
    // A cell "_sky" takes the stem and gives "p3_sky", while "sky" stands as written and gets no
    // stem. An empty cell has no underscore to ask for the stem, so the tab's suffix remains
    // alone.
    struct Case {
        const char* tname;
        const char* icon;
        const char* background;
    } cases[] = {
        {"p3", "_sky", "p3_sky_Left_ButtonBackground_Icon"},
        {"p3", "sky", "sky_Left_ButtonBackground_Icon"},
        {"p3", "", "_Left_ButtonBackground_Icon"},
    };
    const DisplayLookSkyRiliData view("p3");
    for (const Case& c : cases) {
        tables.displayRow("p3")->tname = c.tname;
        tables.displayRow("p3")->introbuttonicon = c.icon;
        EXPECT_EQ(view.profileButtonBackground(), c.background) << c.icon;
    }
    EXPECT_EQ(view.title(), "p3_title");
    // The view hands the cell back with its "#". Looking it up in the text table is left to
    // whoever shows it.
    EXPECT_EQ(view.hinttext(), "#hinttable");
    EXPECT_EQ(view.modelname(), "page_model");
    EXPECT_TRUE(view.isInteract());
    EXPECT_EQ(view.id(), 401);
    // A name without a row gives empty text, zero and false, so callers need not test for the row
    // first.
    const DisplayLookSkyRiliData none("nobody");
    EXPECT_EQ(none.title(), "");
    EXPECT_EQ(none.id(), 0);
    EXPECT_FALSE(none.isInteract());
}

// The binder of a scene without the menu, on the resource manager's real reads.
class SkyCalendarBinderTest : public MainSceneTest {
protected:
    // The loaded flag and the tables are static. Left as they are, they would make the next test's
    // first request look already served.
    void TearDown() override {
        LookSkyRiliBinderResource::ResetForRun();
        LookSkyRiliTableData::ResetForRun();
        Com::Ostrel::WebARLogicFrame::ResourceBinderTable::ResourceBinderTables.reset();
        MainSceneTest::TearDown();
    }
    // Writes a table where a real read will look for it, wrapped in the root element that the rows
    // need to form one document.
    void packaged(const std::string& name, const std::string& rows) {
        fs::create_directories(options_.packagedDir / "xml");
        std::ofstream(options_.packagedDir / "xml" / (name + ".xml")) << "<root>" << rows << "</root>";
    }
    // Saves the binder table and builds its hash by name at once, since the binder's table names
    // are taken from that hash.
    void binders(const std::string& rows) {
        table("resourcebinder", rows);
        Com::Ostrel::OstrelClientFrame::TableResourcesHandler::createtablehashforxml<Com::Ostrel::WebARLogicFrame::ResourceBinderTable>(
            "resourcebinder", "name", "name", Com::Ostrel::WebARLogicFrame::ResourceBinderTable::ResourceBinderTables);
    }
};

// The list of tables comes from the binder rows of all sets, and names outside the two families,
// such as "menu" or "displayinfo_skycalendar", are left out. Loading is spread over frames, so the
// test pumps until the callbacks arrive. Requests made before, during and after the load must each
// be answered exactly once.
TEST_F(SkyCalendarBinderTest, TheBinderLoadsTheTablesTheSetsReallyShipOnceAndCallsEveryRequestBack) {
    packaged("displaylookskyrilidata_sky", R"(<info id="401" name="balloon" tname="balloon" modelname="_model"/>)");
    packaged("lookskyrilimodeldata_sky", R"(<info id="401" targetid="401" modelpos="0,0,0" modelscale="1" modelangle="0,0,0"/>)");
    packaged("displaylookskyrilidata", R"(<info id="402" name="heli" tname="heli" modelname="_model"/>)");
    binders(R"(<info name="NormalRes" respack="base" xml="artresmanager,menu"/>
               <info name="SkyCalendar" respack="skycalendar" xml="displayinfo_skycalendar,displaylookskyrilidata_sky,lookskyrilimodeldata_sky"/>
               <info name="OldCalendar" respack="old" xml="displaylookskyrilidata"/>)");
    // The names keep the order of the binder rows, and of the names within a row.
    EXPECT_EQ(LookSkyRiliBinderResource::tableNames(),
              (std::vector<std::string>{"displaylookskyrilidata_sky", "lookskyrilimodeldata_sky", "displaylookskyrilidata"}));
    int calls = 0;
    LookSkyRiliBinderResource::StartLoadAssetArray([&] { ++calls; });
    LookSkyRiliBinderResource::StartLoadAssetArray([&] { ++calls; });  // while the first loads
    // Both requests are waited for, so the second one, made during the load, cannot be dropped
    // unnoticed.
    ASSERT_TRUE(pump([&] { return calls == 2; }));
    EXPECT_TRUE(LookSkyRiliBinderResource::IsLoad);
    auto& tables = LookSkyRiliTableData::Instance();
    // "balloon" comes from the table with a suffix and "heli" from the one with the bare family
    // name, so both files were really read.
    EXPECT_NE(tables.displayRow("balloon"), nullptr);
    EXPECT_NE(tables.displayRow("heli"), nullptr);
    EXPECT_NE(tables.modelRow(401), nullptr);
    EXPECT_TRUE(log_.contains("msg:")) << "the progress goes to the loading messages";
    // No frame is pumped before the check, so this callback has to run inside the call itself.
    LookSkyRiliBinderResource::StartLoadAssetArray([&] { ++calls; });
    EXPECT_EQ(calls, 3) << "at once once loaded";
    EXPECT_FALSE(log_.contains(LogLevel::Error, "")) << log_.texts().back();
}

// With no binder table the names written in the code are used. The first load finds no files: it
// logs the error and calls back, but must leave the loaded flag off, because that flag would make
// the second request return at once with empty tables.
TEST_F(SkyCalendarBinderTest, WithoutABinderTableTheWrittenNamesAreReadAndAFailedLoadIsTriedAgain) {
    EXPECT_EQ(LookSkyRiliBinderResource::tableNames(), LookSkyRiliBinderResource::xmlname_arr);
    int calls = 0;
    LookSkyRiliBinderResource::StartLoadAssetArray([&] { ++calls; });
    ASSERT_TRUE(pump([&] { return calls == 1; })) << "a load that fails still calls back";
    EXPECT_FALSE(LookSkyRiliBinderResource::IsLoad);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "displaylookskyrilidata"));

    // Now the two files exist, and the second request has to read them afresh rather than repeat
    // the earlier failure.
    packaged("displaylookskyrilidata", R"(<info id="402" name="heli" tname="heli" modelname="_model"/>)");
    packaged("lookskyrilimodeldata", R"(<info id="402" targetid="402" modelpos="0,0,0" modelscale="1" modelangle="0,0,0"/>)");
    LookSkyRiliBinderResource::StartLoadAssetArray([&] { ++calls; });
    ASSERT_TRUE(pump([&] { return calls == 2; }));
    EXPECT_TRUE(LookSkyRiliBinderResource::IsLoad);
    EXPECT_NE(LookSkyRiliTableData::Instance().displayRow("heli"), nullptr);
    EXPECT_NE(LookSkyRiliTableData::Instance().modelRow(402), nullptr);
}

}  // namespace
}  // namespace apptest
