// The tracker family on the AR session: the factory's camera and tracker, one anchor and one
// engine target per catalog entry (also after the catalog grew), target files from the
// writable folder else the packaged one, refused file names, the found/lost contract with
// subscribers in order, and stills of the camera picture.
#include <gtest/gtest.h>

#include "app/ar/OstrelVistraTracker.h"
#include "app/ar/OstrelVistraTrackerFactory.h"
#include "clientframe/loader/DataFolders.h"
#include "clientframe/update/UpdateResourceManager.h"
#include "engine/ar/ArSession.h"
#include "engine/ar/ArSystem.h"
#include "engine/assets/Material.h"
#include "engine/assets/Texture.h"
#include "tests/app/MainSceneFixture.h"
#include "tests/engine/AssetFixtures.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::WebARLogicFrame::OstrelARTrackerFactory;
using engine::LogLevel;
using engine::ar::ImageTarget;
using engine::ar::ObjectTarget;
using engine::ar::TargetPathKind;

namespace apptest {
namespace {

// Prepares a catalog of three entries, an image, a model and a sound, of which the tracker should
// turn the first two into targets.
class TrackerTest : public MainSceneTest {
protected:
    void SetUp() override {
        // Must run first, since root_ and log_ and the scene they belong to come from the base
        // fixture.
        MainSceneTest::SetUp();
        table("menu", R"(<info id="1" name="Cards" groupids="1"/>)");
        table("contentgroup", R"(<info id="1" name="Cards" logicScene=""/>)");
        // An image's targetfile is a bare extension joined to the name, so the first row means
        // cat1.jpg. A model's is a list of whole file names separated by commas, the first being
        // the main one.
        table("displayinfo_cards", R"(
            <info id="1" group="1" name="cat1" targetfile="jpg" type="image"/>
            <info id="2" group="1" name="robot" targetfile="a.obj,a.mtl,a.jpg" type="model"/>
            <info id="3" group="1" name="sticker" targetfile="png" type="sound"/>)");
        // Comes after the tables, which it reads. A test that adds a table calls it again.
        buildCatalog();
    }
    // The cast gives null if another kind of factory is installed, and the dereference relies on
    // that not being so. The reference outlives the temporary pointer because Instance keeps the
    // factory alive.
    OstrelVistraTrackerFactory& factory() { return *std::dynamic_pointer_cast<OstrelVistraTrackerFactory>(OstrelARTrackerFactory::Instance); }
    // Creates the folders on the way. The default content is no real picture or model, which is
    // enough where a test asks just which path was chosen.
    void writeFile(const fs::path& p, const std::string& text = "x") {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
};

TEST_F(TrackerTest, EveryCatalogTargetGetsOneAnchorFromTheWritableFolderElseThePackagedOne) {
    // Each file exists in one folder only, and the robot's a.mtl and a.jpg exist in neither, so
    // the paths checked below show which folder was asked and by which file.
    writeFile(root_ / "writable/target/cat1.jpg");
    writeFile(root_ / "packaged/target/a.obj");
    // The camera brings the AR session with it, and a tracker cannot be created before that.
    auto* camera = factory().CreateARCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->name(), "AR Session (Vistra)");
    auto* tracker = dynamic_cast<OstrelVistraTracker*>(factory().CreateARTracker());
    ASSERT_NE(tracker, nullptr);
    ASSERT_TRUE(tracker->Targets);
    EXPECT_EQ(tracker->Targets->size(), 2u) << "image and model entries only";
    EXPECT_FALSE(tracker->Targets->contains("sticker"));

    auto* cat = tracker->anchor("cat1");
    ASSERT_NE(cat, nullptr);
    EXPECT_EQ(cat->name(), "ImageTarget-cat1");
    EXPECT_EQ(cat->transform().parent(), &tracker->transform());
    const auto& catSource = cat->sceneObject().getComponent<ImageTarget>()->fileSource();
    // A file in the writable folder is handed on with its full path, while a packaged one is given
    // relative to the packaged folder, as the robot's is below.
    EXPECT_EQ(catSource.pathKind, TargetPathKind::Absolute);
    EXPECT_EQ(fs::path(catSource.path), root_ / "writable/target/cat1.jpg");
    EXPECT_EQ(catSource.targetName, "cat1");
    EXPECT_EQ(catSource.scale, 1.0f);
    EXPECT_EQ(cat->sceneObject().getComponent<ImageTarget>()->tracker(), tracker->imageTracker.get());

