/*
 * Checks the layer an app asks for web pages, an identifier, permissions, clocks and quitting. The
 * tests work on Device objects of their own and read results back through getters and a
 * LogCapture, which has to exist before the call whose lines it collects. Where the identifier
 * must outlive one Device, a folder on disk carries it to the next. PATH and the engine's Time are
 * shared by the whole process, so the tests that change them put them back before ending.
 */
#include "engine/core/Time.h"
#include "engine/device/Device.h"
#include "engine/device/DesktopOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "engine/core/Log.h"

namespace engine {
namespace {

// A scratch folder that lives as long as the object. Tests declare it before a Device that uses
// the folder, so that it is destroyed after it.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X in place, so the pattern has to be a writable string, and
        // the path is taken from it after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "device-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // With an error code remove_all reports failure instead of throwing; an exception leaving
        // a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened gives an empty string, so a comparison with the expected text fails
// cleanly.
std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Exactly 32 lower-case hex digits. The length test is needed too, as all_of holds for an empty
// string.
bool isIdentifier(const std::string& id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

TEST(Device, OpensOnlyAbsoluteWebAddresses) {
    struct Case {
        std::string url;
        bool accepted;
    };
    // The address with a zero byte is built with its length, 22: 20 characters up to the slash,
    // the zero byte and the x. Without the length the string would end at the zero byte and become
    // an acceptable address.
    const Case cases[] = {
        {"https://example.org", true},
        {"http://example.org/privacy?lang=de#top", true},
        {"HTTPS://Example.ORG/a%20b", true},
        {"https://example.org:8443/x", true},
        {"http://[::1]:8080/", true},
        {"", false},
        {"example.org", false},
        {"/privacy", false},
        {"//example.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"https://", false},
        {"https:///path", false},
        {"https://:80/", false},
        {"https://example.org:0/", false},
        {"https://example.org:99999/", false},
        {"https://user:pw@example.org/", false},
        {"https://example.org/a b", false},
        {"https://example.org/\nSet-Cookie: x", false},
        {"https://example.org/\t", false},
        {std::string("https://example.org/\0x", 22), false},
        {"https://example.org/%zz", false},
        {"https://example.org/\"; rm -rf ~", false},
        {"https://ex\xc3\xa4mple.org/", false},
        {"https://example.org/" + std::string(9000, 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.url));
        Device device;
        // A new Device and capture for each case, so the counts below concern this address alone.
        LogCapture log;
        EXPECT_EQ(device.openURL(c.url), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(device.openedUrls(), std::vector<std::string>{c.url});
            EXPECT_TRUE(log.contains(LogLevel::Info, "Open web page: " + c.url));
        } else {
            EXPECT_TRUE(device.openedUrls().empty());
            // Fatal, because front() on an empty list is undefined.
            ASSERT_EQ(log.lines().size(), 1u);
            const auto line = log.lines().front();
            EXPECT_EQ(line.level, LogLevel::Error);
            // Searching backwards from position 0 can match at the start alone, so this is a
            // prefix test.
            EXPECT_EQ(line.text.rfind("Refused to open web page: ", 0), 0u);
            // Holds for refused addresses with newlines, tabs, zero bytes or UTF-8 too: raw bytes
            // would break up the log line. Where char is signed, bytes from 0x80 up are negative
            // and fail the first comparison.
            for (char ch : line.text) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << "unprintable byte in the log line";
        }
    }
}

TEST(Device, HandsAcceptedAddressesToTheLauncherAsTheyAre) {
    Device device;
    std::vector<std::string> launched;
    device.urlLauncher([&launched](const std::string& url) { launched.push_back(url); });
    EXPECT_TRUE(device.openURL("https://example.org/a?b=c&d='e'"));
    EXPECT_FALSE(device.openURL("file:///tmp/x"));
    // Comparing the whole list also shows that the refused file address did not reach the
    // launcher.
    EXPECT_EQ(launched, std::vector<std::string>{"https://example.org/a?b=c&d='e'"});

    // An exception from the launcher stays inside openURL: it becomes a false result and an error
    // line carrying the exception's text.
    device.urlLauncher([](const std::string&) { throw std::runtime_error("no browser"); });
    LogCapture log;
    EXPECT_FALSE(device.openURL("https://example.org/"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "no browser"));
}

// The desktop's opener gets the address as one argument, never through a shell: an address
// with spaces, quotes and ";" reaches it whole, and runs nothing else.
TEST(Device, TheDesktopOpenerGetsTheAddressAsOneArgument) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time apart; a folder left under a
    // reused id is removed first.
    const fs::path dir = fs::temp_directory_path() / ("ostrel-opener-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    const fs::path seen = dir / "seen.txt";
    {
        std::ofstream opener(dir / "bin/xdg-open");
        opener << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > " << seen.string() << ".part && mv " << seen.string() << ".part "
               << seen.string() << "\n";
    }
    fs::permissions(dir / "bin/xdg-open", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);
    // Read by a shell, this would split at the space and the semicolon and create the file
    // "owned". openURL refuses addresses with spaces, so the opener is called directly.
    const std::string url = "https://example.org/a b?c='d';touch " + (dir / "owned").string();
    engine::openWithDesktop(url);
    ::setenv("PATH", oldPath.c_str(), 1);
    // The opener runs detached: its answer is waited for (a bounded while).
    for (int i = 0; i < 3000 && !fs::exists(seen); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If the wait ran out, after 3000 steps of 10 ms, nothing opens here, the text stays empty and
    // the comparison fails.
    std::ifstream in(seen);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "1|" + url);
    EXPECT_FALSE(fs::exists(dir / "owned"));
    fs::remove_all(dir);
}

TEST(Device, UniqueIdentifierIsStableAcrossInstancesOnTheSameFolder) {
    TempDir dir;
    const auto folder = dir.path() / "data";  // created on first use
    std::string first;
    {
        // This Device is gone before the next one is made, so an equal identifier there must come
        // from the file.
        Device device(folder);
        first = device.uniqueIdentifier();
        EXPECT_EQ(device.uniqueIdentifier(), first);
    }
    EXPECT_TRUE(isIdentifier(first)) << first;
    EXPECT_EQ(readText(folder / "device-id"), first + "\n");
    Device again(folder);
    EXPECT_EQ(again.uniqueIdentifier(), first);

    // Without a folder every run draws its own.
    Device a, b;
    EXPECT_TRUE(isIdentifier(a.uniqueIdentifier()));
    EXPECT_NE(a.uniqueIdentifier(), b.uniqueIdentifier());
    EXPECT_NE(a.uniqueIdentifier(), first);
}

TEST(Device, MalformedIdentifierFileIsReplacedOnce) {
    TempDir dir;
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // Device reads it.
    std::ofstream(dir.path() / "device-id") << "not-an-id\n";
    LogCapture log;
    std::string id = Device(dir.path()).uniqueIdentifier();
    EXPECT_TRUE(isIdentifier(id));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "malformed"));
    // A second Device finds the same identifier, so the replacement was written back and not just
    // held in memory.
    EXPECT_EQ(Device(dir.path()).uniqueIdentifier(), id);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "device-id");  // no temp file left
    }
}

