#include "clientframe/update/UpdateResourceHandle.h"

#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "clientframe/loader/LoaderManager.h"
#include "clientframe/update/UpdateFileCheck.h"
#include "clientframe/update/UpdateOptions.h"
#include "clientframe/update/UpdateResourceManager.h"
#include "clientframe/update/UpdateStorage.h"
#include "clientframe/update/UpdateVersionCheck.h"
#include "engine/assets/AssetJson.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Crypto.h"
#include "engine/core/FileSystem.h"
#include "engine/core/Log.h"
#include "engine/core/SafePath.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Workers.h"
#include "engine/net/HttpRequest.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCacheRoot = "UpdateCache";
constexpr const char* kStagingRoot = "UpdateStaging";
constexpr const char* kDownloadRoot = "UpdateDownload";  // where earlier versions downloaded first
constexpr const char* kJournal = "UpdateJournal.json";
constexpr const char* kRefusedJournal = "UpdateJournal.refused.json";  // a journal kept aside, never applied
constexpr const char* kList = "versionctrl.xml";
constexpr const char* kVersion = "config.json";

fs::path writable() { return fs::path(LoaderManager::Instance()->writableDataPath()); }

// Every file operation of the move goes through the file-system seam (a test cuts the power
// at any of them). The order is what makes the move safe: nothing is renamed before the
// journal that names it is durable, nothing the journal names goes before its renames are.

// The file list of a set's folder (installed, cached or staged), or nothing when it has none
// or it cannot be read.
std::optional<XMLHandle::RowDictionary> readList(engine::FileSystem& disk, const fs::path& folder) {
    try {
        if (!disk.isFile(folder / kList)) return std::nullopt;
        return XMLHandle::givexmlfortableStringID(disk.readAll(folder / kList), "resPath");
    } catch (const std::exception& e) {
        engine::Log::Error("{0} cannot be read: {1}", (folder / kList).string(), e.what());
        return std::nullopt;
    }
}

// The paths the installed lists of every set but `key` name: their files stay when `key`'s
// new list drops them.
std::set<std::string> pathsOfOtherSets(engine::FileSystem& disk, const fs::path& root, const std::string& key) {
    std::set<std::string> paths;
    for (const auto& folder : disk.entries(root)) {
        if (folder.kind != engine::FileSystem::Kind::Folder || folder.name == key || !UpdateVersionCheck::IsSafeUpdateKey(folder.name)) {
            continue;
        }
        if (auto list = readList(disk, root / folder.name)) {
            for (const auto& [path, row] : *list) paths.insert(path);
        }
    }
    return paths;
}

// A journal's set: one folder name of the writable folder, not one the update works in.
bool isSetKey(const std::string& key) {
    return engine::SafePath::isSafeRelative(key, 1) && UpdateVersionCheck::IsSafeUpdateKey(key);
}