    // The first file decides the folder for all of an entry's files.
    auto* robot = tracker->anchor("robot");
    ASSERT_NE(robot, nullptr);
    EXPECT_EQ(robot->name(), "ModelTarget-robot");
    const auto& robotSource = robot->sceneObject().getComponent<ObjectTarget>()->fileSource();
    EXPECT_EQ(robotSource.pathKind, TargetPathKind::PackagedRelative);
    EXPECT_EQ(robotSource.path, "target/a.obj");
    // The other two files keep their order and take the same folder as a.obj, although neither
    // exists on disk.
    EXPECT_EQ(robotSource.extraPaths, (std::vector<std::string>{"target/a.mtl", "target/a.jpg"}));
    // Just the first file is looked for in the writable folder, so its absence there is logged
    // once for the whole entry.
    EXPECT_EQ(log_.count("不包含[a.obj]识别文件"), 1u);
    EXPECT_FALSE(log_.contains("不包含[cat1.jpg]"));

    // Initialised again after the catalog grew: one new anchor, the old ones untouched.
    table("displayinfo_more", R"(<info id="4" group="1" name="dog" targetfile="png" type="image"/>)");
    buildCatalog();
    tracker->InitARTracker();
    // The second call finds an anchor for each entry and must add nothing. The checks below would
    // otherwise see a fourth anchor or a second log line for dog.png.
    tracker->InitARTracker();
    EXPECT_EQ(tracker->Targets->size(), 3u);
    // The same pointer as before: a rebuilt anchor would leave others holding a dead one.
    EXPECT_EQ(tracker->anchor("cat1"), cat);
    EXPECT_EQ(tracker->imageTargets.size(), 2u);
    EXPECT_EQ(tracker->objectTargets.size(), 1u);
    EXPECT_EQ(log_.count("不包含[dog.png]识别文件"), 1u);
    int anchors = 0;
    for (int i = 0; i < tracker->sceneObject().childCount(); ++i) {
        // Counts the scene objects themselves, not the map, so an anchor created twice under one
        // name would show. Other children of the tracker are passed over by their names.
        const std::string& n = tracker->sceneObject().childAt(i)->name();
        anchors += n.starts_with("ImageTarget-") || n.starts_with("ModelTarget-");
    }
    EXPECT_EQ(anchors, 3);

