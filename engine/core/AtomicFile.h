#pragma once
// Whole-file writes that a crash or a power cut can never leave half done.
//
// The contents go to a fresh temp file next to the target ("<target name>.tmp" followed by
// six random characters), which is written, synced and closed, then renamed over the target
// (or linked to it, for writeNew); the folder is synced last, so the new file is durable when
// the call returns. A kill or a power cut at any moment leaves either the old file or the new
// one, plus at most one stale temp file, which removeStaleTemps() clears. The target's folder
// is created when missing (each new folder made durable in its parent).
//
// Every file operation goes through FileSystem::current(), so a test can cut the power at
// any of them and check what is left.
//
// Failures throw std::runtime_error whose text names the path and the system's reason; no
// temp file is left behind after a failure.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/FileSystem.h"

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

    // A whole file written piece by piece, for writers that stream (an archive built entry by
    // entry, a WAV file that grows over a run, a download): the pieces go straight to the temp
    // file, never held in memory, and commit() puts the file in place as write() does. Until
    // then the target is untouched; a StagedWrite that ends without commit() (a failure, an
    // exception, discard()) removes its temp file. One thread at a time; it may be moved to
    // another. Every call throws std::runtime_error naming the target.
    //
    // A durable write (the default) syncs the file before the rename and the folder after it.
    // One that is not (Sync::ByCaller: many downloads that one completion file vouches for)
    // leaves both to the caller's one syncFileSystem before anything vouches for the files, and
    // hands what it has written to the disk as it goes, so that this sync has little left to do.
    enum class Sync { Durable, ByCaller };
    class StagedWrite {
    public:
        // Creates the temp file beside `target` (its folder is created when missing). The file
        // is readable by its owner only, or with `shared` by everyone (a file others serve).
        explicit StagedWrite(const std::filesystem::path& target, bool shared = false, Sync sync = Sync::Durable);
        ~StagedWrite();
        StagedWrite(StagedWrite&& other) noexcept;
        StagedWrite& operator=(StagedWrite&& other) noexcept;
        StagedWrite(const StagedWrite&) = delete;
        StagedWrite& operator=(const StagedWrite&) = delete;

        // Adds bytes at the end.
        void append(std::string_view bytes);
        // Writes bytes at `offset` (a header filled in once the sizes are known); past the
        // end the file grows.
        void writeAt(std::uint64_t offset, std::string_view bytes);
        std::uint64_t size() const { return size_; }
        // Syncs and closes the temp file (unless Sync::ByCaller), renames it over the target,
        // syncs the folder (likewise).
        void commit();
        bool committed() const { return done_; }
        // Removes the temp file now; the target stays as it was.
        void discard() noexcept;
        const std::filesystem::path& target() const { return target_; }

    private:
        FileSystem* fs_;
        std::filesystem::path target_;
        std::filesystem::path temp_;
        FileSystem::Handle handle_ = -1;
        Sync sync_ = Sync::Durable;
        std::uint64_t size_ = 0;
        std::uint64_t handedToDisk_ = 0;
        bool done_ = false;
    };

    // A whole folder written file by file with plain writes, then put in place at once: the
    // files go into a temp folder beside the target ("<name>.tmp" and six characters), and
    // commit() makes all of them durable with one sync and swaps the folder in for the target
    // in one step (an earlier target is removed afterwards). A reader sees the old folder or
    // the new one, never a mix, never none. Without commit() the temp folder is removed.
    class StagedFolder {
    public:
        explicit StagedFolder(const std::filesystem::path& target);
        ~StagedFolder();
        StagedFolder(const StagedFolder&) = delete;
        StagedFolder& operator=(const StagedFolder&) = delete;

        // Where the files go.
        const std::filesystem::path& path() const { return staged_; }
        void commit();

    private:
        FileSystem& fs_;
        std::filesystem::path target_;
        std::filesystem::path staged_;
        bool done_ = false;
    };
};

}  // namespace engine
