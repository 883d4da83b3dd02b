/*
 * Turns catalog entries into AR targets and keeps their sources in step with the files on disk.
 * InitARTracker creates anchors, targets and event handlers; calling it again refreshes the
 * targets that exist and adds entries that have none. Creation and refresh both ask sourceOf for
 * the kind, folder and paths, so they judge an entry by the same rules. Targets doubles as the
 * mark that set-up has run, and md5s_ remembers which content each source was set for. Found and
 * lost events of the single targets are passed on to two shared handler lists.
 */
#include "app/ar/OstrelVistraTracker.h"

#include <filesystem>

#include "clientframe/loader/DataFolders.h"
#include "clientframe/update/UpdateResourceManager.h"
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

void logMissing(const std::string& file) {
    engine::Log::Info("{0}不包含[{1}]识别文件", OstrelClientFrame::DataFolders::folderText(OstrelClientFrame::DataFolders::writableFolder()),
                      file);
}

// A file name from a table that stays inside the target folder, or why not.
std::string whyRefused(const std::string& file) { return engine::SafePath::whyUnsafe(file, 1); }

// The error_code form makes a missing folder or a failed lookup count as "not there" instead of
// throwing.
bool existsInWritable(const std::string& file) {
    std::error_code ec;
    return fs::is_regular_file(writableTargetFolder() / file, ec);
}

}  // namespace

std::optional<OstrelVistraTracker::Source> OstrelVistraTracker::sourceOf(const WebARLogicFrame::DisplayInfo& info,
                                                                      bool quiet) {
    const std::string name = info.name();
    const std::string type = info.type();
    if (type != "image" && type != "model") return std::nullopt;
    const std::vector<std::string> files = info.targetfiles();
    if (files.empty() || files[0].empty()) {
        if (!quiet) engine::Log::Warning("Display info \"{0}\" ({1}) names no target file: it gets no target", name, type);
        return std::nullopt;
    }
    // Everything that reaches a path comes from a downloaded table: plain names only.
    std::vector<std::string> paths;
    // An image entry "cat" whose first target file is "jpg" reads "cat.jpg", and further elements
    // are ignored; a model entry uses its list as written.
    if (type == "image") paths.push_back(name + "." + files[0]);
    else paths = files;
    // Runs before the first file lookup, so no refused name reaches the file system. One refused
    // file drops the whole entry, since a target is not built from part of its files.
    for (const auto& p : paths) {
        if (std::string why = whyRefused(p); !why.empty()) {
            if (!quiet) {
                engine::Log::Error("Display info \"{0}\" names an unusable target file {1} ({2}): it gets no target", name, p,
                                   why);
            }
            return std::nullopt;
        }
    }
    const bool writable = existsInWritable(paths[0]);
    if (!writable && !quiet) logMissing(paths[0]);
    // The form of the path has to match pathKind above: absolute for the writable folder,
    // "target/..." for the packaged one.
    auto place = [&](const std::string& file) { return writable ? (writableTargetFolder() / file).string() : "target/" + file; };
    Source out;
    out.kind = type == "image" ? engine::ar::TargetKind::Image : engine::ar::TargetKind::Object;
    out.file.pathKind = writable ? TargetPathKind::Absolute : TargetPathKind::PackagedRelative;
    out.file.path = place(paths[0]);
    out.file.targetName = name;
    out.file.scale = 1.0f;
    // A file an installed set brought is known by its list's MD5: an update of the set that
    // changes the file changes the source, and the session prepares it again.
    if (writable) out.md5 = OstrelClientFrame::UpdateResourceManager::InstalledFileMd5("target/" + paths[0]);
    if (out.kind == engine::ar::TargetKind::Object) {
        for (std::size_t i = 1; i < paths.size(); ++i) out.file.extraPaths.push_back(place(paths[i]));
    }
    return out;
}

