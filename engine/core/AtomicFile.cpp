/*
 * Writes files and folders under a temp name beside the target and moves them into place once
 * complete, so that a reader does not find a half-written one under the target's name. StagedWrite
 * and StagedFolder hold the temp between construction and commit(), and their destructors remove
 * it when commit() was not reached. write() is a StagedWrite in one call, writeNew() leaves an
 * existing target alone, and the stale-temp functions clear files left by a process that ended too
 * early. Disk work goes through FileSystem::current(), which a staged object keeps from its
 * construction.
 */
#include "engine/core/AtomicFile.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace engine {

namespace {

constexpr std::size_t kTempSuffixLength = 6;  // mkostemp's "XXXXXX"

// A bare name such as "save.json" has an empty parent path; "." names the same folder in a form
// that can be opened and synced.
std::filesystem::path folderOf(const std::filesystem::path& target) {
    auto folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

void checkTarget(const std::filesystem::path& target) {
    auto name = target.filename();
    if (name.empty() || name == "." || name == "..") {
        throw std::runtime_error("Cannot write " + target.string() + ": not a file name");
    }
}

// The errors after which writeNew() falls back to a rename. Linux, for example, reports
// operation_not_permitted when a file system has no hard links. Other errors, such as a full disk,
// must stay failures.
bool linkUnsupported(std::error_code error) {
    return error == std::errc::operation_not_permitted || error == std::errc::not_supported ||
           error == std::errc::operation_not_supported || error == std::errc::function_not_supported ||
           error == std::errc::too_many_links;
}

// A rename or link changes the folder's entries, not the file, so syncing the file alone would not
// make the new name survive a power cut. The target is already in place when this fails, hence
// "Wrote but" in the message.
void syncFolderOf(FileSystem& fs, const std::filesystem::path& target) {
    if (auto error = fs.syncFolder(folderOf(target))) FileSystem::fail("Wrote but cannot sync the folder of", target, error);
}

// Syncs every file below `folder`, then each folder (its entries).
void syncTree(FileSystem& fs, const std::filesystem::path& folder) {
    for (const auto& e : fs.entries(folder)) {
        const auto path = folder / e.name;
        if (e.kind == FileSystem::Kind::Folder) {
            syncTree(fs, path);
        } else if (e.kind == FileSystem::Kind::File) {
            FileSystem::Handle handle = -1;
            if (auto error = fs.openRead(path, handle)) FileSystem::fail("Cannot open", path, error);
            // The result is kept until the handle is closed, so a failed sync does not leak the
            // handle.
            const auto error = fs.sync(handle);
            fs.close(handle);
            if (error) FileSystem::fail("Cannot sync", path, error);
        }
    }
    if (auto error = fs.syncFolder(folder)) FileSystem::fail("Cannot sync the folder", folder, error);
}

}  // namespace

std::string AtomicFile::tempPrefix(const std::filesystem::path& target) {
    return target.filename().string() + ".tmp";
}

namespace {
// A write the caller syncs hands each this much to the disk as it arrives.
constexpr std::uint64_t kWriteBehindBytes = std::uint64_t{8} << 20;
}  // namespace

// The temp file is made in the target's own folder because a rename is atomic only within one file
// system. Missing folders are created first.
AtomicFile::StagedWrite::StagedWrite(const std::filesystem::path& target, bool shared, Sync sync)
    : fs_(&FileSystem::current()), target_(target), sync_(sync) {
    checkTarget(target);
    const auto folder = folderOf(target);
    fs_->createFolders(folder);
    if (auto error = fs_->createUnique(folder, tempPrefix(target), handle_, temp_)) {
        FileSystem::fail("Cannot create a temp file for", target, error);
    }
    if (auto error = shared ? fs_->shareReading(handle_) : std::error_code()) {
        // A destructor does not run for an object whose constructor throws, so the temp file has
        // to be dropped by hand here.
        discard();
        FileSystem::fail("Cannot share", target, error);
    }
}

AtomicFile::StagedWrite::~StagedWrite() { discard(); }

// The source is left with handle -1 and an empty temp path, the state in which discard() does
// nothing; otherwise its destructor would delete the file that now belongs to the new object.
AtomicFile::StagedWrite::StagedWrite(StagedWrite&& other) noexcept
    : fs_(other.fs_), target_(std::move(other.target_)), temp_(std::exchange(other.temp_, {})),
      handle_(std::exchange(other.handle_, -1)), sync_(other.sync_), size_(other.size_),
      handedToDisk_(other.handedToDisk_), done_(other.done_) {}

AtomicFile::StagedWrite& AtomicFile::StagedWrite::operator=(StagedWrite&& other) noexcept {
    if (this != &other) {
        discard();
        fs_ = other.fs_;
        target_ = std::move(other.target_);
        temp_ = std::exchange(other.temp_, {});
        handle_ = std::exchange(other.handle_, -1);
        sync_ = other.sync_;
        size_ = other.size_;
        handedToDisk_ = other.handedToDisk_;
        done_ = other.done_;
    }
    return *this;
}

// Can be called in any state and more than once: each half is skipped when its handle or name is
// already gone. After a successful commit() both are, so the destructor leaves the target alone.
// Errors are ignored, as this also runs in destructors and while another error is being reported.
void AtomicFile::StagedWrite::discard() noexcept {
    if (handle_ >= 0) fs_->close(handle_);
    handle_ = -1;
    if (!temp_.empty()) fs_->remove(temp_);
    temp_.clear();
}

void AtomicFile::StagedWrite::writeAt(std::uint64_t offset, std::string_view bytes) {
    if (handle_ < 0) throw std::runtime_error("Cannot write " + target_.string() + ": the file is closed");
    if (auto error = fs_->writeAt(handle_, offset, bytes)) FileSystem::fail("Cannot write", target_, error);
    // Rewriting earlier bytes, such as a header at offset 0, must not shrink the size, because
    // append() writes at size_.
    size_ = std::max<std::uint64_t>(size_, offset + bytes.size());
    // Spreads the disk work over the write instead of leaving it all to the caller's final sync.
    // With appends of 3 MiB, the third brings the waiting part to 9 MiB, over the 8 MiB limit, so
    // bytes 0 to 9 MiB are handed over and counting starts again from there.
    if (sync_ == Sync::ByCaller && size_ - handedToDisk_ >= kWriteBehindBytes) {
        fs_->startWriting(handle_, handedToDisk_, size_ - handedToDisk_);
        handedToDisk_ = size_;
    }
}

void AtomicFile::StagedWrite::append(std::string_view bytes) { writeAt(size_, bytes); }

void AtomicFile::StagedWrite::commit() {
    if (handle_ < 0) throw std::runtime_error("Cannot write " + target_.string() + ": the file is closed");
    // The data is durable before the name points at it: a cut after the rename finds it whole.
    if (sync_ == Sync::Durable) {
        if (auto error = fs_->sync(handle_)) {
            discard();
            FileSystem::fail("Cannot sync", target_, error);
        }
    }
    const FileSystem::Handle handle = handle_;
    // Given up before the close, so that discard() does not close the same handle again when close
    // reports an error; the number may by then belong to another file.
    handle_ = -1;
    if (auto error = fs_->close(handle)) {
        discard();
        FileSystem::fail("Cannot close", target_, error);
    }
    if (auto error = fs_->rename(temp_, target_)) {
        discard();
        FileSystem::fail("Cannot replace", target_, error);
    }
    // The temp name no longer exists after the rename. Clearing it keeps the destructor from
    // removing a file that later gets the same name.
    temp_.clear();
    done_ = true;
    if (sync_ == Sync::Durable) syncFolderOf(*fs_, target_);
}

void AtomicFile::write(const std::filesystem::path& target, std::string_view contents) {
    StagedWrite staged(target);
    staged.append(contents);
    staged.commit();
}

// Returns false, with the target untouched, when it already exists. The contents are complete and
// synced under the temp name before the target's name appears.
bool AtomicFile::writeNew(const std::filesystem::path& target, std::string_view contents) {
    checkTarget(target);
    FileSystem& fs = FileSystem::current();
    const auto folder = folderOf(target);
    fs.createFolders(folder);
    FileSystem::Handle handle = -1;
    std::filesystem::path temp;
    if (auto error = fs.createUnique(folder, tempPrefix(target), handle, temp)) {
        FileSystem::fail("Cannot create a temp file for", target, error);
    }
    // Removes the temp name however this ends (after a link the target keeps the data).
    struct Temp {
        FileSystem& fs;
        std::filesystem::path path;
        FileSystem::Handle handle;
        ~Temp() {
            if (handle >= 0) fs.close(handle);
            if (!path.empty()) fs.remove(path);
        }
    } guard{fs, temp, handle};
    if (auto error = fs.writeAt(handle, 0, contents)) FileSystem::fail("Cannot write", target, error);
    if (auto error = fs.sync(handle)) FileSystem::fail("Cannot sync", target, error);
    // The guard must not close the handle a second time if the close below fails.
    guard.handle = -1;
    if (auto error = fs.close(handle)) FileSystem::fail("Cannot close", target, error);
    // Unlike a rename, a hard link fails when the target exists, so the check and the creation are
    // one step: of two processes creating the same file, one gets true and the other false.
    if (auto error = fs.link(temp, target)) {
        if (error == std::errc::file_exists) return false;
        if (!linkUnsupported(error)) FileSystem::fail("Cannot create", target, error);
        // Filesystems without hard links: check, then rename (not race-free, still whole).
        if (fs.exists(target)) return false;
        if (auto renamed = fs.rename(temp, target)) FileSystem::fail("Cannot create", target, renamed);
        guard.path.clear();
    } else {
        // The target now holds the data; drop the temp name before the folder sync.
        fs.remove(temp);
        guard.path.clear();
    }
    syncFolderOf(fs, target);
    return true;
}

std::string AtomicFile::read(const std::filesystem::path& file) { return FileSystem::current().readAll(file); }

namespace {

// A temp file's name: `prefix` (any "<name>.tmp" when it is empty) and six letters or digits.
bool isTempName(const std::string& name, const std::string& prefix) {
    std::size_t at = prefix.size();
    if (prefix.empty()) {
        // The last ".tmp" is the one that counts, since the six characters after it cannot contain
        // a dot: "a.tmp.tmpab12CD" is a temp file of "a.tmp". A name that starts with it has no
        // target part and is refused.
        const std::size_t tmp = name.rfind(".tmp");
        if (tmp == std::string::npos || tmp == 0) return false;
        at = tmp + 4;
    } else if (name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    // The exact length keeps other files out: for the prefix "save.json.tmp" (13 characters) only
    // names of 19 characters pass, so "save.json.tmp.bak" stays.
    if (name.size() != at + kTempSuffixLength) return false;
    for (std::size_t i = at; i < name.size(); ++i) {
        char c = name[i];
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// A folder that cannot be listed counts as having no temps, and only files that were really
// removed are counted. The name does not tell whether its writer is still at work, so this must
// not run while a write to a matching target is staged. Folders are skipped even when their name
// matches.
int removeTempsIn(const std::filesystem::path& folder, const std::string& prefix) {
    FileSystem& fs = FileSystem::current();
    std::vector<FileSystem::Entry> entries;
    if (fs.list(folder, entries)) return 0;
    int removed = 0;
    for (const auto& e : entries) {
        if (e.kind != FileSystem::Kind::File || !isTempName(e.name, prefix)) continue;
        if (!fs.remove(folder / e.name)) ++removed;
    }
    return removed;
}

}  // namespace

int AtomicFile::removeStaleTemps(const std::filesystem::path& target) {
    auto name = target.filename();
    if (name.empty() || name == "." || name == "..") return 0;
    return removeTempsIn(folderOf(target), tempPrefix(target));
}

int AtomicFile::removeStaleTempsIn(const std::filesystem::path& folder) { return removeTempsIn(folder, {}); }

void AtomicFile::syncFolders(const std::vector<std::filesystem::path>& folders) {
    FileSystem::current().syncFolders(folders);
}

void AtomicFile::syncFileSystem(const std::filesystem::path& anyPath) {
    if (auto error = FileSystem::current().syncAll(anyPath)) FileSystem::fail("Cannot sync the file system of", anyPath, error);
}

AtomicFile::StagedFolder::StagedFolder(const std::filesystem::path& target) : fs_(FileSystem::current()), target_(target) {
    checkTarget(target);
    const auto parent = folderOf(target);
    fs_.createFolders(parent);
    if (auto error = fs_.createUniqueFolder(parent, tempPrefix(target), staged_)) {
        FileSystem::fail("Cannot make a temp folder beside", target, error);
    }
}

AtomicFile::StagedFolder::~StagedFolder() {
    if (done_ || staged_.empty()) return;
    try {
        fs_.removeTree(staged_);
    } catch (const std::exception&) {
        // Left for whoever looks: a temp folder beside the target, never the target.
    }
}

// Puts the staged folder under the target's name, replacing a folder already there. On both ways
// of replacing, staged_ ends up naming the old folder, so one removal at the end serves both.
void AtomicFile::StagedFolder::commit() {
    const auto parent = folderOf(target_);
    // The files were written without syncs of their own: each file and folder is synced now
    // (what this folder holds, not every unwritten byte of the file system).
    syncTree(fs_, staged_);
    if (fs_.exists(target_)) {
        // One step: readers see the old folder or the new one. The old one is then under the
        // temp name, and goes.
        if (auto error = fs_.exchange(staged_, target_)) {
            // Only errors that mean the swap is not available lead to the slower way; any other is
            // reported with the target still in place.
            if (error != std::errc::invalid_argument && error != std::errc::function_not_supported &&
                error != std::errc::operation_not_supported) {
                FileSystem::fail("Cannot replace", target_, error);
            }
            // A file system that cannot swap two names: the old folder aside, then the new one in
            // (for a moment there is none under the name).
            std::filesystem::path aside;
            if (auto made = fs_.createUniqueFolder(parent, tempPrefix(target_), aside)) {
                FileSystem::fail("Cannot make a temp folder beside", target_, made);
            }
            fs_.move(target_, aside);
            fs_.move(staged_, target_);
            staged_ = aside;
        }
        // Set as soon as the new folder is in place. The parent is synced before the old tree is
        // removed, so that a power cut cannot bring back the old name with its contents partly
        // deleted. The sync at the end then covers the removal.
        done_ = true;
        if (auto error = fs_.syncFolder(parent)) FileSystem::fail("Wrote but cannot sync the folder of", target_, error);
        fs_.removeTree(staged_);
    } else {
        if (auto error = fs_.rename(staged_, target_)) FileSystem::fail("Cannot create", target_, error);
        done_ = true;
    }
    if (auto error = fs_.syncFolder(parent)) FileSystem::fail("Wrote but cannot sync the folder of", target_, error);
}

}  // namespace engine
