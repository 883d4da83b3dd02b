/*
 * Carries out file operations as direct POSIX and Linux calls that hand back errno as an error
 * code, and builds throwing helpers on top of them. The helpers reach the disk only through the
 * virtual operations, so whichever implementation current() returns serves them unchanged.
 * Creating folders and removing trees recurse over those operations, in the order that durability
 * and rmdir demand. The only state shared between callers is the atomic pointer to the installed
 * implementation and a random generator per thread.
 */
#include "engine/core/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <stdexcept>
#include <vector>

namespace engine {

namespace {

// The generic category makes these codes comparable with std::errc values, which createFolders,
// removeTree, removeEntry and readAll depend on.
std::error_code systemError(int error) { return {error, std::generic_category()}; }
std::error_code lastError() { return systemError(errno); }

// Six letters or digits, as mkstemp's "XXXXXX" are.
std::string randomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 gen(std::random_device{}());
    // sizeof counts the terminating null: 62 characters give 63, and minus 2 leaves 61, the index
    // of the last digit. The bounds are inclusive, so the null is never picked.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof letters) - 2);
    std::string s;
    for (int i = 0; i < 6; ++i) s += letters[pick(gen)];
    return s;
}

FileSystem::Kind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return FileSystem::Kind::File;
    if (S_ISDIR(mode)) return FileSystem::Kind::Folder;
    return FileSystem::Kind::Other;
}

// With `folder` set, fsync covers that one folder and EINVAL counts as success; otherwise the
// descriptor merely tells syncfs which file system to flush. The error is taken before close,
// which may overwrite errno.
std::error_code syncPath(const FileSystem::Path& path, int flags, bool folder) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return lastError();
    std::error_code result;
    if (folder ? ::fsync(fd) != 0 && errno != EINVAL : ::syncfs(fd) != 0) result = lastError();
    ::close(fd);
    return result;
}

