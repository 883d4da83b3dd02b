// The animal cards' module: a found card opens its window, its placed model with touch
// handling and its title narration, and is reported; the two-way toggle switches picture,
// variant and narration; the scan window's back button clears it all; and the cards that
// cannot be shown whole (no model, no variants, no placement, no anchor, no catalog entry).
#include <gtest/gtest.h>

#include "app/windows/UIScan.h"
#include "engine/ui/Image.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/catalog/DisplayInfo.h"
#include "logicframe/tracker/OperationalARModel.h"
#include "tests/app/AnimalModuleFixture.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::OstrelClientFrame::GameNode;
using Com::Ostrel::WebARLogicFrame::AppData;
using engine::LogLevel;

namespace apptest {
namespace {

TEST_F(AnimalModuleTest, AFoundCardOpensItsWindowModelAndNarrationAndIsReported) {
    found("tiger");
    ASSERT_TRUE(AppData::isTracking);
    EXPECT_EQ(AnimalManager::Instance->NowTargetKey, "tiger");
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->active());
    EXPECT_EQ(window()->name(), "UIAnimalPanel");
    EXPECT_TRUE(window()->info_before->active());
    EXPECT_FALSE(window()->info_after->active());
    EXPECT_NE(spriteOf(window()->info_before).find("tiger_title"), std::string::npos) << "\"_title\" with tname tiger";
    EXPECT_NE(spriteOf(window()->info_after).find("tiger_bionic"), std::string::npos);

    // The model stands in the world (detached), placed by its row: angles on the root, the
    // scale on the root's first child; the root keeps its template scale.
    GameNode* tiger = shown("tiger");
    ASSERT_NE(tiger, nullptr);
    EXPECT_EQ(tiger->name(), "tiger_model");
    EXPECT_EQ(tiger->transform().parent(), nullptr);
    EXPECT_TRUE(near(tiger->transform().localPosition(), {0, 0.05f, 0}));
    EXPECT_TRUE(near(tiger->transform().localEulerAngles(), {0, 90, 0}));
    EXPECT_TRUE(near(tiger->transform().localScale(), glm::vec3(1.5f)));
    EXPECT_TRUE(near(tiger->transform().getChild(0)->localScale(), glm::vec3(2.0f)));
    EXPECT_NE(tiger->sceneObject().getComponent<Com::Ostrel::WebARLogicFrame::OperationalARModel>(), nullptr);
    ASSERT_TRUE(display()->model_before && display()->model_after);
    EXPECT_TRUE(display()->model_before->sceneObject().activeSelf());
    EXPECT_FALSE(display()->model_after->sceneObject().activeSelf());

    EXPECT_NE(playing(audio().VoiceOverAudio).find("tiger_titlesound"), std::string::npos);
    EXPECT_NE(playing(audio().EffectAudio).find("Animal_Clicksound"), std::string::npos);
    EXPECT_TRUE(UIScan::Instance->backButton->active()) << "the scan overlay shows a model";
    EXPECT_FALSE(UIScan::Instance->ScanArea->active());
    EXPECT_EQ(log_.count("发送埋点：101：tiger"), 1u);