// Three settings of the automatic answer: unset leaves a request open until grantPermission, false
// leaves it ungranted, true grants it at once.
TEST(Device, PermissionRequestWaitsForTheUserUnlessAnsweredAutomatically) {
    Device device;
    EXPECT_FALSE(device.permissionAutoAnswer().has_value());
    device.requestUserPermission("camera");
    EXPECT_EQ(device.requestedPermissions(), std::vector<std::string>{"camera"});
    EXPECT_FALSE(device.hasUserAuthorizedPermission("camera"));
    device.grantPermission("camera");  // the user taps "allow"
    EXPECT_TRUE(device.hasUserAuthorizedPermission("camera"));
    device.revokePermission("camera");
    EXPECT_FALSE(device.hasUserAuthorizedPermission("camera"));

    device.permissionAutoAnswer(false);
    device.requestUserPermission("camera");
    EXPECT_FALSE(device.hasUserAuthorizedPermission("camera"));
    device.permissionAutoAnswer(true);
    device.requestUserPermission("camera");
    EXPECT_TRUE(device.hasUserAuthorizedPermission("camera"));
    EXPECT_FALSE(device.hasUserAuthorizedPermission("microphone"));
    // Repeated requests for the same permission are each recorded: one before the automatic answer
    // was set, one under false, one under true.
    EXPECT_EQ(device.requestedPermissions().size(), 3u);
    EXPECT_THROW(device.requestUserPermission(""), std::invalid_argument);
}

TEST(Device, DefaultsSettersAndRefusedValues) {
    Device device({}, "2.3.4");
    EXPECT_EQ(device.platformName(), "Linux");
    EXPECT_EQ(device.appVersion(), "2.3.4");
    EXPECT_EQ(Device().appVersion(), "0.1.0");
    EXPECT_EQ(device.batteryLevel(), -1.0f);
    EXPECT_EQ(device.screenWidth(), 1080);
    EXPECT_EQ(device.screenHeight(), 1920);
    EXPECT_EQ(device.targetFrameRate(), 60);
    device.targetFrameRate(-1);
    EXPECT_EQ(device.targetFrameRate(), -1);

    EXPECT_THROW(device.screenSize(0, 100), std::invalid_argument);
    EXPECT_THROW(device.batteryLevel(1.5f), std::invalid_argument);
    EXPECT_THROW(device.uniqueIdentifier("1234"), std::invalid_argument);
    // The refused size left the old one in place.
    EXPECT_EQ(device.screenWidth(), 1080);

    // The app's clock runs with app time from its start; the wall clock does not.
    const auto start = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 80));  // in 2049
    device.appClockStart(start);
    // Time is global, so it is reset first: the frame then stands at 1.5 s whatever earlier tests
    // did, and local time is the start plus 1500 ms.
    Time::reset();
    Time::beginFrame(1.5);
    EXPECT_EQ(device.localTime(), start + std::chrono::milliseconds(1500));
    // Real time lies between these bounds, roughly 50 and 80 years after 1970, as long as the
    // machine's clock is right; the app clock's start would fail the second.
    EXPECT_GT(device.wallClock(), std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50)));
    EXPECT_LT(device.wallClock(), start);
    Time::reset();

    // A clock set here wins over both.
    const auto fixed = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 30));
    // Thirty years after 1970 lies below both earlier values, so neither clock could give it by
    // chance.
    device.clock([fixed] { return fixed; });
    EXPECT_EQ(device.localTime(), fixed);
    EXPECT_EQ(device.wallClock(), fixed);

    LogCapture log;
    // Quitting here sets a flag and logs; the call returns, and resetQuit clears the flag.
    device.quit();
    EXPECT_TRUE(device.quitRequested());
    EXPECT_TRUE(log.contains(LogLevel::Info, "Application quit requested"));
    device.resetQuit();
    EXPECT_FALSE(device.quitRequested());
}

}  // namespace
}  // namespace engine