// What a journal may name, as this code writes it: the key is one folder name; a move takes
// "UpdateStaging/<key>/P" to P, a resource path, or (the set's own list and version, which
// earlier versions moved with the rest) "UpdateStaging/<key>/N" to "<key>/N"; "own" holds only
// the latter; a removal names a resource path. Anything else is a damaged or foreign journal:
// the reason, else empty.
std::string journalProblem(const nlohmann::ordered_json& j) {
    if (!j.is_object()) return "it is not a JSON object";
    if (!j.contains("key") || !j.at("key").is_string()) return "it names no set";
    const std::string key = j.at("key").get<std::string>();
    if (!isSetKey(key)) {
        return "its set \"" + key + "\" is not one folder name";
    }
    const std::string staged = std::string(kStagingRoot) + "/" + key + "/";
    auto isOwn = [&](const std::string& name) { return name == kList || name == kVersion; };
    auto movePair = [&](const nlohmann::ordered_json& m, bool ownOnly) -> std::string {
        if (!m.is_array() || m.size() != 2 || !m.at(0).is_string() || !m.at(1).is_string()) return "a move is not two paths";
        const std::string from = m.at(0).get<std::string>(), to = m.at(1).get<std::string>();
        const std::string rest = from.starts_with(staged) ? from.substr(staged.size()) : std::string();
        const bool resource = !ownOnly && UpdateResourceHandle::IsAllowedResPath(to) && rest == to;
        const bool own = isOwn(rest) && to == key + "/" + rest;
        if (!resource && !own) return "it moves \"" + from + "\" to \"" + to + "\"";
        return {};
    };
    for (const char* list : {"moves", "removes", "own"}) {
        if (j.contains(list) && !j.at(list).is_array()) return std::string("its \"") + list + "\" is not a list";
    }
    if (!j.contains("moves")) return "it has no moves";
    for (const auto& m : j.at("moves")) {
        if (auto why = movePair(m, false); !why.empty()) return why;
    }
    for (const auto& m : j.value("own", nlohmann::ordered_json::array())) {
        if (auto why = movePair(m, true); !why.empty()) return why;
    }
    for (const auto& r : j.value("removes", nlohmann::ordered_json::array())) {
        if (!r.is_string() || !UpdateResourceHandle::IsAllowedResPath(r.get<std::string>())) {
            return "it removes " + (r.is_string() ? "\"" + r.get<std::string>() + "\"" : std::string("a value that is no path"));
        }
    }
    return {};
}

// A journal this code did not write is applied nowhere: it is kept aside under another name
// for whoever looks, and its set (when it names a usable one) counts as interrupted, so that a
// start checks it against its list. Returns that set.
std::optional<std::string> refuseJournal(engine::FileSystem& disk, const fs::path& root, const std::string& why,
                                         const nlohmann::ordered_json* journal) {
    disk.move(root / kJournal, root / kRefusedJournal);
    disk.syncFolders({root});
    engine::Log::Error("the update journal {0} is refused: {1}; it is kept as {2}", (root / kJournal).string(), why,
                       kRefusedJournal);
    if (!journal || !journal->is_object() || !journal->contains("key") || !journal->at("key").is_string()) return std::nullopt;
    const std::string key = journal->at("key").get<std::string>();
    if (!isSetKey(key)) return std::nullopt;
    return key;
}

// Applies the journal (idempotent: a rename whose source is gone was done, a removal of a
// missing file too): the set's files, the files its new list no longer names, the rest of the
// set's own folder, and last the set's list and version ("own"; an empty "own" removes the
// set's folder). Then the staging folder and the journal go. Returns the set's key; a journal
// that cannot be read or names anything else (journalProblem) is refused whole.
// File-system errors raise.
std::optional<std::string> applyJournal(engine::FileSystem& disk, const fs::path& root) {
    auto journal = engine::AssetJson::read(disk.readAll(root / kJournal), (root / kJournal).string());
    if (!journal) return refuseJournal(disk, root, journal.error().why, nullptr);
    const nlohmann::ordered_json& j = *journal;
    if (const std::string why = journalProblem(j); !why.empty()) return refuseJournal(disk, root, why, &j);
    const std::string key = j.at("key").get<std::string>();
    std::set<fs::path> touched{root};  // the folders whose entries change
    auto rename = [&](const nlohmann::ordered_json& m) {
        const fs::path from = root / m.at(0).get<std::string>();
        const fs::path to = root / m.at(1).get<std::string>();
        touched.insert(to.parent_path());
        if (!disk.exists(from)) return;  // moved before an interruption
        disk.createFolders(to.parent_path());
        disk.move(from, to);
        engine::Log::Info("{0},{1},{2}", to.parent_path().string(), to.filename().string(), to.string());
    };
    for (const auto& m : j.at("moves")) rename(m);
    for (const auto& path : j.value("removes", nlohmann::ordered_json::array())) {
        const fs::path removed = root / path.get<std::string>();
        touched.insert(removed.parent_path());
        disk.removeEntry(removed);
    }
    if (j.contains("own") && j.at("own").empty()) {
        // The set's installed copy goes (a repair): its folder with its list and version.
        disk.removeTree(root / key);
    } else if (j.contains("own")) {
        // The set's folder is replaced whole: only what the set brings stays in it (renamed
        // over the old files of the same names, so a repeated step finds them in place).
        std::set<std::string> brought;
        for (const auto& m : j.at("own")) brought.insert(fs::path(m.at(1).get<std::string>()).filename().string());
        if (disk.isFolder(root / key)) {
            for (const auto& entry : disk.entries(root / key)) {
                if (!brought.count(entry.name)) disk.removeTree(root / key / entry.name);
            }
        }
        for (const auto& m : j.at("own")) rename(m);
    }
    // The renames are durable before the journal goes (the files themselves were synced when
    // the run completed its cache).
    std::vector<fs::path> folders;
    for (const auto& folder : touched) {
        if (disk.isFolder(folder)) folders.push_back(folder);
    }
    disk.syncFolders(folders);
    disk.removeTree(root / kStagingRoot / key);
    if (disk.isFolder(root / kStagingRoot) && disk.entries(root / kStagingRoot).empty()) disk.removeEntry(root / kStagingRoot);
    disk.removeEntry(root / kJournal);
    return key;
}