    // A second camera in the same scene is the same session's marker; NormalTracker is made once.
    EXPECT_EQ(factory().CreateARCamera(), camera);
    EXPECT_EQ(tracker->NormalTracker(), tracker->NormalTracker());
}

// Sets installed, updated or removed while the app runs: each target takes its file from where
// it now is, and a file an installed list gives a new MD5 is set again (so the session prepares
// it afresh); nothing changes for a target whose file stayed as it was.
TEST_F(TrackerTest, TargetsFollowTheInstalledSetsFiles) {
    writeFile(root_ / "packaged/target/a.obj");
    factory().CreateARCamera();
    auto* tracker = dynamic_cast<OstrelVistraTracker*>(factory().CreateARTracker());
    ASSERT_NE(tracker, nullptr);
    auto source = [&](const char* name) { return tracker->anchor(name)->sceneObject().getComponent<engine::ar::ArTarget>()->fileSource(); };
    ASSERT_EQ(source("cat1").pathKind, TargetPathKind::PackagedRelative);
    auto changed = [] {
        Com::Ostrel::OstrelClientFrame::DataFolders::contentChanged();
        Com::Ostrel::OstrelClientFrame::UpdateResourceManager::InstalledSetsChanged.invoke();
    };
    auto installed = [&](const std::string& md5) {
        writeFile(root_ / "writable/Cards/versionctrl.xml",
                  R"(<root><info resPath="target/cat1.jpg" md5=")" + md5 + R"("/><info resPath="target/a.obj" md5="b"/></root>)");
        changed();
    };
    const std::string cat = (root_ / "writable/target/cat1.jpg").string();
    // Installed: the image and the object's files are in the writable folder now.
    writeFile(root_ / "writable/target/cat1.jpg");
    writeFile(root_ / "writable/target/a.obj");
    installed(std::string(32, '1'));
    EXPECT_EQ(source("cat1").pathKind, TargetPathKind::Absolute);
    EXPECT_EQ(source("cat1").path, cat);
    EXPECT_EQ(source("robot").path, (root_ / "writable/target/a.obj").string());
    EXPECT_EQ(source("robot").extraPaths.size(), 2u);
    EXPECT_EQ(log_.count("AR target \"cat1\" now reads " + cat + " (MD5 " + std::string(32, '1') + ")"), 1u);
    // Nothing changed: nothing is set again.
    installed(std::string(32, '1'));
    tracker->InitARTracker();
    EXPECT_EQ(log_.count("AR target \"cat1\" now reads"), 1u);
    // Updated: the same path with new content.
    installed(std::string(32, '2'));
    EXPECT_EQ(log_.count("AR target \"cat1\" now reads " + cat + " (MD5 " + std::string(32, '2') + ")"), 1u);
    // Removed: back to the packaged folder.
    fs::remove(root_ / "writable/target/cat1.jpg");
    fs::remove(root_ / "writable/Cards/versionctrl.xml");
    changed();
    EXPECT_EQ(source("cat1").pathKind, TargetPathKind::PackagedRelative);
    EXPECT_EQ(source("cat1").path, "target/cat1.jpg");
    EXPECT_EQ(tracker->Targets->size(), 2u) << "the anchors stay";
}

TEST_F(TrackerTest, TargetNamesFromTablesMustBePlainFileNames) {
    // The first row has a path in its name, the next two have one in the first and in a later file
    // of the list, and the last names no file.
    table("displayinfo_bad", R"(
        <info id="10" group="1" name="../../evil" targetfile="png" type="image"/>
        <info id="11" group="1" name="odd" targetfile="../x.obj,b.mtl" type="model"/>
        <info id="12" group="1" name="odd2" targetfile="a.obj,sub/b.mtl" type="model"/>
        <info id="13" group="1" name="bare" targetfile="" type="image"/>)");
    buildCatalog();
    factory().CreateARCamera();
    auto* tracker = factory().CreateARTracker();
    ASSERT_NE(tracker, nullptr);
    for (const char* refused : {"../../evil", "odd", "odd2", "bare"}) {
        // One bad file is enough to refuse the whole entry: odd2 has a usable a.obj but gets no
        // target because of sub/b.mtl.
        EXPECT_FALSE(tracker->Targets->contains(refused)) << refused;
        EXPECT_TRUE(log_.contains("Display info \"" + std::string(refused) + "\"")) << refused;
    }
    // The name and the extension are joined before the check, so "../../evil" with "png" is
    // refused as ../../evil.png. That is an error, while an entry without a file is just a
    // warning.
    EXPECT_TRUE(log_.contains(LogLevel::Error, "names an unusable target file ../../evil.png"));
    EXPECT_TRUE(log_.contains(LogLevel::Warning, "\"bare\" (image) names no target file"));
    // The fixture's own rows still get their targets: a refused row does not stop the others.
    EXPECT_TRUE(tracker->Targets->contains("cat1"));
    // From the folder writable/target two steps up lead to root_, so this is where the refused
    // path would have pointed.
    EXPECT_FALSE(fs::exists(root_ / "evil.png"));
}

TEST_F(TrackerTest, FoundAndLostReachEverySubscriberInOrderInTheArPhase) {
    factory().CreateARCamera();
    auto* tracker = factory().CreateARTracker();
    ASSERT_NE(tracker, nullptr);
    // Tracking has to run before the session reports anything to the tracker.
    tracker->StartARTracker(nullptr);
    engine::ar::ArSession* session = engine::ar::ArSystem::current().session();
    ASSERT_NE(session, nullptr);

    // A notification without subscribers is dropped, not kept for later ones.
    ASSERT_TRUE(session->scripted().found("cat1"));
    // A scripted change is delivered by the next frame and not by the call itself, so each change
    // needs a frame before its effect can be checked.
    eng().runFrame();
    // Takes the card away again, so that it does not count as found when the subscribers come.
    ASSERT_TRUE(session->scripted().lost("cat1"));
    eng().runFrame();

    std::vector<std::string> calls;
    auto first = [&](const std::string& n) { calls.push_back("A found " + n); };
    // The callback has a name so that the same one can be added a second time below.
    tracker->BinderOnImageFound(first);
    tracker->BinderOnImageFound([&](const std::string& n) { calls.push_back("B found " + n); });
    tracker->BinderOnImageFound(first);  // the same callback twice runs twice
    tracker->BinderOnImageLost([&](const std::string& n) { calls.push_back("lost " + n); });
    eng().runFrames(2);
    EXPECT_TRUE(calls.empty());

    ASSERT_TRUE(session->scripted().found("robot"));
    eng().runFrame();
    // The order is that of subscribing: A, B, then A again for its second subscription.
    EXPECT_EQ(calls, (std::vector<std::string>{"A found robot", "B found robot", "A found robot"}));
    calls.clear();

    // Stopping object tracking: the robot is lost; found again once tracking starts.
    tracker->StopModelTracker();
    // Stopping twice must not report the loss twice.
    tracker->StopModelTracker();
    eng().runFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"lost robot"}));
    calls.clear();
    // The script still holds the robot as found, so starting again reports it without a new call
    // to found().
    tracker->StartModelTracker();
    tracker->StartModelTracker();
    eng().runFrame();
    // Three calls are one round through A, B and A. A second round for the repeated start would
    // make six.
    EXPECT_EQ(calls.size(), 3u);
    calls.clear();

    // Image tracking stopped: no image target is found.
    tracker->StopImageTracker();
    // The script accepts the change while image tracking is off, and the change is kept: the frame
    // after the restart reports it.
    ASSERT_TRUE(session->scripted().found("cat1"));
    eng().runFrames(3);
    EXPECT_TRUE(calls.empty());
    tracker->StartImageTracker();
    eng().runFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"A found cat1", "B found cat1", "A found cat1"}));
    // Stopping and starting leave the list of targets as it was.
    for (const auto& name : {"cat1", "robot"}) EXPECT_TRUE(tracker->Targets->contains(name));
}