    // While it shows, another card is ignored; losing the card leaves everything as it was.
    found("panda");
    EXPECT_EQ(shown("panda"), nullptr);
    EXPECT_EQ(AnimalManager::Instance->NowTargetKey, "tiger");
    lost("tiger");
    EXPECT_FALSE(AnimalManager::Instance->NowTargetKey);
    EXPECT_EQ(shown("tiger"), tiger);
    EXPECT_TRUE(window()->active());
    EXPECT_NE(playing(audio().VoiceOverAudio).find("tiger_titlesound"), std::string::npos);
    EXPECT_EQ(log_.count("发送埋点："), 1u);
    EXPECT_FALSE(log_.contains(LogLevel::Error, "")) << log_.texts().back();
}

TEST_F(AnimalModuleTest, RightShowsTheBionicCounterpartAndPressedAgainReplaysItsNarration) {
    found("tiger");
    ToggleAnimator* toggle = window()->toggleAnimator.get();
    ASSERT_NE(toggle, nullptr);
    eng().runFor(0.6);
    EXPECT_FALSE(toggle->isSwitch) << "a card opens with the left button wide";
    EXPECT_NEAR(window()->readButton->width(), 420, 1);
    EXPECT_NEAR(window()->changeButton->width(), 146, 1);

    eng().runFor(2.5);  // the title narration ends
    EXPECT_EQ(playing(audio().VoiceOverAudio), "");
    tap("UIAnimalPanel/Panel/Right");
    EXPECT_TRUE(window()->isChange);
    EXPECT_FALSE(window()->info_before->active());
    EXPECT_TRUE(window()->info_after->active());
    EXPECT_FALSE(display()->model_before->sceneObject().activeSelf());
    EXPECT_TRUE(display()->model_after->sceneObject().activeSelf());
    EXPECT_NE(playing(audio().VoiceOverAudio).find("tiger_bionicsound"), std::string::npos);
    EXPECT_NE(playing(audio().EffectAudio).find("Animal_Clicksound"), std::string::npos);
    eng().runFor(0.6);
    EXPECT_TRUE(toggle->isSwitch);
    EXPECT_NEAR(window()->readButton->width(), 146, 1);
    EXPECT_NEAR(window()->changeButton->width(), 420, 1);
    auto* wideImage = window()->changeButton->sceneObject().getComponent<engine::Image>();
    EXPECT_NEAR(wideImage->color.a, 1.0f, 1e-3f) << "the wide button shows its picture";

    eng().runFor(1.0);
    const float into = audio().VoiceOverAudio->time();
    EXPECT_GT(into, 0.9f);
    tap("UIAnimalPanel/Panel/Right");
    EXPECT_TRUE(toggle->isSwitch) << "the toggle stays";
    EXPECT_NEAR(window()->changeButton->width(), 420, 1);
    EXPECT_LT(audio().VoiceOverAudio->time(), 0.1f) << "the bionic narration starts again";
    EXPECT_NE(playing(audio().VoiceOverAudio).find("tiger_bionicsound"), std::string::npos);
    EXPECT_NE(playing(audio().EffectAudio).find("Animal_Clicksound"), std::string::npos);

    tap("UIAnimalPanel/Panel/Left");
    EXPECT_FALSE(window()->isChange);
    EXPECT_TRUE(display()->model_before->sceneObject().activeSelf());
    EXPECT_NE(playing(audio().VoiceOverAudio).find("tiger_titlesound"), std::string::npos);
    EXPECT_FALSE(log_.contains(LogLevel::Error, ""));
}

TEST_F(AnimalModuleTest, TheBackButtonClearsTheCardAndTheNextOneOpensOnTheAnimal) {
    found("tiger");
    eng().runFrame();
    tap("UIAnimalPanel/Panel/Right");
    engine::Ref<GameNode> first(shown("tiger"));
    ASSERT_TRUE(first);

    lost("tiger");  // the card is taken away (the model stays)
    tap("UIScan/backButton");
    EXPECT_FALSE(first) << "destroyed";
    EXPECT_TRUE(display()->trackerModels.empty());
    EXPECT_FALSE(display()->isTracking);
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_FALSE(window()->active());
    EXPECT_EQ(playing(audio().VoiceOverAudio), "");
    EXPECT_EQ(playing(audio().EffectAudio), "");
    EXPECT_TRUE(UIScan::Instance->ScanArea->active()) << "the overlay looks for a card again";
    EXPECT_FALSE(UIScan::Instance->backButton->active());

    // Recognition restarts a second later; the card in view opens again, newly made, on the animal.
    eng().runFor(1.1);
    found("panda");
    ASSERT_NE(shown("panda"), nullptr);
    EXPECT_TRUE(window()->active());
    EXPECT_FALSE(window()->isChange);
    EXPECT_TRUE(window()->info_before->active());
    EXPECT_TRUE(display()->model_before->sceneObject().activeSelf());
    EXPECT_NE(playing(audio().VoiceOverAudio).find("panda_titlesound"), std::string::npos);
    eng().runFor(0.6);
    EXPECT_FALSE(window()->toggleAnimator->isSwitch);
    EXPECT_EQ(log_.count("发送埋点：102：panda"), 1u);

    lost("panda");
    tap("UIScan/backButton");
    eng().runFor(1.1);
    found("tiger");
    ASSERT_NE(shown("tiger"), nullptr) << "a new instance (the first is gone)";
    EXPECT_FALSE(first);
    EXPECT_EQ(log_.count("发送埋点：101：tiger"), 2u);
}

TEST_F(AnimalModuleTest, CardsThatCannotBeShownWholeAreHandledAndLogged) {
    // No model template: nothing shows, nothing is reported, the next card still opens.
    found("ghost");
    EXPECT_TRUE(log_.contains(LogLevel::Error, "\"ghost_model\" of the target \"ghost\" cannot be made"));
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_FALSE(AnimalManager::Instance->NowTargetKey);
    EXPECT_TRUE(!window() || !window()->active());
    EXPECT_EQ(log_.count("发送埋点："), 0u);
    EXPECT_TRUE(UIScan::Instance->ScanArea->active());

    // In the module's tables but not recognised by the tracker.
    AnimalManager::Instance->OnImageFoundHandle("nocard");
    EXPECT_TRUE(log_.contains(LogLevel::Error, "检测到未实现的识别图nocard"));
    EXPECT_FALSE(AppData::isTracking);
    AnimalManager::Instance->OnImageFoundHandle("spring");  // another module's card: silently ignored
    EXPECT_FALSE(AppData::isTracking);

    // A model without two variants: logged, the pictures still switch.
    found("flat");
    ASSERT_NE(shown("flat"), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "\"flat\" lacks its two variants"));
    EXPECT_FALSE(display()->model_before);
    tap("UIAnimalPanel/Panel/Right");
    EXPECT_TRUE(window()->info_after->active());
    EXPECT_EQ(shown("flat")->transform().getChild(0)->getChild(0)->sceneObject().activeSelf(), true);
    lost("flat");
    tap("UIScan/backButton");
    eng().runFor(1.1);