// Writes the journal whole, then applies it.
void writeAndApply(engine::FileSystem& disk, const fs::path& root, const nlohmann::ordered_json& journal) {
    engine::AtomicFile::write(root / kJournal, journal.dump());
    applyJournal(disk, root);
}

// Journals and applies the move of one staged set: exactly the files its list names, the
// removal of the installed files its list no longer names (unless another set's list names
// them), and its own list and version, which replace the set's folder. A staged set whose list
// cannot be read is dropped: the installed set stays as it was.
void moveStaged(engine::FileSystem& disk, const fs::path& root, const std::string& key) {
    const fs::path staged = root / kStagingRoot / key;
    const std::string from = std::string(kStagingRoot) + "/" + key + "/";
    const bool hasList = disk.exists(staged / kList);
    const std::optional<XMLHandle::RowDictionary> list = readList(disk, staged);
    if (hasList && !list) {
        engine::Log::Error("the downloaded set \"{0}\" has no readable file list; it is dropped", key);
        disk.removeTree(staged);
        return;
    }
    nlohmann::ordered_json moves = nlohmann::ordered_json::array();
    for (const auto& folder : disk.entries(staged)) {
        if (folder.kind != engine::FileSystem::Kind::Folder) continue;
        for (const auto& file : disk.entries(staged / folder.name)) {
            // Exactly the files the list names (a cache without any list: all it holds).
            const std::string path = folder.name + "/" + file.name;
            if (file.kind == engine::FileSystem::Kind::File && UpdateResourceHandle::IsAllowedResPath(path) &&
                (!list || list->contains(path))) {
                moves.push_back({from + path, path});
            }
        }
    }
    nlohmann::ordered_json removes = nlohmann::ordered_json::array();
    if (const auto installed = list ? readList(disk, root / key) : std::nullopt) {
        const std::set<std::string> kept = pathsOfOtherSets(disk, root, key);
        for (const auto& [path, row] : *installed) {
            if (UpdateResourceHandle::IsAllowedResPath(path) && !list->contains(path) && !kept.count(path)) removes.push_back(path);
        }
    }
    // The set's own list, then its version: once the version is in place, the set is.
    nlohmann::ordered_json own = nlohmann::ordered_json::array();
    for (const char* name : {kList, kVersion}) {
        if (disk.exists(staged / name)) own.push_back({from + name, key + "/" + name});
    }
    // Every folder the journal changes must take a file before the journal is written: one
    // that cannot (full, read-only, immutable) would leave the set half moved behind it. The
    // staged set then waits for the next move, and the installed one stays whole.
    std::set<fs::path> folders{root};
    for (const auto* list : {&moves, &own}) {
        for (const auto& m : *list) folders.insert((root / m.at(1).get<std::string>()).parent_path());
    }
    for (const auto& path : removes) folders.insert((root / path.get<std::string>()).parent_path());
    if (const StorageProblem problem = UpdateStorage::ProbeAll({folders.begin(), folders.end()})) {
        throw std::runtime_error("the set \"" + key + "\" is not moved into place: " + problem.text());
    }
    writeAndApply(disk, root, {{"key", key}, {"moves", moves}, {"removes", removes}, {"own", own}});
}

