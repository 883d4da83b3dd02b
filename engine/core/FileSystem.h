#pragma once
// The file operations that durable writes are made of, behind one interface a test can
// replace: AtomicFile, the content update's move journal and the moves it drives, and the MD5
// of stored files go through FileSystem::current(). In a run that is the operating system's
// file system (POSIX calls); a test installs a double that keeps unsynced writes and renames
// volatile and can cut the power at any operation, to check that what those writers leave
// after a power cut is always the old state or the new one.
//
// The virtual operations are the system's own, one call each, and report the system's error
// (errno's meaning) instead of throwing. The throwing helpers below them (kindOf, entries,
// createFolders, removeTree, move, readAll) are built on the virtual ones only, so a double
// gets them for free; their errors are std::runtime_error naming the path and the reason.
//
// What is durable after a power cut, and what is not, is what every program may count on:
//   - a file's data is durable once the file has been synced (sync(handle));
//   - an entry (a new file, a new folder, a rename, a link, a removal) is durable once the
//     folder holding it has been synced (syncFolder); a rename is one change: after a cut
//     the entry is under its old name or its new one, never both, never neither;
//   - syncAll makes everything written so far on that file system durable.
// Nothing else is: an entry synced into a folder whose own entry in its parent is not yet
// durable is lost with that folder.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace engine {

class FileSystem {
public:
    enum class Kind { None, File, Folder, Other };
    struct Entry {
        std::string name;
        Kind kind = Kind::None;
        bool operator==(const Entry&) const = default;
    };
    using Handle = int;
    using Path = std::filesystem::path;

    virtual ~FileSystem() = default;

    // The file system in use: the operating system's unless a test installed another.
    static FileSystem& current();
    static FileSystem& system();
    // Installs `fs` as current() for its lifetime (a test's double), then restores the one
    // before. Install it before the code under test starts and keep it until that code ends.
    class Use {
    public:
        explicit Use(FileSystem& fs);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        FileSystem* previous_;
    };

    // --- Files -----------------------------------------------------------------------------
    // Creates a new, empty file in `folder` named `prefix` and six random letters or digits,
    // open for writing; `created` gets its path.
    virtual std::error_code createUnique(const Path& folder, const std::string& prefix, Handle& handle,
                                         Path& created) = 0;
    // Lets everyone read the open file (rw-r--r--), as a file served or shared must be; a temp
    // file starts readable by its owner only.
    virtual std::error_code shareReading(Handle handle) = 0;
    // The same for a folder (nothing open).
    virtual std::error_code createUniqueFolder(const Path& parent, const std::string& prefix, Path& created) = 0;
    // Opens a regular file for reading: EISDIR for a folder, EINVAL for anything else.
    virtual std::error_code openRead(const Path& file, Handle& handle) = 0;
    // Writes all of `bytes` at `offset` (a file grows over the gap with zeros).
    virtual std::error_code writeAt(Handle handle, std::uint64_t offset, std::string_view bytes) = 0;
    // Reads up to `size` bytes at the handle's read position; `got` 0 is the end.
    virtual std::error_code read(Handle handle, char* buffer, std::size_t size, std::size_t& got) = 0;
    // Makes the file's data durable.
    virtual std::error_code sync(Handle handle) = 0;
    // Starts writing `length` bytes at `offset` to the disk without waiting and without making
    // them durable: a hint, so that a later sync has less to do (nothing, by default).
    virtual void startWriting(Handle /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*length*/) {}
    virtual std::error_code close(Handle handle) = 0;

    // --- Entries ---------------------------------------------------------------------------
    // Renames `from` to `to`, replacing a file (or an empty folder, for a folder) there.
    virtual std::error_code rename(const Path& from, const Path& to) = 0;
    // Swaps the two entries at once (both must exist).
    virtual std::error_code exchange(const Path& a, const Path& b) = 0;
    // A second name for a file; EEXIST when `created` is taken.
    virtual std::error_code link(const Path& existing, const Path& created) = 0;
    // Removes a file, or a folder that is empty.
    virtual std::error_code remove(const Path& entry) = 0;
    // Creates one folder (its parent must exist); EEXIST when something is there.
    virtual std::error_code createFolder(const Path& folder) = 0;
    // Makes the entries of the folder durable.
    virtual std::error_code syncFolder(const Path& folder) = 0;
    // Makes everything written so far to the file system that holds `anyPath` durable.
    virtual std::error_code syncAll(const Path& anyPath) = 0;
    // The entries of a folder, by name.
    virtual std::error_code list(const Path& folder, std::vector<Entry>& out) = 0;
    // What lies at the path (the entry itself, links not followed); None and no error when
    // nothing does.
    virtual std::error_code status(const Path& path, Kind& kind) = 0;

    // --- Throwing helpers on the operations above -------------------------------------------
    Kind kindOf(const Path& path);
    bool exists(const Path& path) { return kindOf(path) != Kind::None; }
    bool isFolder(const Path& path) { return kindOf(path) == Kind::Folder; }
    bool isFile(const Path& path) { return kindOf(path) == Kind::File; }
    std::vector<Entry> entries(const Path& folder);
    // Creates every missing folder on the path, each made durable in its parent.
    void createFolders(const Path& folder);
    // Removes a file, or a folder with everything in it; nothing when nothing is there.
    void removeTree(const Path& path);
    // Removes a file or an empty folder; false when nothing was there.
    bool removeEntry(const Path& path);
    void move(const Path& from, const Path& to);
    void syncFolders(const std::vector<Path>& folders);
    std::string readAll(const Path& file);

    // "what path: reason" as the helpers throw it.
    [[noreturn]] static void fail(const std::string& what, const Path& path, std::error_code error);

private:
    static std::atomic<FileSystem*> current_;
};

}  // namespace engine
