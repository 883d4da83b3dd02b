#pragma once
// The app's two data folders as the file loader and the app resources address them: the
// running engine's writable and packaged folders, as absolute paths and as read URLs.
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/device/Device.h"
#include "engine/net/HttpRequest.h"
#include "engine/runtime/Engine.h"

namespace Com::Ostrel::OstrelClientFrame::DataFolders {

inline bool isAndroid() {
    return engine::Device::hasCurrent() && engine::Device::current().platformName() == "Android";
}

// The folders of the running engine (empty without one).
inline std::filesystem::path writableFolder() {
    return engine::Engine::hasCurrent() ? engine::Engine::current().options().writableDir : std::filesystem::path();
}
inline std::filesystem::path packagedFolder() {
    return engine::Engine::hasCurrent() ? engine::Engine::current().options().packagedDir : std::filesystem::path();
}

// The folder as an absolute path without a trailing separator.
inline std::string folderText(const std::filesystem::path& folder) {
    std::string s = std::filesystem::absolute(folder).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// "file://" + the writable folder + "/" (%-encoded where a URL cannot carry a character).
inline std::string writableDataUrl() {
    return "file://" + engine::HttpRequest::encodeUrlPath(folderText(writableFolder())) + "/";
}

// "file://" + the packaged folder + "/"; on Android "jar:file://" + package + "!/assets/".
// Empty when the app has no packaged folder.
inline std::string packagedDataUrl() {
    const std::filesystem::path packaged = packagedFolder();
    if (packaged.empty()) return {};
    const std::string folder = engine::HttpRequest::encodeUrlPath(folderText(packaged));
    return isAndroid() ? "jar:file://" + folder + "!/assets/" : "file://" + folder + "/";
}

// Nothing at all lies at `relative` below the plain folder `folder` (no file, folder or link):
// a read there can only fail, so it need not be made. A lookup that cannot tell says no.
inline bool nothingAt(const std::filesystem::path& folder, const std::string& relative) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(std::filesystem::absolute(folder, ec) / relative, ec);
    return status.type() == std::filesystem::file_type::not_found;
}

// The packaged folder is known to hold nothing at `relative`: it is a plain folder on this
// device (not inside the app package, as on Android) and nothing lies there; or the run has
// no packaged folder at all.
inline bool packagedFileMissing(const std::string& relative) {
    const std::filesystem::path packaged = packagedFolder();
    if (packaged.empty()) return true;
    return !isAndroid() && nothingAt(packaged, relative);
}

// Counts the changes the app makes to the writable folder's content (an update's move, a
// saved file), so that a read begun ahead of its turn can tell whether the file may have
// changed under it since. Main-thread state: a change made on a worker is counted on the main
// thread when it begins and again when its end is delivered.
inline std::uint64_t& contentChanges() {
    static std::uint64_t changes = 0;
    return changes;
}
inline std::uint64_t contentGeneration() { return contentChanges(); }
inline void contentChanged() { ++contentChanges(); }

}  // namespace Com::Ostrel::OstrelClientFrame::DataFolders