// Checks an installed set against its list after an interrupted run: when a file (in the
// writable folder, else in the packaged one) does not have its listed MD5, the set's
// installed copy is removed whole, through a journal like a move's (its files, unless another
// set's list names them, then its folder with its list and version): it counts as not
// installed, falls back to what the app package holds, and is fetched again by its next run.
// A cut halfway is finished by the next start, so no list ever names files that are gone.
// Files missing from both folders are left to the list (removed by hand).
void repairSet(engine::FileSystem& disk, const fs::path& root, const fs::path& packaged, const std::string& key) {
    const auto list = readList(disk, root / key);
    if (!list) return;
    std::vector<std::string> wrong;
    for (const auto& [path, row] : *list) {
        if (!UpdateResourceHandle::IsAllowedResPath(path)) continue;
        const fs::path file = disk.exists(root / path) ? root / path : packaged.empty() ? fs::path() : packaged / path;
        if (file.empty() || !disk.exists(file)) continue;
        auto md5 = engine::Crypto::md5HexOfFile(file);
        if (!md5 || *md5 != UpdateFileCheck::listCell(*list, path, "md5")) wrong.push_back(path);
    }
    if (wrong.empty()) return;
    const std::set<std::string> kept = pathsOfOtherSets(disk, root, key);
    nlohmann::ordered_json removes = nlohmann::ordered_json::array();
    for (const auto& [path, row] : *list) {
        if (UpdateResourceHandle::IsAllowedResPath(path) && !kept.count(path)) removes.push_back(path);
    }
    writeAndApply(disk, root, {{"key", key}, {"moves", nlohmann::ordered_json::array()}, {"removes", removes}, {"own", nlohmann::ordered_json::array()}});
    engine::Log::Error(
        "update set \"{0}\" does not match its file list after an interrupted update ({1} files, \"{2}\" first); "
        "its installed copy is removed and it is fetched again",
        key, wrong.size(), wrong.front());
}

// Every file below `folder`, as paths relative to it.
void filesBelow(engine::FileSystem& disk, const fs::path& folder, const std::string& prefix, std::vector<std::string>& out) {
    for (const auto& e : disk.entries(folder)) {
        if (e.kind == engine::FileSystem::Kind::Folder) filesBelow(disk, folder / e.name, prefix + e.name + "/", out);
        else out.push_back(prefix + e.name);
    }
}

}  // namespace

// Keeps in a finished run's cache only the files of `paths` (an earlier run for another
// version, an interrupted download, or a file the installed list names by now, may have left
// others), makes them durable with one sync when there are any, and writes the two completion
// files.
engine::Status UpdateResourceHandle::CompleteCache(const fs::path& cache, const std::set<std::string>& paths,
                                                   const std::string& list, const std::string& version) {
    engine::FileSystem& disk = engine::FileSystem::current();
    try {
        disk.createFolders(cache);
        bool downloaded = false;
        std::vector<std::string> files;
        filesBelow(disk, cache, "", files);
        for (const std::string& rel : files) {
            if (!paths.count(rel)) disk.removeEntry(cache / rel);
            else downloaded = true;
        }
        // A run that found every file current (the start-up run does so on most starts) has
        // nothing in its cache to make durable.
        if (downloaded) engine::AtomicFile::syncFileSystem(cache);
        engine::AtomicFile::write(cache / kList, list);
        engine::AtomicFile::write(cache / kVersion, version);
    } catch (const std::exception& e) {
        return engine::Error("the completion files cannot be written", e.what());
    }
    return {};
}

bool UpdateResourceHandle::IsAllowedResPath(const std::string& path) {
    static const std::set<std::string> folders = {"respack", "xml", "json", "txt", "target"};
    return engine::SafePath::isSafeRelative(path, 2) && folders.count(path.substr(0, path.find('/'))) != 0;
}