TEST_F(TrackerTest, StillsOfTheCameraPictureKeepTheLastWhenThereIsNone) {
    // No session: an error line and the (empty) last still.
    EXPECT_EQ(factory().GetARTexture(0), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "GetARTexture: there is no AR session"));
    EXPECT_EQ(factory().CreateARTracker(), nullptr) << "no tracker without the session";
    EXPECT_TRUE(log_.contains(LogLevel::Error, "CreateARTracker needs the AR session"));

    factory().CreateARCamera();
    EXPECT_EQ(factory().GetARTexture(0), nullptr) << "no picture yet";
    // The red value tells the columns apart: column 2 gives 2 * 40 = 80, which the still is
    // checked for below. The last column gives 200 and so still fits a byte.
    auto png = enginetest::pngBytes(6, 4, [](int x, int) { return glm::u8vec4(x * 40, 100, 200, 255); });
    writeFile(root_ / "cam.png", std::string(png.begin(), png.end()));
    // The picture file stands in for the camera. It reaches a still after the device is open and a
    // frame has run, in that order.
    ASSERT_TRUE(engine::ar::ArSystem::current().cameraInput((root_ / "cam.png").string()));
    engine::ar::ArSystem::current().session()->cameraDevice()->open();
    eng().runFrame();
    auto still = factory().GetARTexture(0);
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->width(), 6);
    EXPECT_EQ(still->pixel(2, 1), glm::u8vec4(80, 100, 200, 255));
    engine::Material material;
    // Takes a still of its own and puts it into the material, which makes this one, and not the
    // earlier still, the last.
    factory().RefreshARTexture(0, material);
    ASSERT_NE(material.mainTexture, nullptr);
    EXPECT_NE(material.mainTexture, still) << "a new still each time";

    // The session gone: the last still stays.
    engine::destroy(factory().arObj.get());
    // Gives the destruction a frame to take effect, so the session is really gone when the next
    // still is asked for.
    eng().runFrame();
    EXPECT_EQ(factory().GetARTexture(0), material.mainTexture);
    // Two calls in a row must give the same extractor, also without a session.
    EXPECT_EQ(factory().textureExtractor(), factory().textureExtractor());
}

}  // namespace
}  // namespace apptest
