#pragma once
// Whole-file writes that a crash can never leave half done.
//
// The contents go to a fresh temp file next to the target ("<target name>.tmp" followed by
// six random characters), which is written, synced and closed, then renamed over the target
// (or linked to it, for writeNew); the folder is synced last. A kill at any moment leaves
// either the old file or the new one, plus at most one stale temp file, which
// removeStaleTemps() clears. The target's folder is created when missing.
//
// Failures throw std::runtime_error whose text names the path and the system's reason; no
// temp file is left behind after a failure.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AtomicFile {
public:
    // Replaces (or creates) `target` with `contents`.
    static void write(const std::filesystem::path& target, std::string_view contents);

    // Creates `target` with `contents` only when no file of that name exists; returns false,
    // writing nothing, when one does. Two writers racing on the same name: exactly one wins.
    static bool writeNew(const std::filesystem::path& target, std::string_view contents);

    // Reads a whole file; throws std::runtime_error with the reason when it cannot.
    static std::string read(const std::filesystem::path& file);

    // Removes temp files an interrupted write of `target` left behind; returns how many went.
    // Only for a file this process alone writes: another writer's live temp file would go too.
    static int removeStaleTemps(const std::filesystem::path& target);
    // The same for every file of `folder`: removes each temp file directly inside it.
    static int removeStaleTempsIn(const std::filesystem::path& folder);

    // Makes everything written so far to the file system that holds `anyPath` durable: one
    // sync for many files written without one of their own (downloads that a completion file
    // written afterwards vouches for). Throws std::runtime_error with the reason.
    static void syncFileSystem(const std::filesystem::path& anyPath);
    // Makes the entries of each folder durable (renames into them, removals from them): a
    // bounded sync of what one operation touched, unlike syncFileSystem, whose cost is all
    // the file system's unwritten data. Throws std::runtime_error with the reason.
    static void syncFolders(const std::vector<std::filesystem::path>& folders);

    // The name prefix of `target`'s temp files ("settings.json.tmp").
    static std::string tempPrefix(const std::filesystem::path& target);

    // A whole file written piece by piece (a download): the pieces go to a fresh temp file
    // beside `target` (named as write() names its own), and commit() makes them the target's
    // content in one rename. Dropped without a commit, or after a failed one, the temp file goes
    // and the target stays as it was. One thread at a time; it may be handed to another.
    //
    // A durable writer syncs the file before the rename and the folder after it, as write()
    // does. One that is not leaves that to the caller (one syncFileSystem after many files,
    // before anything vouches for them), and hands what it has written to the disk as it goes,
    // so that this sync has little left to do. Failures throw std::runtime_error naming the
    // target and the system's reason.
    class Writer {
    public:
        explicit Writer(std::filesystem::path target, bool durable = true);
        ~Writer();
        Writer(Writer&& other) noexcept;
        Writer& operator=(Writer&& other) noexcept;
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        void write(const void* data, std::size_t size);
        std::uint64_t written() const { return written_; }
        const std::filesystem::path& target() const { return target_; }
        void commit();
        // Removes the temp file now (nothing happens to the target).
        void discard();

    private:
        std::filesystem::path target_;
        bool durable_ = true;
        int fd_ = -1;
        std::string temp_;
        std::uint64_t written_ = 0;
        std::uint64_t handedToDisk_ = 0;
    };
};

}  // namespace engine
