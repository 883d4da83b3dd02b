/*
 * Finds out whether a folder can take content by writing to it, sorts the system's error into a
 * few kinds and words the result for the screen and the log. Probe does the trial and KindOf the
 * sorting, while ProbeAll stops at the first folder with a problem. Report passes on a problem the
 * first time its kind and folder turn up together, and the first one told stays readable through
 * Current() until ResetForRun. That memory is two plain statics with no lock, so Report, Current
 * and ResetForRun belong on one thread.
 */
#include "clientframe/update/UpdateStorage.h"

#include <cerrno>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Log.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace fs = std::filesystem;

namespace {
std::string nameOf(StorageProblem::Kind kind) {
    switch (kind) {
        case StorageProblem::Kind::None: return {};
        case StorageProblem::Kind::NoSpace: return "存储空间已满";
        case StorageProblem::Kind::ReadOnly: return "存储文件夹只读";
        case StorageProblem::Kind::NotAFolder: return "存储路径不是文件夹";
        case StorageProblem::Kind::Unusable: return "存储文件夹无法写入";
    }
    return {};
}
}  // namespace

std::string StorageProblem::headline() const {
    return kind == Kind::None ? std::string() : nameOf(kind) + "：内容未能更新，继续使用已有内容";
}

std::string StorageProblem::describe() const {
    const char* what = kind == Kind::NoSpace      ? "no space left"
                       : kind == Kind::ReadOnly   ? "read-only"
                       : kind == Kind::NotAFolder ? "not a folder"
                                                  : "cannot be written";
    return nameOf(kind) + " (" + folder.string() + ": " + what + (detail.empty() ? "" : ", " + detail) + ")";
}

// Takes describe() from behind its first "(", so the kind's name, which already opens the
// headline, is not said twice. This relies on nameOf's texts holding no ASCII "(".
std::string StorageProblem::text() const {
    return headline() + " (" + describe().substr(describe().find('(') + 1);
}

namespace UpdateStorage {

StorageProblem::Kind KindOf(std::error_code error) {
    if (!error) return StorageProblem::Kind::None;
    // The errno constants below mean something only in these two categories; the same number from
    // another category could be a different error.
    if (error.category() != std::generic_category() && error.category() != std::system_category()) {
        return StorageProblem::Kind::Unusable;
    }
    switch (error.value()) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return StorageProblem::Kind::NoSpace;
        case EROFS:
        case EACCES:
        case EPERM: return StorageProblem::Kind::ReadOnly;
        case ENOTDIR:
        case EEXIST: return StorageProblem::Kind::NotAFolder;
        default: return StorageProblem::Kind::Unusable;
    }
}

// Climbs from the folder to the nearest one that exists, then creates the missing ones downwards.
// With only /data present, /data/w/xml collects xml then w, and the reversed loop makes w first.
StorageProblem Probe(const fs::path& folder) {
    engine::FileSystem& disk = engine::FileSystem::current();
    auto problem = [&](const fs::path& where, std::error_code error) {
        return StorageProblem{KindOf(error), where, error.message()};
    };
    // The folder, and every missing folder above it.
    std::vector<fs::path> missing;
    fs::path at = folder;
    for (;;) {
        engine::FileSystem::Kind kind{};
        if (auto error = disk.status(at, kind)) return problem(at, error);
        if (kind == engine::FileSystem::Kind::Folder) break;
        if (kind != engine::FileSystem::Kind::None) {
            return StorageProblem{StorageProblem::Kind::NotAFolder, at, "something else is there"};
        }
        missing.push_back(at);
        // A root is its own parent, so without this stop the climb would never end.
        if (!at.has_relative_path() || at.parent_path() == at) break;
        at = at.parent_path();
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // The folder may have appeared since the climb, made by another thread, so finding it
        // there is no problem.
        if (auto error = disk.createFolder(*it); error && error != std::errc::file_exists) return problem(*it, error);
    }
    engine::FileSystem::Handle handle = -1;
    fs::path created;
    if (auto error = disk.createUnique(folder, kProbePrefix, handle, created)) return problem(folder, error);
    // Real bytes are written because a full disk can still accept an empty file.
    std::error_code failed = disk.writeAt(handle, 0, std::string(4096, 'x'));
    const std::error_code closed = disk.close(handle);
    // Some file systems report a failed write only on close, so that error counts too, but it does
    // not replace an earlier one from the write. The probe is removed before either is returned.
    if (!failed) failed = closed;
    (void)disk.remove(created);
    if (failed) return problem(folder, failed);
    return {};
}

StorageProblem ProbeAll(const std::vector<fs::path>& folders) {
    for (const auto& folder : folders) {
        if (StorageProblem problem = Probe(folder)) return problem;
    }
    return {};
}

std::vector<fs::path> ContentFolders(const fs::path& root) {
    engine::FileSystem& disk = engine::FileSystem::current();
    std::vector<fs::path> out{root};
    for (const char* name : {"respack", "xml", "json", "txt", "target"}) {
        engine::FileSystem::Kind kind{};
        // status returns an error code, so "!" means it succeeded. An entry that is not a folder
        // is listed as well, which lets Probe report it as NotAFolder.
        if (!disk.status(root / name, kind) && kind != engine::FileSystem::Kind::None) out.push_back(root / name);
    }
    return out;
}

void RemoveProbes(const fs::path& folder) {
    engine::FileSystem& disk = engine::FileSystem::current();
    std::vector<engine::FileSystem::Entry> entries;
    if (disk.list(folder, entries)) return;
    for (const auto& e : entries) {
        if (e.kind == engine::FileSystem::Kind::File && e.name.starts_with(kProbePrefix)) (void)disk.remove(folder / e.name);
    }
}

namespace {
std::optional<StorageProblem>& current() {
    static std::optional<StorageProblem> first;
    return first;
}
std::set<std::pair<int, std::string>>& told() {
    static std::set<std::pair<int, std::string>> seen;
    return seen;
}
}  // namespace

void Report(const StorageProblem& problem) {
    if (!problem) return;
    // The same kind in another folder, or another kind in the same folder, is still told.
    if (!told().insert({static_cast<int>(problem.kind), problem.folder.string()}).second) return;
    engine::Log::Error("the writable data folder cannot take content: {0}", problem.text());
    // Set before Noticed is raised, so a listener can already read it through Current().
    if (!current()) current() = problem;
    Noticed(problem);
}

const std::optional<StorageProblem>& Current() { return current(); }

void ResetForRun() {
    current().reset();
    told().clear();
}

}  // namespace UpdateStorage

}  // namespace Com::Ostrel::OstrelClientFrame