    // No placement row: the template's pose.
    found("loose");
    GameNode* loose = shown("loose");
    ASSERT_NE(loose, nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Warning, "\"loose\" has no placement row 105"));
    EXPECT_TRUE(near(loose->transform().localPosition(), glm::vec3(5.0f)));
    EXPECT_TRUE(near(loose->transform().getChild(0)->localScale(), glm::vec3(1.0f)));
    lost("loose");
    tap("UIScan/backButton");
    eng().runFor(1.1);

    // A card the catalog no longer lists (its anchor stays): shown, not reported.
    Com::Ostrel::WebARLogicFrame::DisplayInfo::NowDisplayInfoDic.erase("panda");
    found("panda");
    EXPECT_NE(shown("panda"), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "\"panda\" is not in the catalog"));
    EXPECT_EQ(log_.count("发送埋点：102"), 0u);
}

TEST_F(AnimalModuleTest, TheWindowAndTheModelGoneLeaveNoDanglingHandlers) {
    found("tiger");
    // The window destroyed under the display model: closing and opening go on without it.
    engine::destroy(&window()->sceneObject());
    eng().runFrame();
    ASSERT_EQ(window(), nullptr);
    lost("tiger");
    display()->CloseAllTrackerModel();
    EXPECT_FALSE(AppData::isTracking);
    eng().runFor(1.1);
    found("panda");
    EXPECT_NE(shown("panda"), nullptr);

    // The display model destroyed: the toggle's change event does nothing.
    engine::Ref<GameNode> panda(shown("panda"));
    engine::destroy(display());
    eng().runFrame();
    ASSERT_EQ(display(), nullptr);
    EXPECT_FALSE(UIAnimalManager::ChangeEvent);
    window()->ChangeButton(true);
    EXPECT_TRUE(panda->transform().getChild(0)->getChild(0)->sceneObject().activeSelf()) << "nothing switched";
}

TEST_F(AnimalModuleTest, TheViewReadsUnderscoreCellsAgainstTheNameStem) {
    const DisplayAnimalWorldData tiger("tiger");
    EXPECT_EQ(tiger.titleicon(), "tiger_title");
    EXPECT_EQ(tiger.modelname(), "tiger_model");
    EXPECT_EQ(tiger.callsound(), "tiger_callsound");
    const DisplayAnimalWorldData flat("flat");
    EXPECT_EQ(flat.modelname(), "flat_model") << "no underscore: unchanged";
    EXPECT_EQ(flat.titlesound(), "") << "an empty cell reads empty";
    const DisplayAnimalWorldData none("nobody");
    EXPECT_EQ(none.id(), 0);
    EXPECT_EQ(none.titleicon(), "");

    // The view holds no copy; a table that fails to build keeps the rows built before.
    AnimalTableData::Instance().displayRow("tiger")->titleicon = "poster";
    EXPECT_EQ(tiger.titleicon(), "poster");
    table("displayanimalworlddata_bad", R"(<info id="1" name="x"/><info id="2" name="x"/>)");
    AnimalTableData::Instance().initTableData();
    EXPECT_TRUE(log_.contains(LogLevel::Error, "装载表数据出错，检查XML数据表结构存在问题"));
    EXPECT_NE(AnimalTableData::Instance().displayRow("tiger"), nullptr);
    EXPECT_NE(AnimalTableData::Instance().modelRow(101), nullptr);
}

}  // namespace
}  // namespace apptest