engine::Status UpdateResourceHandle::MoveCaches(const fs::path& root, const fs::path& packaged, bool repair) {
    engine::FileSystem& disk = engine::FileSystem::current();
    try {
        // A journal write that a cut interrupted leaves its temp file, a folder's probe its file.
        engine::AtomicFile::removeStaleTemps(root / kJournal);
        for (const auto& folder : UpdateStorage::ContentFolders(root)) UpdateStorage::RemoveProbes(folder);
        std::set<std::string> interrupted;  // the sets whose run or move did not finish
        if (disk.exists(root / kJournal)) {
            if (auto key = applyJournal(disk, root)) interrupted.insert(*key);
        }
        if (disk.isFolder(root / kStagingRoot)) {
            for (const auto& staged : disk.entries(root / kStagingRoot)) {
                interrupted.insert(staged.name);
                if (disk.exists(root / kStagingRoot / staged.name / kVersion)) moveStaged(disk, root, staged.name);
                else disk.removeTree(root / kStagingRoot / staged.name);  // left behind by a move that finished
            }
            disk.removeEntry(root / kStagingRoot);
        }
        if (disk.isFolder(root / kCacheRoot)) {
            for (const auto& cache : disk.entries(root / kCacheRoot)) {
                const std::string key = cache.name;
                interrupted.insert(key);
                const fs::path from = root / kCacheRoot / key;
                if (cache.kind != engine::FileSystem::Kind::Folder || !disk.exists(from / kVersion)) continue;  // incomplete: stays
                disk.createFolders(root / kStagingRoot);
                disk.removeTree(root / kStagingRoot / key);
                disk.move(from, root / kStagingRoot / key);
                // Staged durably before the journal names the staged files.
                disk.syncFolders({root / kStagingRoot});
                moveStaged(disk, root, key);
            }
            if (disk.entries(root / kCacheRoot).empty()) disk.removeEntry(root / kCacheRoot);
        }
        if (repair) {
            for (const auto& key : interrupted) {
                if (UpdateVersionCheck::IsSafeUpdateKey(key)) repairSet(disk, root, packaged, key);
            }
        }
    } catch (const std::exception& e) {
        return engine::Error(root.string(), e.what());
    }
    return {};
}

bool UpdateResourceHandle::JournalPending(const fs::path& root) {
    engine::FileSystem::Kind kind{};
    return engine::FileSystem::current().status(root / kJournal, kind) || kind != engine::FileSystem::Kind::None;
}

bool UpdateResourceHandle::HasCachesToMove(const fs::path& root) {
    engine::FileSystem& disk = engine::FileSystem::current();
    // An entry that cannot even be looked at counts as there: the move then reports why.
    auto there = [&](const fs::path& p) {
        engine::FileSystem::Kind kind{};
        return disk.status(p, kind) || kind != engine::FileSystem::Kind::None;
    };
    return there(root / kJournal) || there(root / kStagingRoot) || there(root / kCacheRoot);
}

void UpdateResourceHandle::CheckCacheToLocalResources(const std::function<void()>& CallBack) {
    UpdateResourceManager::CheckCacheToLocalResource(CallBack);
}

void UpdateResourceHandle::StartUpdateResources(const std::string& UpdateKey, const UpdateTarget& target,
                                                UpdateOverFun CallBack, PreLoaderCallBack PreLoaderCallBack) {
    engine::SceneObject* holder = engine::SceneObject::create("UpdateResourceHandle");
    UpdateResourceHandle* run = holder->addComponent<UpdateResourceHandle>();
    run->UpdatePath = UpdateKey;
    run->UpdateTargetInfo = target;
    run->UpdateOver = std::move(CallBack);
    run->UpdateProgress = std::move(PreLoaderCallBack);
    run->startTask("update", run->RunToEnd());
}

void UpdateResourceHandle::end(const engine::Status& outcome) {
    if (ended_) return;
    ended_ = true;
    if (outcome) engine::Log::Info("版本更新完成");
    else engine::Log::Error(outcome.error().text());
    UpdateProgress.clear();
    UpdateOverFun over = std::move(UpdateOver);
    engine::destroy(&sceneObject());
    if (over) over(outcome);
}

