#include "app/DriveScript.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fmt/format.h>

#include "engine/ar/ArSession.h"
#include "engine/ar/ArSystem.h"
#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/runtime/Engine.h"

namespace Com::Ostrel::App {

namespace {

bool number(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(out);
}

bool wholeNumber(const std::string& s, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

std::vector<std::string> split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// The rest of the line after the first `skip` words (texts may contain spaces).
std::string restAfter(const std::string& line, int skip) {
    std::size_t pos = 0;
    for (int i = 0; i < skip; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        pos = line.find_first_of(" \t", pos);
        if (pos == std::string::npos) return {};
    }
    pos = line.find_first_not_of(" \t", pos);
    return pos == std::string::npos ? std::string() : line.substr(pos);
}

std::string check(const DriveStep& s) {
    const auto& w = s.words;
    const std::string& name = w[0];
    double d = 0;
    long long n = 0;
    if (name == "wait") {
        if (w.size() != 2 || !number(w[1], d) || d < 0) return "wait takes a number of seconds";
    } else if (name == "frames") {
        if (w.size() != 2 || !wholeNumber(w[1], n) || n < 0) return "frames takes a whole number";
    } else if (name == "until-log") {
        if (w.size() < 2) return "until-log takes a text";
    } else if (name == "tap") {
        if (w.size() != 2) return "tap takes one path";
    } else if (name == "touch") {
        if (w.size() != 5 || (w[1] != "began" && w[1] != "moved" && w[1] != "ended") || !wholeNumber(w[2], n) ||
            !number(w[3], d) || !number(w[4], d))
            return "touch takes began|moved|ended, a finger number and a screen position X Y";
    } else if (name == "key") {
        if (w.size() != 2 || w[1] != "back") return "key takes \"back\"";
    } else if (name == "target") {
        if (w.size() < 3 || (w[1] != "found" && w[1] != "lost")) return "target takes found|lost and a name";
        if (w[1] == "lost" && w.size() != 3) return "target lost takes one name";
        if (w[1] == "found" && w.size() > 4) return "target found takes a name and an optional pose x,y,z[,rx,ry,rz]";
        if (w.size() == 4) {
            if (auto pose = engine::ar::ScriptedTrackingBackend::poseFromText(w[3]); !pose) return pose.error().text();
        }
    } else if (name == "camera" || name == "screenshot") {
        if (w.size() != 2) return name + " takes a file";
    } else if (name == "quit") {
        if (w.size() != 1) return "quit takes nothing";
    } else {
        return "unknown step \"" + name + "\"";
    }
    return {};
}

}  // namespace

std::optional<DriveScript> DriveScript::parse(const std::string& text, std::string& error) {
    DriveScript script;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        auto words = split(line);
        if (words.empty()) continue;
        DriveStep step{number, line, words};
        if (auto why = check(step); !why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        }
        script.steps_.push_back(std::move(step));
    }
    return script;
}

std::optional<DriveScript> DriveScript::load(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read drive script " + file.string();
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    auto script = parse(ss.str(), error);
    if (!script) error = file.string() + ": " + error;
    return script;
}

bool DriveScript::run(engine::Engine& eng, std::string& error) const {
    for (const auto& step : steps_) {
        if (eng.quitRequested()) return true;
        std::string why;
        if (!runStep(eng, step, why)) {
            error = "step " + std::to_string(step.line) + " (" + step.text + ") failed: " + why;
            return false;
        }
    }
    return true;
}

bool DriveScript::runStep(engine::Engine& eng, const DriveStep& step, std::string& why) const {
    const auto& w = step.words;
    const std::string& name = w[0];
    if (name == "wait") {
        double s = 0;
        number(w[1], s);
        eng.runFor(s);
        return true;
    }
    if (name == "frames") {
        long long n = 0;
        wholeNumber(w[1], n);
        eng.runFrames(static_cast<int>(n));
        return true;
    }
    if (name == "until-log") {
        std::string text = restAfter(step.text, 1);
        double limit = 30;
        // A trailing number is the limit in seconds.
        if (w.size() >= 3 && number(w.back(), limit)) {
            text = text.substr(0, text.rfind(w.back()));
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
        }
        auto seen = std::make_shared<std::atomic<bool>>(false);
        auto token = engine::Log::addSink([seen, text](engine::LogLevel, const std::string& line) {
            if (line.find(text) != std::string::npos) seen->store(true);
        });
        bool ok = eng.runUntil([&] { return seen->load(); }, limit);
        engine::Log::removeSink(token);
        if (!ok) why = "no log line containing \"" + text + "\" within " + fmt::format("{:g}", limit) + " s";
        return ok || eng.quitRequested();
    }
    if (name == "tap") {
        const std::string& path = w[1];
        std::string first = path.substr(0, path.find('/'));
        engine::SceneObject* o = eng.world().findActiveObject(first);
        if (o && first != path) {
            engine::Transform* t = o->transform().find(path.substr(first.size() + 1));
            o = t ? &t->sceneObject() : nullptr;
        }
        if (!o || !o->activeInHierarchy()) {
            why = "no active object at \"" + path + "\"";
            return false;
        }
        auto* r = o->rectTransform();
        if (!r) {
            why = "\"" + path + "\" is not a UI node";
            return false;
        }
        glm::vec3 corners[4];
        r->getWorldCorners(corners);
        glm::vec2 centre = (glm::vec2(corners[0]) + glm::vec2(corners[2])) * 0.5f;
        eng.input().injectPointer(engine::PointerAction::Down, centre);
        eng.input().injectPointer(engine::PointerAction::Up, centre);
        eng.runFrames(2);
        return true;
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
        try {
            eng.input().injectTouch(static_cast<int>(id), phase, {static_cast<float>(x), static_cast<float>(y)});
        } catch (const std::exception& e) {
            why = e.what();
            return false;
        }
        eng.runFrame();
        return true;
    }
    if (name == "key") {
        eng.input().injectKey(engine::Key::Back, true);
        eng.input().injectKey(engine::Key::Back, false);
        eng.runFrames(2);
        return true;
    }
    if (name == "quit") {
        eng.device().quit();
        return true;
    }
    if (name == "screenshot") {
        if (!screenshotWriter) {
            why = "this build has no screen renderer to capture";
            return false;
        }
        return screenshotWriter(w[1], why);
    }
    if (name == "camera") {
        // What the cameras show from now on; an open camera switches to it in the next frame.
        if (auto st = eng.ar().cameraInput(w[1]); !st) {
            why = st.error().text();
            return false;
        }
        eng.runFrame();
        return true;
    }
    if (name == "target") {
        engine::ar::ArSession* session = eng.ar().session();
        if (!session) {
            why = "no AR session is running (scanning has not started)";
            return false;
        }
        engine::Status st;
        if (w[1] == "found") {
            glm::mat4 pose = engine::ar::facingPose();
            if (w.size() == 4) pose = *engine::ar::ScriptedTrackingBackend::poseFromText(w[3]);
            st = session->scripted().found(w[2], pose);
        } else {
            st = session->scripted().lost(w[2]);
        }
        if (!st) {
            why = st.error().text();
            return false;
        }
        eng.runFrame();  // found and lost reach the subscribers in the frame's AR phase
        return true;
    }
    why = "unknown step \"" + name + "\"";
    return false;
}

}  // namespace Com::Ostrel::App
