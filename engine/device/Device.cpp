/*
 * Holds what the app knows of its device: identifier, battery level, clock, screen size,
 * permissions, opened web pages and the quit request. The identifier is settled on first use and
 * cached, read from a file in the data folder or created there. Web addresses pass a strict syntax
 * check before they are recorded and handed to the launcher. The setters for identifier, battery
 * level and screen size throw std::invalid_argument on a bad value and leave the old one in place.
 * The current device sits in an atomic pointer.
 */
#include "engine/device/Device.h"

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Time.h"

namespace engine {

namespace {

std::atomic<Device*> currentDevice{nullptr};

constexpr std::size_t kIdLength = 32;
constexpr std::size_t kMaxUrlLength = 8192;
constexpr std::size_t kMaxLoggedUrlLength = 300;

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

// The identifier in `text` (lowercased), or nothing when it is not 32 hex digits.
std::optional<std::string> parseIdentifier(std::string_view text) {
    // The stored file ends in a newline, which must not count towards the 32 digits.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    if (text.size() != kIdLength) return std::nullopt;
    for (char c : text) {
        if (!isHex(c)) return std::nullopt;
    }
    return lowerCase(text);
}

std::string randomIdentifier() {
    std::random_device source;
    std::string id;
    // Four 32-bit values of eight digits each make the 32. Without the zero padding a value such
    // as 0x1f would give two digits and an identifier that parseIdentifier() refuses.
    for (int i = 0; i < 4; ++i) id += fmt::format("{:08x}", static_cast<std::uint32_t>(source()));
    return id;
}

// The characters an address may carry as they are (everything else is percent-encoded).
bool isUrlCharacter(char c) {
    if (isAlpha(c) || isDigit(c)) return true;
    // A '%' passes here on its own; isOpenableUrl() checks the two hex digits after it.
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

bool isPort(std::string_view port) {
    // At most five digits keep the value below 100000, so the int cannot overflow. "00080" passes
    // as 80; "0" and "70000" fail the range check below.
    if (port.empty() || port.size() > 5) return false;
    int value = 0;
    for (char c : port) {
        if (!isDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

bool isHostName(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        if (!isAlpha(c) && !isDigit(c) && c != '-' && c != '.' && c != '_') return false;
    }
    return true;
}

bool isAuthority(std::string_view authority) {
    if (authority.find('@') != std::string_view::npos) return false;  // no user part
    std::string_view host = authority;
    std::string_view rest;
    if (!authority.empty() && authority.front() == '[') {
        // A bracketed literal contains colons itself, so the port is looked for only after the
        // bracket: "[::1]:8080" leaves ":8080" in rest. The literal is checked by its characters,
        // not parsed as an address.
        auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        std::string_view literal = authority.substr(1, close - 1);
        if (literal.empty()) return false;
        for (char c : literal) {
            if (!isHex(c) && c != ':' && c != '.') return false;
        }
        rest = authority.substr(close + 1);
    } else {
        auto colon = authority.find(':');
        host = authority.substr(0, colon);
        if (!isHostName(host)) return false;
        // rest keeps its colon, so "example.com:" leaves ":" and is refused for its empty port,
        // while "example.com" leaves nothing and passes.
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    if (rest.empty()) return true;
    return rest.front() == ':' && isPort(rest.substr(1));
}

// The address as a log line can show it: control and non-ASCII bytes escaped, long ones cut.
std::string printable(std::string_view text) {
    if (text.empty()) return "(empty)";
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < kMaxLoggedUrlLength; ++i) {
        // Unsigned, so that byte 0xe9 compares as 233 and prints as e9 instead of turning negative
        // where char is signed.
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Backslashes are doubled so that a literal "\x0a" in the text cannot be mistaken for an
        // escaped newline.
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7f) {
            out += fmt::format("\\x{:02x}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > kMaxLoggedUrlLength) out += fmt::format("... ({} bytes)", text.size());
    return out;
}

void checkPermissionName(const std::string& name, std::string_view what) {
    if (name.empty()) throw std::invalid_argument(std::string(what) + ": the permission name is empty");
}

}  // namespace

Device::Device(std::filesystem::path dataFolder, std::string appVersion)
    : dataFolder_(std::move(dataFolder)), appVersion_(std::move(appVersion)) {}

Device::~Device() {
    Device* self = this;
    // Clears the pointer only if it still names this device; one made current since then stays.
    // The exchange needs a local copy because it overwrites its expected value on a mismatch.
    currentDevice.compare_exchange_strong(self, nullptr);
}

Device& Device::current() {
    Device* device = currentDevice.load();
    if (device == nullptr) throw std::logic_error("Device::current(): no device is running");
    return *device;
}

bool Device::hasCurrent() { return currentDevice.load() != nullptr; }

void Device::setCurrent(Device* device) { currentDevice.store(device); }

// The first call decides the identifier and later calls return the cached text, so it stays the
// same for the run even when it could not be stored. Without a data folder it is random and never
// written.
const std::string& Device::uniqueIdentifier() const {
    if (!uniqueIdentifier_.empty()) return uniqueIdentifier_;
    if (dataFolder_.empty()) {
        uniqueIdentifier_ = randomIdentifier();
        return uniqueIdentifier_;
    }
    const auto file = dataFolder_ / "device-id";
    AtomicFile::removeStaleTemps(file);
    std::error_code ec;
    // symlink_status() does not follow links, so a dangling link counts as present. So does a
    // status that fails for a reason other than "not found": the file is then read before anything
    // is written.
    bool present = std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found;
    if (present) {
        try {
            if (auto id = parseIdentifier(AtomicFile::read(file))) {
                uniqueIdentifier_ = *id;
                return uniqueIdentifier_;
            }
            Log::Warning("Device identifier in {0} is malformed; writing a new one", file.string());
        } catch (const std::exception& e) {
            // An unreadable file may still hold a good identifier, so it is left untouched, unlike
            // a malformed one, which is replaced below.
            Log::Error(std::string("Device identifier unreadable, using one for this run only: ") + e.what());
            uniqueIdentifier_ = randomIdentifier();
            return uniqueIdentifier_;
        }
    }
    std::string id = randomIdentifier();
    try {
        if (present) {
            AtomicFile::write(file, id + "\n");
        } else if (!AtomicFile::writeNew(file, id + "\n")) {
            // Another process created it first: that one counts.
            if (auto theirs = parseIdentifier(AtomicFile::read(file))) id = *theirs;
        }
    } catch (const std::exception& e) {
        Log::Error(std::string("Device identifier not stored, using one for this run only: ") + e.what());
    }
    uniqueIdentifier_ = id;
    return uniqueIdentifier_;
}

void Device::uniqueIdentifier(std::string id) {
    auto parsed = parseIdentifier(id);
    // The size comparison refuses the trailing blanks that parseIdentifier() strips: 32 digits and
    // a newline are 33 characters. Uppercase digits are accepted and kept in lowercase. The file
    // is not touched.
    if (!parsed || parsed->size() != id.size()) {
        throw std::invalid_argument("Device identifier must be 32 hex digits: " + printable(id));
    }
    uniqueIdentifier_ = *parsed;
}

void Device::batteryLevel(float level) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (level != -1.0f && !(level >= 0.0f && level <= 1.0f)) {
        throw std::invalid_argument(fmt::format("Battery level must be within 0..1 or -1, not {}", level));
    }
    batteryLevel_ = level;
}

std::chrono::system_clock::time_point Device::localTime() const {
    if (clock_) return clock_();
    // With a start set and no clock function, time follows the app's unscaled time: 90.5 seconds
    // in, this is the start plus 90.5 seconds.
    if (appClockStart_) {
        return *appClockStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                     std::chrono::duration<double>(Time::unscaledTime()));
    }
    return std::chrono::system_clock::now();
}

std::chrono::system_clock::time_point Device::wallClock() const {
    // Unlike localTime(), this ignores appClockStart_.
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

void Device::screenSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument(fmt::format("Screen size must be positive, not {} x {}", width, height));
    }
    screenWidth_ = width;
    screenHeight_ = height;
}

void Device::quit() {
    if (!quitRequested_) Log::Info("Application quit requested");
    quitRequested_ = true;
}

bool Device::isOpenableUrl(const std::string& url) {
    if (url.empty() || url.size() > kMaxUrlLength) return false;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (!isUrlCharacter(url[i])) return false;
        // Both digits must lie inside the text: in "a%2" the '%' is at 1 and 1 + 2 reaches the
        // size 3, so it is refused before url[i + 2] is read.
        if (url[i] == '%' && (i + 2 >= url.size() || !isHex(url[i + 1]) || !isHex(url[i + 2]))) return false;
    }
    auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return false;
    std::string scheme = lowerCase(std::string_view(url).substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") return false;
    std::string_view rest = std::string_view(url).substr(schemeEnd + 3);
    return isAuthority(rest.substr(0, rest.find_first_of("/?#")));
}

bool Device::openURL(const std::string& url) {
    if (!isOpenableUrl(url)) {
        Log::Error("Refused to open web page: {0}", printable(url));
        return false;
    }
    // Recorded before the launch, so an address whose launcher fails is in the list as well.
    openedUrls_.push_back(url);
    Log::Info("Open web page: {0}", url);
    // Without a launcher the recorded address counts as opened.
    if (!urlLauncher_) return true;
    try {
        urlLauncher_(url);
    } catch (const std::exception& e) {
        Log::Error("Could not open web page {0}: {1}", url, e.what());
        return false;
    }
    return true;
}

bool Device::hasUserAuthorizedPermission(const std::string& name) const {
    return grantedPermissions_.count(name) > 0;
}

void Device::requestUserPermission(const std::string& name) {
    checkPermissionName(name, "Permission request");
    requestedPermissions_.push_back(name);
    // The request is recorded even if the permission is already granted. With no automatic answer
    // it stays open until grantPermission() is called; an automatic "no" changes nothing.
    if (hasUserAuthorizedPermission(name) || !permissionAutoAnswer_) return;
    if (*permissionAutoAnswer_) grantedPermissions_.insert(name);
}

void Device::grantPermission(const std::string& name) {
    checkPermissionName(name, "Granting a permission");
    grantedPermissions_.insert(name);
}

void Device::revokePermission(const std::string& name) {
    checkPermissionName(name, "Revoking a permission");
    grantedPermissions_.erase(name);
}

}  // namespace engine
