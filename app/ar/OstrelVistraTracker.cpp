/*
 * Builds engine targets from the catalog entries and passes their found and lost events on by
 * name. InitARTracker has to run before the start and stop methods have an effect, because it
 * looks up the image and object trackers among the children. Targets records the names already
 * handled, so a later InitARTracker adds only what is new. Both kinds of target go through
 * subscribe, which links their events to the two handle actions.
 */
#include "app/ar/OstrelVistraTracker.h"

#include <filesystem>

#include "clientframe/loader/DataFolders.h"
#include "engine/ar/ArTracker.h"
#include "engine/core/Log.h"
#include "engine/core/SafePath.h"
#include "logicframe/catalog/DisplayInfo.h"

namespace Com::Ostrel::App {

using engine::ar::TargetFileSource;
using engine::ar::TargetPathKind;
using OstrelClientFrame::GameNode;

namespace {

namespace fs = std::filesystem;

// Where target files are looked for first, as an absolute path (the writable folder may be
// given relative to the working directory).
fs::path writableTargetFolder() {
    return fs::path(OstrelClientFrame::DataFolders::folderText(OstrelClientFrame::DataFolders::writableFolder())) / "target";
}

// The message says that the folder {0} does not contain the target file [{1}]. It is logged as
// information because the caller then turns to the packaged folder.
void logMissing(const std::string& file) {
    engine::Log::Info("{0}不包含[{1}]识别文件", OstrelClientFrame::DataFolders::folderText(OstrelClientFrame::DataFolders::writableFolder()),
                      file);
}

// A file name from a table that stays inside the target folder, or why not.
std::string whyRefused(const std::string& file) { return engine::SafePath::whyUnsafe(file, 1); }

// With the error_code overload a failed lookup does not throw; it gives false, so the file counts
// as absent.
bool existsInWritable(const std::string& file) {
    std::error_code ec;
    return fs::is_regular_file(writableTargetFolder() / file, ec);
}

}  // namespace

// May be called again after the catalog has grown. The lists are cleared and the trackers looked
// up only while Targets is unset. A skipped entry is not recorded in Targets, so the next call
// examines it, and logs it, again.
void OstrelVistraTracker::InitARTracker() {
    using WebARLogicFrame::DisplayInfo;
    if (!Targets) {
        imageTargets.clear();
        objectTargets.clear();
        Targets.emplace();
        imageTracker = sceneObject().getComponentInChildren<engine::ar::ImageTracker>();
        objectTracker = sceneObject().getComponentInChildren<engine::ar::ObjectTracker>();
    }
    for (const auto& info : DisplayInfo::displayInfos) {
        const std::string name = info->name();
        // When two entries share a name, the first one that gets a target wins.
        if (Targets->contains(name)) continue;
        const std::string type = info->type();
        // Entries of other types are passed over without a log line.
        if (type != "image" && type != "model") continue;
        const std::vector<std::string> files = info->targetfiles();
        if (files.empty() || files[0].empty()) {
            engine::Log::Warning("Display info \"{0}\" ({1}) names no target file: it gets no target", name, type);
            continue;
        }
        // Everything that reaches a path comes from a downloaded table: plain names only.
        std::vector<std::string> paths;
        // An image named "fox" with targetfiles {"jpg"} gives "fox.jpg"; a model with {"fox.obj",
        // "fox.mtl"} uses both names as they stand.
        if (type == "image") paths.push_back(name + "." + files[0]);
        else paths = files;
        // One refused name drops the whole entry. The check comes before the names are joined to a
        // folder or looked up on disk.
        std::string refused;
        for (const auto& p : paths) {
            if (std::string why = whyRefused(p); !why.empty()) {
                refused = p + " (" + why + ")";
                break;
            }
        }
        if (!refused.empty()) {
            engine::Log::Error("Display info \"{0}\" names an unusable target file {1}: it gets no target", name, refused);
            continue;
        }

        // paths has at least one element here, since an empty files list was turned away above.
        // The path kind and place() both follow this flag and must agree: "fox.obj" becomes an
        // absolute path under the writable folder, or "target/fox.obj".
        const bool writable = existsInWritable(paths[0]);
        if (!writable) logMissing(paths[0]);
        auto place = [&](const std::string& file) {
            return writable ? (writableTargetFolder() / file).string() : "target/" + file;
        };
        TargetFileSource source;
        source.pathKind = writable ? TargetPathKind::Absolute : TargetPathKind::PackagedRelative;
        source.path = place(paths[0]);
        source.targetName = name;
        source.scale = 1.0f;

        if (type == "image") {
            auto* anchor = GameNode::CreateGameNode<GameNode>("ImageTarget-" + name, &sceneObject());
            auto* target = anchor->sceneObject().addComponent<engine::ar::ImageTarget>();
            target->tracker(imageTracker.get());
            target->fileSource(std::move(source));
            imageTargets.emplace_back(target);
            Targets->insert_or_assign(name, engine::Ref<GameNode>(anchor));
            subscribe(target);
        } else {
            // Starts at 1 because paths[0] is already source.path.
            for (std::size_t i = 1; i < paths.size(); ++i) source.extraPaths.push_back(place(paths[i]));
            auto* anchor = GameNode::CreateGameNode<GameNode>("ModelTarget-" + name, &sceneObject());
            auto* target = anchor->sceneObject().addComponent<engine::ar::ObjectTarget>();
            target->tracker(objectTracker.get());
            target->fileSource(std::move(source));
            objectTargets.emplace_back(target);
            Targets->insert_or_assign(name, engine::Ref<GameNode>(anchor));
            subscribe(target);
        }
    }
}

void OstrelVistraTracker::subscribe(engine::ar::ArTarget* target) {
    // The handlers hold Refs instead of raw pointers, so they can test on each event whether the
    // target and this tracker still exist. With no subscribers they return before asking for the
    // name.
    engine::Ref<engine::ar::ArTarget> t(target);
    engine::Ref<OstrelVistraTracker> self(this);
    target->targetFound.add([self, t] {
        if (!self || !t || self->targetFoundHandle.size() == 0) return;
        self->targetFoundHandle(t->loadedTargetName());
    });
    target->targetLost.add([self, t] {
        if (!self || !t || self->targetLostHandle.size() == 0) return;
        self->targetLostHandle(t->loadedTargetName());
    });
}

// The camera argument is not used.
void OstrelVistraTracker::StartARTracker(WebARLogicFrame::OstrelARCamera*) {
    StartImageTracker();
    StartModelTracker();
}

// Callbacks add up; a new one does not replace the earlier ones. Despite the method names they
// also hear of model targets, because subscribe treats both kinds alike.
void OstrelVistraTracker::BinderOnImageFound(TargetCallBack Callback) { targetFoundHandle.add(std::move(Callback)); }
void OstrelVistraTracker::BinderOnImageLost(TargetCallBack Callback) { targetLostHandle.add(std::move(Callback)); }

// This and the three methods below only switch an engine tracker on or off, and do nothing when
// InitARTracker found none.
void OstrelVistraTracker::StartImageTracker() {
    if (imageTracker) imageTracker->enabled(true);
}
void OstrelVistraTracker::StopImageTracker() {
    if (imageTracker) imageTracker->enabled(false);
}
void OstrelVistraTracker::StartModelTracker() {
    if (objectTracker) objectTracker->enabled(true);
}
void OstrelVistraTracker::StopModelTracker() {
    if (objectTracker) objectTracker->enabled(false);
}

GameNode* OstrelVistraTracker::NormalTracker() {
    if (GameNode* node = (*this)["NormalTracker"]) return node;
    return GameNode::CreateGameNode<GameNode>("NormalTracker", &sceneObject());
}

}  // namespace Com::Ostrel::App
