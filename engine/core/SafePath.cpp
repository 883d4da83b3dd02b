/*
 * Judges a relative path by its text alone, without touching the disk. whyUnsafe() applies the
 * rules in order and reports the first one broken; the other two functions only test whether that
 * answer is empty.
 */
#include "engine/core/SafePath.h"

#include <fmt/format.h>

namespace engine {

std::string SafePath::whyUnsafe(std::string_view path, int depth) {
    if (path.empty()) return "the path is empty";
    if (path.front() == '/') return "the path is absolute";
    // Reading the bytes as unsigned keeps UTF-8 bytes of 0x80 and above from turning negative and
    // failing the control character test.
    for (unsigned char ch : path) {
        if (ch < 0x20 || ch == 0x7f) return "the path contains a control character";
        if (ch == '\\') return "the path contains a backslash";
        if (ch == ':') return "the path contains a drive or scheme prefix";
    }
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // Catches "a//b" and also a trailing slash: in "a/" the last part starts at the end of the
        // text and is empty.
        if (part.empty()) return "the path has an empty part";
        if (part == "." || part == "..") return "the path has a \".\" or \"..\" part";
        ++parts;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // "a/b/c" counts 3 parts; a negative depth skips this test.
    if (depth >= 0 && parts != depth) return fmt::format("the path has {} parts where {} are expected", parts, depth);
    return {};
}

bool SafePath::isSafeRelative(std::string_view path, int depth) { return whyUnsafe(path, depth).empty(); }

std::optional<std::filesystem::path> SafePath::inside(const std::filesystem::path& root, std::string_view path,
                                                      int depth) {
    if (!isSafeRelative(path, depth)) return std::nullopt;
    return root / std::filesystem::path(std::string(path));
}

}  // namespace engine