void OstrelVistraTracker::InitARTracker() {
    using WebARLogicFrame::DisplayInfo;
    // Done once per tracker: a second pass would add another InstalledSetsChanged handler and
    // overwrite the only token that onDestroy can remove.
    if (!Targets) {
        imageTargets.clear();
        objectTargets.clear();
        Targets.emplace();
        imageTracker = sceneObject().getComponentInChildren<engine::ar::ImageTracker>();
        objectTracker = sceneObject().getComponentInChildren<engine::ar::ObjectTracker>();
        // Sets installed, updated or removed while the app runs change the targets' files.
        installedToken_ = OstrelClientFrame::UpdateResourceManager::InstalledSetsChanged.add(
            [self = engine::Ref<OstrelVistraTracker>(this)] {
                if (self) self->FollowInstalledFiles();
            });
    }
    // Comes before the loop so that only targets from earlier calls are looked up again; those
    // made below start with a fresh source. On the first call the lists are empty and nothing
    // happens.
    FollowInstalledFiles();
    for (const auto& info : DisplayInfo::displayInfos) {
        const std::string name = info->name();
        // Keeps repeated calls from making second anchors, and lets the first of two entries with
        // the same name win. Refused entries are not in Targets, so each call tries and logs them
        // again.
        if (Targets->contains(name)) continue;
        std::optional<Source> source = sourceOf(*info, false);
        if (!source) continue;
        // The baseline FollowInstalledFiles compares with; without it the first refresh would take
        // an installed file with an MD5 for a changed one and set its source again.
        md5s_[name] = source->md5;
        if (source->kind == engine::ar::TargetKind::Image) {
            auto* anchor = GameNode::CreateGameNode<GameNode>("ImageTarget-" + name, &sceneObject());
            auto* target = anchor->sceneObject().addComponent<engine::ar::ImageTarget>();
            target->tracker(imageTracker.get());
            target->fileSource(std::move(source->file));
            imageTargets.emplace_back(target);
            Targets->insert_or_assign(name, engine::Ref<GameNode>(anchor));
            subscribe(target);
        } else {
            auto* anchor = GameNode::CreateGameNode<GameNode>("ModelTarget-" + name, &sceneObject());
            auto* target = anchor->sceneObject().addComponent<engine::ar::ObjectTarget>();
            target->tracker(objectTracker.get());
            target->fileSource(std::move(source->file));
            objectTargets.emplace_back(target);
            Targets->insert_or_assign(name, engine::Ref<GameNode>(anchor));
            subscribe(target);
        }
    }
}

void OstrelVistraTracker::FollowInstalledFiles() {
    using WebARLogicFrame::DisplayInfo;
    if (!Targets) return;
    // Compares where the files are, not what they hold; the MD5 test below catches new content
    // under an unchanged path. The target name needs no comparison, as the entry was looked up by
    // it.
    auto same = [](const TargetFileSource& a, const TargetFileSource& b) {
        return a.pathKind == b.pathKind && a.path == b.path && a.extraPaths == b.extraPaths && a.scale == b.scale;
    };
    // Generic because the two lists hold different reference types.
    auto follow = [&](auto& targets) {
        for (const auto& ref : targets) {
            engine::ar::ArTarget* target = ref.get();
            if (!target) continue;
            // May refer into the target's own source, so it must not be used once that source is
            // replaced at the end of the loop body.
            const std::string& name = target->fileSource().targetName;
            const auto* info = DisplayInfo::NowDisplayInfoDic.get(name);
            // A target whose entry has left the catalog keeps the source it has.
            if (!info || !*info) continue;
            std::optional<Source> source = sourceOf(**info, true);
            // The component type was fixed at creation, so an entry that changed between image and
            // model cannot be followed here; one that is now refused also keeps its old source.
            if (!source || source->kind != target->kind()) continue;
            std::string& md5 = md5s_[name];
            // An update that rewrites the same file differs only in its MD5; removing the set
            // changes the path from the writable to the packaged one. Either leads to a new
            // source, while an unchanged target is left alone and is not prepared again.
            if (same(source->file, target->fileSource()) && md5 == source->md5) continue;
            engine::Log::Info("AR target \"{0}\" now reads {1}{2}", name, source->file.path,
                              source->md5.empty() ? "" : " (MD5 " + source->md5 + ")");
            // Stored along with the new source; otherwise every later call would see a difference
            // and set the source again.
            md5 = source->md5;
            target->fileSource(std::move(source->file));
        }
    };
    follow(imageTargets);
    follow(objectTargets);
}

void OstrelVistraTracker::onDestroy() { OstrelClientFrame::UpdateResourceManager::InstalledSetsChanged.remove(installedToken_); }

// The handlers read the shared lists when an event fires, so callbacks may be bound before or
// after the targets are made. Both references are checked first, because either object may be gone
// by then. Subscribers get the name the target reports as loaded.
void OstrelVistraTracker::subscribe(engine::ar::ArTarget* target) {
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

// The camera is not used; starting means enabling both trackers.
void OstrelVistraTracker::StartARTracker(WebARLogicFrame::OstrelARCamera*) {
    StartImageTracker();
    StartModelTracker();
}

void OstrelVistraTracker::BinderOnImageFound(TargetCallBack Callback) { targetFoundHandle.add(std::move(Callback)); }
void OstrelVistraTracker::BinderOnImageLost(TargetCallBack Callback) { targetLostHandle.add(std::move(Callback)); }

// The trackers are looked up in InitARTracker and may be null if no child has such a component;
// this and the next three methods then do nothing.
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

// Looked up by name on each call, so a node already there is reused and only a missing one is
// created.
GameNode* OstrelVistraTracker::NormalTracker() {
    if (GameNode* node = (*this)["NormalTracker"]) return node;
    return GameNode::CreateGameNode<GameNode>("NormalTracker", &sceneObject());
}

}  // namespace Com::Ostrel::App