class PosixFileSystem final : public FileSystem {
public:
    std::error_code createUnique(const Path& folder, const std::string& prefix, Handle& handle, Path& created) override {
        // mkostemp replaces the six X in place, so it needs a writable, null-terminated copy;
        // afterwards the buffer holds the real path.
        std::string pattern = (folder / prefix).string() + "XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
        if (fd < 0) return lastError();
        handle = fd;
        created = buffer.data();
        return {};
    }
    std::error_code shareReading(Handle handle) override {
        // mkostemp creates the file with mode 0600. fchmod sets the mode exactly, without the
        // umask that would apply at creation.
        return ::fchmod(handle, 0644) == 0 ? std::error_code() : lastError();
    }
    std::error_code createUniqueFolder(const Path& parent, const std::string& prefix, Path& created) override {
        // Only a name collision leads to another try with a new suffix; other errors end the loop
        // at once. After 100 collisions the caller gets EEXIST.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const Path candidate = parent / (prefix + randomSuffix());
            if (::mkdir(candidate.c_str(), 0777) == 0) {
                created = candidate;
                return {};
            }
            if (errno != EEXIST) return lastError();
        }
        return systemError(EEXIST);
    }
    std::error_code openRead(const Path& file, Handle& handle) override {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return lastError();
        // The type is checked on the open descriptor rather than the path, so the answer holds for
        // the very file that will be read. `handle` is set only when the check passes.
        struct stat info {};
        int error = 0;
        if (::fstat(fd, &info) != 0) error = errno;
        else if (S_ISDIR(info.st_mode)) error = EISDIR;
        else if (!S_ISREG(info.st_mode)) error = EINVAL;
        if (error != 0) {
            ::close(fd);
            return systemError(error);
        }
        handle = fd;
        return {};
    }
    std::error_code writeAt(Handle handle, std::uint64_t offset, std::string_view bytes) override {
        const char* data = bytes.data();
        std::size_t left = bytes.size();
        auto at = static_cast<off_t>(offset);
        // pwrite may accept fewer bytes than asked. With 10 bytes for offset 100 and 6 written,
        // the next round writes the remaining 4 at 106. An interrupted call is repeated with
        // nothing advanced, and empty input succeeds without a call.
        while (left > 0) {
            const ssize_t n = ::pwrite(handle, data, left, at);
            if (n < 0) {
                if (errno == EINTR) continue;
                return lastError();
            }
            data += n;
            at += n;
            left -= static_cast<std::size_t>(n);
        }
        return {};
    }
    std::error_code read(Handle handle, char* buffer, std::size_t size, std::size_t& got) override {
        for (;;) {
            const ssize_t n = ::read(handle, buffer, size);
            if (n >= 0) {
                got = static_cast<std::size_t>(n);
                return {};
            }
            if (errno != EINTR) return lastError();
        }
    }
    // Raw descriptor writes: nothing is buffered in this process, fsync takes it to disk.
    std::error_code sync(Handle handle) override { return ::fsync(handle) == 0 ? std::error_code() : lastError(); }
    void startWriting(Handle handle, std::uint64_t offset, std::uint64_t length) override {
        ::sync_file_range(handle, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
    }
    std::error_code close(Handle handle) override { return ::close(handle) == 0 ? std::error_code() : lastError(); }

    std::error_code rename(const Path& from, const Path& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : lastError();
    }
    std::error_code exchange(const Path& a, const Path& b) override {
        return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? std::error_code() : lastError();
    }
    std::error_code link(const Path& existing, const Path& created) override {
        return ::link(existing.c_str(), created.c_str()) == 0 ? std::error_code() : lastError();
    }
    std::error_code remove(const Path& entry) override {
        if (::unlink(entry.c_str()) == 0) return {};
        // unlink refuses a folder with EISDIR on Linux and EPERM under POSIX, so both lead to
        // rmdir, whose error is then the one reported, for instance when the folder is not empty.
        if (errno != EISDIR && errno != EPERM) return lastError();
        return ::rmdir(entry.c_str()) == 0 ? std::error_code() : lastError();
    }
    std::error_code createFolder(const Path& folder) override {
        return ::mkdir(folder.c_str(), 0777) == 0 ? std::error_code() : lastError();
    }
    // A folder that cannot be synced (EINVAL: some file systems have nothing to sync) is no failure.
    std::error_code syncFolder(const Path& folder) override { return syncPath(folder, O_RDONLY | O_DIRECTORY, true); }
    std::error_code syncAll(const Path& anyPath) override { return syncPath(anyPath, O_RDONLY, false); }
    std::error_code list(const Path& folder, std::vector<Entry>& out) override {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return lastError();
        out.clear();
        errno = 0;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            Kind kind = Kind::Other;
            if (e->d_type == DT_REG) kind = Kind::File;
            else if (e->d_type == DT_DIR) kind = Kind::Folder;
            else if (e->d_type == DT_UNKNOWN) {
                // Some file systems leave the type out of the listing, so the entry is looked up
                // by itself. Links are not followed, as in status(); an entry whose lookup fails
                // stays Other.
                struct stat info {};
                if (::fstatat(::dirfd(dir), e->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) kind = kindOfMode(info.st_mode);
            }
            out.push_back({name, kind});
        }
        const int error = errno;
        ::closedir(dir);
        if (error != 0) return systemError(error);
        // readdir gives no particular order; sorting makes the result repeatable.
        std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return {};
    }
    std::error_code status(const Path& path, Kind& kind) override {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            // ENOTDIR means that a parent on the path is not a folder, so nothing can lie at the
            // path either.
            if (errno == ENOENT || errno == ENOTDIR) {
                kind = Kind::None;
                return {};
            }
            return lastError();
        }
        kind = kindOfMode(info.st_mode);
        return {};
    }
};

// A bare name such as "a.txt" has an empty parent path, which could not be opened for syncing; "."
// stands for it.
FileSystem::Path parentOf(const FileSystem::Path& path) {
    const auto parent = path.parent_path();
    return parent.empty() ? FileSystem::Path(".") : parent;
}

}  // namespace

// Null means that nothing is installed and system() is used.
std::atomic<FileSystem*> FileSystem::current_{nullptr};

FileSystem& FileSystem::system() {
    static PosixFileSystem posix;
    return posix;
}

FileSystem& FileSystem::current() {
    FileSystem* fs = current_.load(std::memory_order_acquire);
    return fs ? *fs : system();
}

