/*
 * Checks a store of typed values kept in one JSON file: what survives a restart, what happens to
 * damaged files and failed writes, and whether a killed writer can spoil the file. Setting a value
 * writes the file at once, so a test usually sets values through one Settings object and opens a
 * second on the same path to see what reached the disk. TempDir gives a test its own folder, and a
 * LogCapture has to exist before the step whose messages it should catch.
 */
#include "engine/device/Settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "engine/core/Log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Owns a uniquely named folder for the length of a scope and deletes it with all its contents at
// the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "settings-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the
        // string holds the real name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Returns the bytes unchanged, or an empty string if the file cannot be opened.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next line runs.
void writeText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::vector<std::string> fileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting lets tests compare against a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

bool hasErrors(const LogCapture& log) {
    for (const auto& line : log.lines()) {
        if (line.level == LogLevel::Error) return true;
    }
    return false;
}

TEST(Settings, ValuesSurviveANewInstanceWithTheirTypes) {
    TempDir dir;
    const fs::path file = dir.path() / "data" / "settings.json";  // folder created on first write
    // Mixes quotes, a backslash, a newline and characters beyond ASCII, which must come through
    // JSON escaping unchanged.
    const std::string text = "Ana \"die Große\" \\ \n\u263a";
    {
        Settings settings(file);
        EXPECT_FALSE(fs::exists(file));  // nothing written until something is set
        // Written as a subtraction because 2147483648 does not fit in an int, so the lowest int
        // cannot be a plain int literal.
        settings.setInt("stars", -2147483647 - 1);
        settings.setFloat("volume", 0.1f);
        // JSON numbers cannot express NaN or infinity, so these two need some other form in the
        // file and must still read back as floats.
        settings.setFloat("nothing", std::numeric_limits<float>::quiet_NaN());
        settings.setFloat("far", -std::numeric_limits<float>::infinity());
        settings.setString("name", text);
        settings.setString("", "empty key");
        settings.setInt("gone", 1);
        settings.deleteKey("gone");
    }
    LogCapture log;
    Settings settings(file);
    EXPECT_FALSE(hasErrors(log));
    EXPECT_EQ(settings.getInt("stars"), -2147483647 - 1);
    EXPECT_EQ(settings.getFloat("volume"), 0.1f);
    EXPECT_TRUE(std::isnan(settings.getFloat("nothing")));
    EXPECT_EQ(settings.getFloat("far"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(settings.getString("name"), text);
    EXPECT_EQ(settings.getString(""), "empty key");
    EXPECT_FALSE(settings.hasKey("gone"));

    // The file is the documented shape, readable by anything that reads JSON.
    auto json = nlohmann::json::parse(readText(file));
    EXPECT_EQ(json["stars"], nlohmann::json({{"int", -2147483647 - 1}}));
    EXPECT_EQ(json["name"], nlohmann::json({{"string", text}}));
    // Widened to double, 0.1f would print as 0.10000000149011612; the file must hold the short
    // form, which still reads back as the same float.
    EXPECT_EQ(json["volume"]["float"].dump(), "0.1");

    settings.deleteAll();
    EXPECT_FALSE(Settings(file).hasKey("stars"));
    EXPECT_EQ(fileNames(file.parent_path()), std::vector<std::string>{"settings.json"});
}

TEST(Settings, MissingKeyOrWrongTypeGivesTheDefault) {
    TempDir dir;
    Settings settings(dir.path() / "settings.json");
    settings.setInt("i", 7);
    settings.setFloat("f", 2.5f);
    settings.setString("s", "12");
    // Values are not converted between types: 2.5 is not cut to 2 and the string "12" is not
    // parsed, so each mismatch gives the caller's default.
    EXPECT_EQ(settings.getInt("f", -1), -1);
    EXPECT_EQ(settings.getInt("s", -1), -1);
    EXPECT_EQ(settings.getInt("missing", -1), -1);
    EXPECT_EQ(settings.getFloat("i", -1), -1);
    EXPECT_EQ(settings.getFloat("s", -1), -1);
    EXPECT_EQ(settings.getString("i", "def"), "def");
    EXPECT_EQ(settings.getString("f", "def"), "def");
    EXPECT_TRUE(settings.hasKey("s"));
    settings.setFloat("i", 1.0f);  // a key changes type when set with another
    EXPECT_EQ(settings.getInt("i", -1), -1);
    EXPECT_EQ(Settings(dir.path() / "settings.json").getFloat("i"), 1.0f);
}

TEST(Settings, BrokenFileIsReportedAndKeptAsideBeforeTheFirstWrite) {
    const std::string broken[] = {
        "{\"stars\": {\"int\": 3}",           // cut short
        "",                                   // empty
        "[1, 2]",                             // not an object
        "{\"stars\": 3}",                     // entry of no known shape
        "{\"stars\": {\"int\": 3000000000}}",  // out of range
        "\xff\xfe{}",                          // not UTF-8
    };
    for (const std::string& bytes : broken) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        // A fresh folder for each case; with a shared one the second copy would find
        // settings.json.broken taken and get another name.
        TempDir dir;
        const fs::path file = dir.path() / "settings.json";
        writeText(file, bytes);
        {
            LogCapture log;
            Settings settings(file);
            EXPECT_TRUE(log.contains(LogLevel::Error, file.string()));
            EXPECT_FALSE(settings.hasKey("stars"));
        }
        EXPECT_EQ(readText(file), bytes);  // loading alone changes nothing

        // Loads the damaged file again, and the first set then moves its bytes aside before
        // writing the new content.
        Settings settings(file);
        settings.setInt("n", 1);
        EXPECT_EQ(readText(dir.path() / "settings.json.broken"), bytes);
        EXPECT_EQ(Settings(file).getInt("n"), 1);
    }
}

TEST(Settings, ReadableEntriesOfAPartlyBrokenFileLoadAndEarlierCopiesStay) {
    TempDir dir;
    const fs::path file = dir.path() / "settings.json";
    const std::string bytes = R"({"good": {"int": 5}, "bad": {"color": "red"}})";
    writeText(file, bytes);
    // Occupies the usual name for the copy, so the new one has to go to settings.json.broken.1
    // instead of overwriting it.
    writeText(dir.path() / "settings.json.broken", "an earlier incident");

    LogCapture log;
    Settings settings(file);
    EXPECT_TRUE(log.contains(LogLevel::Error, "\"bad\""));
    EXPECT_EQ(settings.getInt("good"), 5);
    settings.setInt("good", 6);
    EXPECT_EQ(readText(dir.path() / "settings.json.broken"), "an earlier incident");
    // The copy holds the whole original text, including the good entry that was loaded from it.
    EXPECT_EQ(readText(dir.path() / "settings.json.broken.1"), bytes);
    settings.setInt("good", 7);  // kept aside once only
    EXPECT_EQ(fileNames(dir.path()),
              (std::vector<std::string>{"settings.json", "settings.json.broken", "settings.json.broken.1"}));
}

TEST(Settings, FailedWriteIsLoggedKeepsTheValueAndLeavesNoTempFile) {
    TempDir dir;
    // A regular file where the folder belongs makes the write fail even for root, which permission
    // bits would not.
    writeText(dir.path() / "blocker", "a file where the folder should be");
    LogCapture log;
    Settings settings(dir.path() / "blocker" / "settings.json");
    EXPECT_TRUE(log.lines().empty());  // nothing there yet is no error
    settings.setInt("n", 42);
    EXPECT_TRUE(log.contains(LogLevel::Error, "Settings not saved"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "blocker"));
    // The value stays in memory although it could not be written, and save() reports the same
    // failure through its result.
    EXPECT_EQ(settings.getInt("n"), 42);
    EXPECT_FALSE(settings.save());
    EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{"blocker"});
    EXPECT_THROW(Settings(""), std::invalid_argument);
    // A path ending in .. names a folder and not a file, so the constructor refuses it.
    EXPECT_THROW(Settings(dir.path() / ".."), std::invalid_argument);
}