engine::FrameTask<> UpdateResourceHandle::RunToEnd() {
    auto run = Run();
    const engine::Status outcome = co_await std::move(run);
    end(outcome);
}

engine::FrameTask<engine::Status> UpdateResourceHandle::Run() {
    const std::string key = UpdatePath;
    if (!engine::SafePath::isSafeRelative(key, 1) || !UpdateVersionCheck::IsSafeUpdateKey(key) ||
        !UpdateTargetInfo.Version || !UpdateTargetInfo.ResourceServer) {
        co_return engine::Error::because("update set \"" + key +
                                         "\" cannot be updated: its key or version document is not usable");
    }
    const std::string ended = "update of \"" + key + "\" ended";
    auto lists = ReadLists();
    const engine::Status read = co_await std::move(lists);
    if (!read) co_return engine::Error(ended, read.error().text());
    auto entries = FetchEntries();
    const engine::Status fetched = co_await std::move(entries);
    if (!fetched) co_return engine::Error(ended, fetched.error().text());
    auto completion = WriteCompletion();
    const engine::Status written = co_await std::move(completion);
    if (!written) co_return engine::Error(ended, written.error().text());
    co_return engine::Status();
}

engine::FrameTask<engine::Status> UpdateResourceHandle::ReadLists() {
    const std::string key = UpdatePath;
    // Both lists at once: the installed one (read from the folder that holds it), the server's.
    auto reading = UpdateFileCheck::ReadLocal(key + "/" + kList);
    CDNAddress = *UpdateTargetInfo.ResourceServer + "V" + *UpdateTargetInfo.Version + "/";
    auto fetching = UpdateFileCheck::FetchDocument(CDNAddress + kList);
    const std::optional<LoaderManager::Bytes> local = co_await std::move(reading);
    std::optional<LoaderManager::Bytes> server = co_await std::move(fetching);
    if (local) {
        try {
            LocalResDic = XMLHandle::givexmlfortableStringID(std::string(local->begin(), local->end()), "resPath");
        } catch (const std::exception& e) {
            engine::Log::Error("update of \"{0}\": the installed file list cannot be read ({1}); the set counts as not "
                               "installed and every file is fetched again",
                               key, e.what());
            LocalResDic = {};
        }
    }
    if (!server) co_return engine::Error::because("the server's file list cannot be fetched");
    ServerVersionCtrlbytes = std::move(*server);
    const std::string listText(ServerVersionCtrlbytes.begin(), ServerVersionCtrlbytes.end());
    engine::Log::Info(listText);
    auto rows = UpdateFileCheck::ReadServerList(listText);
    if (!rows) co_return engine::Error::because("the server's file list cannot be read: " + rows.error().text());
    UpdateResDic = std::move(*rows);
    co_return ListedKeys();
}

engine::Status UpdateResourceHandle::ListedKeys() {
    UpdateResKeys.clear();
    for (const auto& [path, row] : UpdateResDic) {
        if (!IsAllowedResPath(path)) {
            const std::string why = engine::SafePath::whyUnsafe(path, 2);
            return engine::Error::because("the server's file list names a refused path \"" + path + "\" (" +
                                          (why.empty() ? "unknown folder" : why) + ")");
        }
        // A download must be checked against something.
        if (!UpdateFileCheck::isMd5Text(UpdateFileCheck::listCell(UpdateResDic, path, "md5"))) {
            return engine::Error::because("the server's file list has no usable md5 for \"" + path + "\"");
        }
        UpdateResKeys.push_back(path);
    }
    return {};
}