// Each Use remembers what it replaced, so nested ones must end in reverse order for the right one
// to come back.
FileSystem::Use::Use(FileSystem& fs) : previous_(current_.exchange(&fs, std::memory_order_acq_rel)) {}
FileSystem::Use::~Use() { current_.store(previous_, std::memory_order_release); }

void FileSystem::fail(const std::string& what, const Path& path, std::error_code error) {
    throw std::runtime_error(what + " " + path.string() + ": " + error.message());
}

FileSystem::Kind FileSystem::kindOf(const Path& path) {
    Kind kind = Kind::None;
    if (auto error = status(path, kind)) fail("Cannot look at", path, error);
    return kind;
}

std::vector<FileSystem::Entry> FileSystem::entries(const Path& folder) {
    std::vector<Entry> out;
    if (auto error = list(folder, out)) fail("Cannot list", folder, error);
    return out;
}

// Works from the top down: for "a/b/c" with only "a" present, it creates "b" and syncs "a", then
// creates "c" and syncs "b". Each folder's entry is thus durable before anything is placed in it.
// Folders already present are not synced.
void FileSystem::createFolders(const Path& folder) {
    if (folder.empty()) return;
    const Kind kind = kindOf(folder);
    if (kind == Kind::Folder) return;
    if (kind != Kind::None) fail("Cannot create folder", folder, systemError(ENOTDIR));
    const Path parent = parentOf(folder);
    if (parent != folder) createFolders(parent);
    // Another process may create the folder after the check above, so its existence is accepted
    // and the parent is still synced.
    if (auto error = createFolder(folder); error && error != std::errc::file_exists) {
        fail("Cannot create folder", folder, error);
    }
    // The new folder's entry lives in its parent: durable only once the parent is synced.
    if (auto error = syncFolder(parent)) fail("Cannot sync the folder", parent, error);
}

// Contents go first because only an empty folder can be removed. A link to a folder has kind
// Other, so the link itself is removed and its target is left alone.
void FileSystem::removeTree(const Path& path) {
    const Kind kind = kindOf(path);
    if (kind == Kind::None) return;
    if (kind == Kind::Folder) {
        for (const Entry& e : entries(path)) removeTree(path / e.name);
    }
    if (auto error = remove(path); error && error != std::errc::no_such_file_or_directory) {
        fail("Cannot remove", path, error);
    }
}

bool FileSystem::removeEntry(const Path& path) {
    auto error = remove(path);
    if (error == std::errc::no_such_file_or_directory) return false;
    if (error) fail("Cannot remove", path, error);
    return true;
}

// Only renames: the change becomes durable once the folders holding both entries are synced, for
// example through syncFolders.
void FileSystem::move(const Path& from, const Path& to) {
    if (auto error = rename(from, to)) fail("Cannot move " + from.string() + " to", to, error);
}

// Stops at the first failure, leaving the folders after it unsynced.
void FileSystem::syncFolders(const std::vector<Path>& folders) {
    for (const auto& folder : folders) {
        if (auto error = syncFolder(folder)) fail("Cannot sync the folder", folder, error);
    }
}

std::string FileSystem::readAll(const Path& file) {
    Handle handle = -1;
    if (auto error = openRead(file, handle)) {
        // openRead reports a wrong kind of entry through these two codes; the plain wording
        // replaces the system's less telling text.
        if (error == std::errc::is_a_directory || error == std::errc::invalid_argument) {
            throw std::runtime_error("Cannot read " + file.string() + ": not a regular file");
        }
        fail("Cannot open", file, error);
    }
    std::string out;
    char buffer[16384];
    for (;;) {
        std::size_t got = 0;
        if (auto error = read(handle, buffer, sizeof buffer, got)) {
            // The handle must be closed here because fail() throws and nothing else would release
            // it.
            close(handle);
            fail("Cannot read", file, error);
        }
        // A short read is not the end; only zero bytes are. With full reads, 20000 bytes arrive as
        // 16384, then 3616, then 0.
        if (got == 0) break;
        out.append(buffer, got);
    }
    close(handle);
    return out;
}

}  // namespace engine