TEST(Settings, InvalidUtf8IsRefusedAndChangesNothing) {
    TempDir dir;
    const fs::path file = dir.path() / "settings.json";
    Settings settings(file);
    settings.setString("name", "Ana");
    LogCapture log;
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 is no continuation byte. FF, used as a
    // key below, occurs nowhere in UTF-8. One message for the value and one for the key make the
    // count of 2.
    settings.setString("name", "\xc3\x28");
    settings.setInt("\xff", 1);
    EXPECT_EQ(log.count("not valid UTF-8"), 2u);
    EXPECT_EQ(settings.getString("name"), "Ana");
    EXPECT_EQ(Settings(file).getString("name"), "Ana");
}

TEST(Settings, StaleTempFilesAreRemovedOnLoadAndOthersLeftAlone) {
    TempDir dir;
    const fs::path file = dir.path() / "settings.json";
    writeText(file, R"({"n": {"int": 1}})");
    // This name is .tmp plus six characters, the next has a longer tail after the same prefix;
    // only the first may go, so the prefix alone must not decide.
    writeText(dir.path() / "settings.json.tmpAb12Cd", "{\"n\": {\"in");
    writeText(dir.path() / "settings.json.tmp-notes.txt", "someone's notes");
    LogCapture log;
    Settings settings(file);
    EXPECT_FALSE(hasErrors(log));
    EXPECT_EQ(settings.getInt("n"), 1);
    EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"settings.json", "settings.json.tmp-notes.txt"}));
}