engine::FrameTask<engine::Status> UpdateResourceHandle::FetchEntries() {
    const fs::path root = writable();
    std::error_code ec;
    fs::remove_all(root / kDownloadRoot, ec);
    const UpdateOptions options = UpdateOptions::Current();
    std::vector<UpdateFileEntry> entries;
    for (const std::string& p : UpdateResKeys) {
        UpdateFileEntry e;
        e.path = p;
        e.shown = std::string(kCacheRoot) + "/" + UpdatePath + "/" + p;
        e.smd5 = UpdateFileCheck::listCell(UpdateResDic, p, "md5");
        e.listed = LocalResDic.contains(p) && UpdateFileCheck::listCell(LocalResDic, p, "md5") == e.smd5;
        e.file = root / e.shown;
        e.url = CDNAddress + engine::HttpRequest::encodeUrlPath(p);
        entries.push_back(std::move(e));
    }
    const double stall = StallSeconds > 0 ? StallSeconds : options.downloadStallSeconds;
    // The cache is completed on the worker that settles the last entry, not a frame later.
    auto chain = std::make_shared<UpdateFileChain>(
        std::move(entries),
        UpdateFileChain::Options{options.parallelDownloads, StallSeconds > 0 ? StallSeconds : options.documentSeconds, stall,
                                 options.downloadMinBytesPerSecond, options.downloadRateWindowSeconds},
        CompletionJob(), "completion of " + (root / kCacheRoot / UpdatePath).string());
    completion_ = chain->afterAll();
    isWait = true;
    // While an entry's download runs, the share of its bytes that has arrived moves the bar.
    if (UpdateProgress && chain->size() > 0) startTask("progress", ReportBytes(chain));
    auto taking = UpdateFileCheck::TakeInOrder(
        chain,
        [this](int done, int total) {
            UpdateResCount = done;
            if (total > 0 && UpdateProgress) UpdateProgress(PreLoaderMsg, done, total, 0.0f);
        },
        {});
    const engine::Status taken = co_await std::move(taking);
    stopTask("progress");
    isWait = false;
    if (!taken) co_return engine::Error::because(CDNAddress + taken.error().where + " failed: " + taken.error().why);
    co_return engine::Status();
}

engine::FrameTask<> UpdateResourceHandle::ReportBytes(std::shared_ptr<UpdateFileChain> chain) {
    const int total = static_cast<int>(chain->size());
    int shownEntry = -1;
    float shown = 0;
    for (;;) {
        co_await engine::NextFrame{};
        const int i = UpdateResCount;
        if (i < 0 || i >= total || !UpdateProgress) continue;
        const auto& outcome = chain->outcome(static_cast<std::size_t>(i));
        if (outcome->isDone()) continue;  // taken in this frame: the count moves on
        const float fraction = outcome->progress();
        // A new entry starts from the count's own report; a change under 1/200 is not shown.
        if (i != shownEntry) {
            shownEntry = i;
            shown = 0;
        }
        if (fraction - shown < 0.005f) continue;
        shown = fraction;
        UpdateProgress(PreLoaderMsg, i, total, fraction);
    }
}

std::function<engine::Status()> UpdateResourceHandle::CompletionJob() const {
    const fs::path cache = writable() / kCacheRoot / UpdatePath;
    // The cache brings what the installed list does not already name with the same MD5: a
    // cached copy of anything else (left by an earlier run) goes.
    std::set<std::string> paths;
    for (const std::string& p : UpdateResKeys) {
        const std::string md5 = UpdateFileCheck::listCell(UpdateResDic, p, "md5");
        if (!LocalResDic.contains(p) || UpdateFileCheck::listCell(LocalResDic, p, "md5") != md5) paths.insert(p);
    }
    std::string list(ServerVersionCtrlbytes.begin(), ServerVersionCtrlbytes.end());
    return [cache, paths = std::move(paths), list = std::move(list), version = UpdateTargetInfo.ToJson()] {
        return CompleteCache(cache, paths, list, version);
    };
}

engine::FrameTask<engine::Status> UpdateResourceHandle::WriteCompletion() {
    // Begun by the entries' chain once its last entry was settled.
    if (auto completing = std::move(completion_)) {
        engine::Status completed = co_await completing;
        co_return completed;
    }
    auto completing = engine::Workers::current().run("completion of " + (writable() / kCacheRoot / UpdatePath).string(),
                                                     CompletionJob());
    engine::Status completed = co_await completing;
    co_return completed;
}

}  // namespace Com::Ostrel::OstrelClientFrame
