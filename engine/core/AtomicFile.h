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
};

}  // namespace engine