// Uses error codes throughout because a writer may be changing the folder during the scan; an
// error ends the scan and counts as no temp file.
bool hasTempFile(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind("settings.json.tmp", 0) == 0) return true;
    }
    return false;
}

// A writer killed at arbitrary moments never leaves a file that fails to load, and what loads
// is a state the writer had saved: "s" is written right after "n" with the same number. Even
// rounds kill after a short random delay, odd rounds as soon as a write's temp file shows.
TEST(Settings, WriterKilledAtAnyMomentLeavesAWholeFile) {
    TempDir dir;
    const fs::path file = dir.path() / "settings.json";
    const std::string filler(128 * 1024, 'x');  // makes each write take a while
    std::mt19937 random(std::random_device{}());
    int last = -1;
    int killedMidWrite = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Starts above every number loaded so far, so a loaded n of at least first proves that
        // this round's writes arrived.
        const int first = last + 1;
        // The child sends one byte through this pipe once its first pair is saved, so the kill
        // never comes before there is something to load.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            Settings settings(file);
            // Has no exit: the child only ends by the kill, so it never runs on into the parent's
            // checks.
            for (int i = first;; ++i) {
                settings.setInt("n", i);
                settings.setString("s", std::to_string(i) + ":" + filler);
                if (i == first) {
                    char c = 1;
                    (void)!::write(ready[1], &c, 1);
                    ::close(ready[1]);
                }
            }
        }
        ::close(ready[1]);
        char c = 0;
        // Blocks until the byte arrives, or returns 0 if the child dies first. That end of file is
        // only seen because the parent has closed its own write end.
        ssize_t got = ::read(ready[0], &c, 1);  // the first pair is on disk
        ::close(ready[0]);
        if (round % 2 == 0) {
            // Waits less than 20 ms, a random time that may fall within a write or between two.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        } else {
            // Bounded: the writer starts a new write every few milliseconds.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            // Polls without sleeping, since a temp file exists only briefly; skipped when the
            // child never reported.
            while (got == 1 && !hasTempFile(dir.path()) && std::chrono::steady_clock::now() < giveUp) {
            }
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Checked only after the kill and the wait, so a failed assertion leaves no writer
        // running.
        ASSERT_EQ(got, 1) << "the writer died before its first write";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // Counted before Settings is opened below, because loading removes stale temp files.
        if (hasTempFile(dir.path())) ++killedMidWrite;

        LogCapture log;
        Settings settings(file);
        EXPECT_FALSE(hasErrors(log)) << ::testing::PrintToString(log.texts());
        const int n = settings.getInt("n", -1);
        EXPECT_GE(n, first);
        const std::string s = settings.getString("s");
        const std::string number = s.substr(0, s.find(':'));
        // A kill between the two sets leaves s one behind: n 7 with s 6 is a state that was saved,
        // while n 7 with s 5 or 8 is not.
        EXPECT_TRUE(number == std::to_string(n) || number == std::to_string(n - 1)) << "n " << n << ", s " << number;
        // The string must be whole: for 12 that is 2 + 1 + 131072 = 131075 characters.
        EXPECT_EQ(s.size(), number.size() + 1 + filler.size());
        EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{"settings.json"});
        last = n;
    }
    // Recorded and not asserted, because timing decides how many kills land in the middle of a
    // write.
    RecordProperty("killedMidWrite", killedMidWrite);
}

TEST(Settings, CurrentNeedsAnInstance) {
    TempDir dir;
    EXPECT_FALSE(Settings::hasCurrent());
    EXPECT_THROW(Settings::current(), std::logic_error);
    {
        Settings settings(dir.path() / "settings.json");
        Settings::setCurrent(&settings);
        EXPECT_EQ(&Settings::current(), &settings);
    }
    // Destroying the current instance also clears the registration, so current() cannot return a
    // dangling reference.
    EXPECT_FALSE(Settings::hasCurrent());
}

}  // namespace
}  // namespace engine
