#pragma once
// Checks for relative paths that come from data (scene files, templates, tables, servers):
// they must stay inside the folder they belong to.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class SafePath {
public:
    // True for a non-empty relative path of plain names separated by "/": no absolute path,
    // no "." or ".." part, no empty part, no backslash, no drive ("C:") or scheme ("x://")
    // prefix, no control characters. With depth >= 0 the path must have exactly that many
    // parts.
    static bool isSafeRelative(std::string_view path, int depth = -1);
    // Why a path is refused (empty text for a safe one).
    static std::string whyUnsafe(std::string_view path, int depth = -1);
    // root / path for a safe path, else nullopt.
    static std::optional<std::filesystem::path> inside(const std::filesystem::path& root, std::string_view path,
                                                       int depth = -1);
};

}  // namespace engine
