/*
 * Parses a text script of steps and plays it against a running engine, one step after another,
 * with frames run in between. parse splits each line into words and has check refuse malformed
 * steps, so runStep can convert the same words again without testing them. run sets the limits,
 * collects log lines through a sink and calls runStep for each step. The waiting helpers go
 * through frame, which runs no frame once the time or frame limit is reached and records that in
 * timeUp_. Reaching a limit or a quit request ends the run without an error; a step that fails
 * ends it with one.
 */
#include "app/DriveScript.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>

#include "engine/ar/ArSession.h"
#include "engine/ar/ArSystem.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Numbers.h"
#include "engine/core/RectTransform.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/runtime/Engine.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectMask.h"

namespace Com::Ostrel::App {

namespace {

// Numbers by the one rule (engine/core/Numbers.h).
bool number(const std::string& s, double& out) { return engine::readNumber(s, out) == engine::NumberRefusal::None; }

bool wholeNumber(const std::string& s, long long& out) { return engine::readNumber(s, out) == engine::NumberRefusal::None; }

// The longest a wait may run, and the largest count a step takes.
constexpr double kMaxSeconds = 86400;
// The messages in check() spell out this number and the day's 86400 seconds, so they have to
// change along with the constants.
constexpr long long kMaxCount = std::numeric_limits<std::int32_t>::max();

// A number of seconds a step may wait: finite, from 0 to a day.
bool seconds(const std::string& s, double& out) { return number(s, out) && out >= 0 && out <= kMaxSeconds; }

// Whether the word reads as a number at all (finite or not): a trailing number of until-log
// is its limit.
bool looksNumeric(const std::string& s) {
    // Only NotANumber counts as no. A word refused for another reason still counts as a number,
    // which lets check() report a bad limit instead of taking it as part of the text.
    double ignored = 0;
    return engine::readNumber(s, ignored) != engine::NumberRefusal::NotANumber;
}

std::vector<std::string> split(const std::string& line) {
    // Extraction skips any run of blanks, so a line of nothing but blanks gives no words, which
    // parse() relies on to pass over it.
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// The rest of the line after the first `skip` words (texts may contain spaces).
std::string restAfter(const std::string& line, int skip) {
    // For "until-log  scene ready" and skip 1, pos goes to the 'u', then to the first blank, then
    // to the 's', and "scene ready" is returned with its inner spacing kept.
    std::size_t pos = 0;
    for (int i = 0; i < skip; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        pos = line.find_first_of(" \t", pos);
        if (pos == std::string::npos) return {};
    }
    pos = line.find_first_not_of(" \t", pos);
    return pos == std::string::npos ? std::string() : line.substr(pos);
}

// Returns an empty string for a valid step, otherwise the reason it is refused. Expects at least
// one word, which parse() ensures by skipping empty lines. A step added here also needs its branch
// in runStep().
std::string check(const DriveStep& s) {
    const auto& w = s.words;
    const std::string& name = w[0];
    double d = 0;
    long long n = 0;
    if (name == "wait") {
        if (w.size() != 2 || !number(w[1], d) || d < 0) return "wait takes a number of seconds";
        if (d > kMaxSeconds) return "wait takes at most 86400 seconds (a day)";
    } else if (name == "frames") {
        if (w.size() != 2 || !wholeNumber(w[1], n) || n < 0) return "frames takes a whole number";
        if (n > kMaxCount) return "frames takes at most 2147483647 frames";
    } else if (name == "until-log") {
        if (w.size() < 2) return "until-log takes a text";
        // The last word is a limit only if a text word stands before it: "until-log 5" waits for
        // the text "5", "until-log ready 5" waits up to 5 seconds for "ready", and "until-log
        // ready 90000" is refused.
        if (w.size() >= 3 && looksNumeric(w.back()) && !seconds(w.back(), d)) {
            return "until-log's limit must be a number of seconds from 0 to 86400 (a day)";
        }
    } else if (name == "tap") {
        if (w.size() != 2) return "tap takes one path";
    } else if (name == "touch") {
        if (w.size() != 5 || (w[1] != "began" && w[1] != "moved" && w[1] != "ended") || !wholeNumber(w[2], n) ||
            !number(w[3], d) || !number(w[4], d))
            return "touch takes began|moved|ended, a finger number and a screen position X Y";
        // This range makes the later cast of the finger number to a 32-bit int exact.
        if (n < std::numeric_limits<std::int32_t>::min() || n > kMaxCount) {
            return "touch takes a finger number that fits 32 bits";
        }
    } else if (name == "drag") {
        if (w.size() != 5 || !number(w[1], d) || !number(w[2], d) || !number(w[3], d) || !number(w[4], d))
            return "drag takes two screen positions X1 Y1 X2 Y2";
    } else if (name == "key") {
        if (w.size() != 2 || w[1] != "back") return "key takes \"back\"";
    } else if (name == "target") {
        if (w.size() < 3 || (w[1] != "found" && w[1] != "lost")) return "target takes found|lost and a name";
        if (w[1] == "lost" && w.size() != 3) return "target lost takes one name";
        if (w[1] == "found" && w.size() > 4) return "target found takes a name and an optional pose x,y,z[,rx,ry,rz]";
        if (w.size() == 4) {
            // The pose is tried out while parsing, so a bad one is reported with its line before
            // any step runs, and runStep() may use the result directly. It has to be one word,
            // without blanks after the commas.
            if (auto pose = engine::ar::ScriptedTrackingBackend::poseFromText(w[3]); !pose) return pose.error().text();
        }
    } else if (name == "camera" || name == "screenshot") {
        // The file is a single word, so a path with blanks in it is refused.
        if (w.size() != 2) return name + " takes a file";
    } else if (name == "quit") {
        if (w.size() != 1) return "quit takes nothing";
    } else {
        return "unknown step \"" + name + "\"";
    }
    return {};
}

}  // namespace

// The first bad line ends the parse, so a returned script holds checked steps only.
engine::Result<DriveScript> DriveScript::parse(const std::string& text) {
    DriveScript script;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, which keeps the numbers in messages equal to
        // those in the file.
        ++number;
        // A '#' starts a comment anywhere in the line, so no step's text can contain one.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        auto words = split(line);
        if (words.empty()) continue;
        DriveStep step{number, line, words};
        if (auto why = check(step); !why.empty()) return engine::Error("line " + std::to_string(number), why);
        script.steps_.push_back(std::move(step));
    }
    return script;
}

engine::Result<DriveScript> DriveScript::load(const std::filesystem::path& file) {
    // Read in binary, so carriage returns from Windows files arrive unchanged; parse() trims them
    // from the line ends.
    std::ifstream in(file, std::ios::binary);
    if (!in) return engine::Error::because("cannot read drive script " + file.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    auto script = parse(ss.str());
    if (!script) return script.error().within(file.string());
    return script;
}

engine::Status DriveScript::run(engine::Engine& eng, Limit limit) {
    // State from an earlier run is cleared first, so the same script can be run again. Both limits
    // count from now: with 200 frames already run, a limit of 50 ends at frame count 250.
    endTime_.reset();
    endFrame_.reset();
    timeUp_ = false;
    stoppedAt_.clear();
    if (limit.seconds) endTime_ = engine::Time::unscaledTime() + *limit.seconds;
    if (limit.frames) endFrame_ = engine::Time::frameCount() + static_cast<std::uint64_t>(std::max(0LL, *limit.frames));
    realtime_ = limit.realtime;
    // Every line logged while the script runs, kept from the start of the previous step on.
    // The sink runs on the main thread (engine/core/Log.h), between the frames steps wait for.
    log_ = std::make_shared<std::vector<std::string>>();
    previousStepLines_ = 0;
    auto token = engine::Log::addSink([lines = log_](engine::LogLevel, const std::string& line) { lines->push_back(line); });
    // Removes the sink on every way out of this function, early returns and exceptions included;
    // otherwise it would go on collecting lines after the run.
    struct SinkRemoval {
        std::uint64_t token;
        ~SinkRemoval() { engine::Log::removeSink(token); }
    } removal{token};
    for (const auto& step : steps_) {
        if (eng.quitRequested()) return {};
        // Forget what was logged before the previous step began.
        log_->erase(log_->begin(), log_->begin() + static_cast<std::ptrdiff_t>(std::min(previousStepLines_, log_->size())));
        previousStepLines_ = log_->size();
        const engine::Status passed = limitReached() ? engine::Status() : runStep(eng, step);
        const std::string where = "step " + std::to_string(step.line) + " (" + step.text + ")";
        // Tested before the step's own result, because a step cut short by the limit may report a
        // failure that only means time ran out. That ends the run as a success, with stoppedAt_
        // naming the step.
        if (timeUp_ || limitReached()) {
            timeUp_ = true;
            stoppedAt_ = where;
            return {};
        }
        if (!passed) return engine::Error(where + " failed", passed.error().text());
    }
    return {};
}

bool DriveScript::limitReached() const {
    // The tiny slack absorbs rounding in summed frame times: ten steps of 0.1 add up to slightly
    // less than 1, which would otherwise cost one more frame.
    return (endTime_ && engine::Time::unscaledTime() + 1e-9 >= *endTime_) ||
           (endFrame_ && engine::Time::frameCount() >= *endFrame_);
}

// Returns false without running a frame once a limit is reached; the helpers below then stop at
// once, and timeUp_ tells run() why. A paced frame is given the end time as well.
bool DriveScript::frame(engine::Engine& eng) const {
    if (limitReached()) {
        timeUp_ = true;
        return false;
    }
    if (realtime_) eng.runPacedFrame(endTime_);
    else eng.runFrame();
    return true;
}

void DriveScript::runFrames(engine::Engine& eng, long long count) const {
    for (long long i = 0; i < count && !eng.quitRequested(); ++i) {
        if (!frame(eng)) return;
    }
}

// At a steady 1/60 s per frame, "wait 0.5" runs 30 frames. A wait of 0 runs none.
void DriveScript::runFor(engine::Engine& eng, double seconds) const {
    const double end = engine::Time::unscaledTime() + seconds;
    while (!eng.quitRequested() && engine::Time::unscaledTime() + 1e-9 < end) {
        if (!frame(eng)) return;
    }
}

bool DriveScript::runUntil(engine::Engine& eng, const std::function<bool()>& condition, double seconds) const {
    const double end = engine::Time::unscaledTime() + seconds;
    // Tested once before any frame, so a line that is already logged succeeds even with a limit of
    // 0. After that the condition is tested after each frame.
    if (condition()) return true;
    while (!eng.quitRequested() && engine::Time::unscaledTime() + 1e-9 < end) {
        if (!frame(eng)) return false;
        if (condition()) return true;
    }
    return false;
}

engine::Status DriveScript::runStep(engine::Engine& eng, const DriveStep& step) {
    const auto& w = step.words;
    const std::string& name = w[0];
    if (name == "wait") {
        double s = 0;
        // The result is not tested, here and in the branches below, because check() has already
        // accepted the same word.
        number(w[1], s);
        runFor(eng, s);
        return {};
    }
    if (name == "frames") {
        long long n = 0;
        wholeNumber(w[1], n);
        runFrames(eng, n);
        return {};
    }
    if (name == "until-log") {
        std::string text = restAfter(step.text, 1);
        double limit = 30;
        // A trailing number is the limit in seconds.
        if (w.size() >= 3 && number(w.back(), limit)) {
            // Cuts the limit off the end of the text: "scene ready 5" becomes "scene ready " and,
            // once trimmed, "scene ready". Searching from the back keeps an equal number earlier
            // in the text.
            text = text.substr(0, text.rfind(w.back()));
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
        }
        // Lines logged since the previous step began count (a line logged in the frames of a
        // tap just before); a matched line and those before it are used up.
        auto seen = [&] {
            auto& lines = *log_;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (lines[i].find(text) == std::string::npos) continue;
                lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                // The erased lines may include some from before this step, so the count shrinks
                // with them and stops at 0. With 3 such lines and a match at index 1, two lines go
                // and 1 remains; a stale count would make run() drop newer lines.
                previousStepLines_ = previousStepLines_ > i + 1 ? previousStepLines_ - (i + 1) : 0;
                return true;
            }
            return false;
        };
        bool ok = runUntil(eng, seen, limit);
        // A quit request during the wait is not a failure; run() sees it before the next step.
        if (ok || eng.quitRequested()) return {};
        return engine::Error::because(fmt::format("no log line containing \"{0}\" within {1:g} s", text, limit));
    }
    if (name == "tap") {
        const std::string& path = w[1];
        // The first name is looked up in the whole world and the rest below it: "Menu/List/Item"
        // finds "Menu", then "List/Item" from there. Without a slash, first is the whole path.
        std::string first = path.substr(0, path.find('/'));
        engine::SceneObject* o = eng.world().findActiveObject(first);
        if (o && first != path) {
            engine::Transform* t = o->transform().find(path.substr(first.size() + 1));
            o = t ? &t->sceneObject() : nullptr;
        }
        if (!o) return engine::Error::because("no active object at \"" + path + "\"");
        if (!o->activeInHierarchy()) return engine::Error::because("\"" + path + "\" is inactive");
        auto* r = o->rectTransform();
        if (!r) return engine::Error::because("\"" + path + "\" is not a UI node");
        glm::vec3 corners[4];
        r->getWorldCorners(corners);
        // Corners 0 and 2 lie diagonally opposite, so their midpoint is the centre: (100, 200) and
        // (300, 260) give (200, 230).
        glm::vec2 centre = (glm::vec2(corners[0]) + glm::vec2(corners[2])) * 0.5f;
        // A tap lands only where the node can be seen and nothing lies on top of it.
        if (auto clip = engine::RectMask::clipRectOf(*o); clip && !clip->contains(centre)) {
            return engine::Error::because(fmt::format("\"{0}\" is clipped: its centre ({1:g}, {2:g}) lies outside the visible "
                                                      "part of its scroll view or mask; scroll it into view first",
                                                      path, centre.x, centre.y));
        }
        if (engine::EventSystem::hasCurrent()) {
            const engine::RaycastResult hit = engine::EventSystem::current().raycast(centre);
            engine::SceneObject* top = hit.sceneObject.get();
            // A hit on the node itself, on something inside it or on one of its ancestors is
            // accepted; anything else on top counts as covering it. If the ray hits nothing, the
            // tap goes ahead.
            if (top && top != o && !top->transform().isChildOf(&o->transform()) && !o->transform().isChildOf(&top->transform())) {
                return engine::Error::because(fmt::format("\"{0}\" is covered by \"{1}\" at its centre ({2:g}, {3:g})", path,
                                                          top->name(), centre.x, centre.y));
            }
        }
        // Press and release are both queued before any frame runs, at the same point, and two
        // frames then follow for the app to handle them.
        eng.input().injectPointer(engine::PointerAction::Down, centre);
        eng.input().injectPointer(engine::PointerAction::Up, centre);
        runFrames(eng, 2);
        return {};
    }
    if (name == "touch") {
        long long id = 0;
        double x = 0, y = 0;
        wholeNumber(w[2], id);
        number(w[3], x);
        number(w[4], y);
        engine::TouchPhase phase = w[1] == "began" ? engine::TouchPhase::Began
                                   : w[1] == "moved" ? engine::TouchPhase::Moved
                                                     : engine::TouchPhase::Ended;
        // An exception from the input system becomes this step's failure, so the script ends with
        // a message naming the step.
        try {
            eng.input().injectTouch(static_cast<int>(id), phase, {static_cast<float>(x), static_cast<float>(y)});
        } catch (const std::exception& e) {
            return engine::Error::because(e.what());
        }
        runFrames(eng, 1);
        return {};
    }
    if (name == "drag") {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        number(w[1], x1);
        number(w[2], y1);
        number(w[3], x2);
        number(w[4], y2);
        const glm::vec2 from(static_cast<float>(x1), static_cast<float>(y1)), to(static_cast<float>(x2), static_cast<float>(y2));
        // The path is cut into ten moves with a frame after each, so the app sees gradual motion
        // instead of one jump. From (0, 0) to (100, 0) the first move is at (10, 0) and the last
        // at (100, 0); with press and release the drag takes 13 frames.
        constexpr int kSteps = 10;
        eng.input().injectPointer(engine::PointerAction::Down, from);
        runFrames(eng, 1);
        for (int i = 1; i <= kSteps; ++i) {
            eng.input().injectPointer(engine::PointerAction::Move, from + (to - from) * (static_cast<float>(i) / kSteps));
            runFrames(eng, 1);
        }
        eng.input().injectPointer(engine::PointerAction::Up, to);
        runFrames(eng, 2);
        return {};
    }
    if (name == "key") {
        eng.input().injectKey(engine::Key::Back, true);
        eng.input().injectKey(engine::Key::Back, false);
        runFrames(eng, 2);
        return {};
    }
    if (name == "quit") {
        // No frame is run here; run() tests for a quit request before it starts the next step.
        eng.device().quit();
        return {};
    }
    if (name == "screenshot") {
        // screenshotWriter has to be set from outside before the run; without it the step fails.
        // No frame is run for the capture.
        if (!screenshotWriter) return engine::Error::because("this build has no screen renderer to capture");
        return screenshotWriter(w[1]);
    }
    if (name == "camera") {
        // What the cameras show from now on; an open camera switches to it in the next frame.
        if (auto st = eng.ar().cameraInput(w[1]); !st) return engine::Error::because(st.error().text());
        runFrames(eng, 1);
        return {};
    }
    if (name == "target") {
        // Asked for anew at each step, because a session exists only while scanning runs. A script
        // therefore has to start scanning before its first target step.
        engine::ar::ArSession* session = eng.ar().session();
        if (!session) return engine::Error::because("no AR session is running (scanning has not started)");
        engine::Status st;
        if (w[1] == "found") {
            glm::mat4 pose = engine::ar::facingPose();
            // Dereferenced without a test because check() has parsed this same word successfully;
            // without a pose word the facing pose is used.
            if (w.size() == 4) pose = *engine::ar::ScriptedTrackingBackend::poseFromText(w[3]);
            st = session->scripted().found(w[2], pose);
        } else {
            st = session->scripted().lost(w[2]);
        }
        if (!st) return engine::Error::because(st.error().text());
        runFrames(eng, 1);  // found and lost reach the subscribers in the frame's AR phase
        return {};
    }
    // Reached only if check() accepts a step name that has no branch in this function.
    return engine::Error::because("unknown step \"" + name + "\"");
}

}  // namespace Com::Ostrel::App
