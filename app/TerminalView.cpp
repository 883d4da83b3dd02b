/*
 * Prints app events to a stream as single lines, each as it happens. The constructor subscribes to
 * static events of the windows, the UI manager and the audio code, and the destructor removes
 * those subscriptions by their tokens. Bars are thinned by remembering the last step printed, one
 * for the load window and one per menu entry, so a line appears only when the step changes.
 */
#include "app/TerminalView.h"

#include <algorithm>
#include <cmath>

#include "app/windows/UIEnterLoad.h"
#include "app/windows/UIMainMenuContent.h"
#include "clientframe/ui/UIManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Time.h"
#include "logicframe/audio/AudioAnimatorController.h"

namespace Com::Ostrel::App {

namespace {
// Both the width of a bar in characters and the number of steps that cause a new line, so a
// printed line differs from the last by at least one mark.
constexpr int kSteps = 20;

// Where the sound output stands: seconds from the start of the run's sound.
std::string soundTime() {
    const engine::AudioSystem* audio = engine::AudioSystem::current();
    char t[32];
    // Without an audio system the unscaled app time stands in for the output position.
    std::snprintf(t, sizeof t, "%.3f s", audio ? audio->outputTime() : engine::Time::unscaledTime());
    return t;
}

std::string seconds(float s) {
    char t[32];
    std::snprintf(t, sizeof t, "%.2f s", static_cast<double>(s));
    return t;
}

// Names and captions may hold line breaks; replacing them keeps one event to one terminal line.
std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}
}  // namespace

TerminalView::TerminalView(std::FILE* out) : out_(out) {
    window_ = OstrelClientFrame::UIManager::WindowShown.add([this](const std::string& name) {
        print("ostrel-ar: window \"" + name + "\" shows");
    });
    bar_ = UIEnterLoad::BarChanged.add([this](float fill) {
        // A fill of 0.375 gives floor(7.5) = step 7, and nothing more is printed until the fill
        // reaches 0.4 or drops below 0.35. The test is for a different step, not a higher one, so
        // a bar that goes back is printed too.
        const int step = static_cast<int>(std::floor(std::clamp(fill, 0.0f, 1.0f) * kSteps));
        if (step == lastStep_) return;
        lastStep_ = step;
        print("ostrel-ar: loading " + bar(fill));
    });
    entryBar_ = UIMainMenuContent::BarChanged.add([this](const std::string& menu, float fill) {
        if (fill < 0) {  // the bar hides: the next one starts afresh
            entrySteps_.erase(menu);
            return;
        }
        const int step = static_cast<int>(std::floor(std::clamp(fill, 0.0f, 1.0f) * kSteps));
        auto it = entrySteps_.find(menu);
        // A menu without an entry prints at once, even at fill 0, because no step is stored for it
        // yet.
        if (it != entrySteps_.end() && it->second == step) return;
        entrySteps_[menu] = step;
        print("ostrel-ar: menu \"" + menu + "\" " + bar(fill));
    });
    failure_ = UIEnterLoad::FailureShown.add([this](std::string message) {
        // Steps run from 0 to 20, so -1 matches none of them and the next fill is printed even if
        // it equals the last one before the failure.
        lastStep_ = -1;
        std::replace(message.begin(), message.end(), '\n', ' ');  // one terminal line
        print("ostrel-ar: start-up stopped: " + message + " (the window offers \"重试\")");
    });
    notice_ = UIEnterLoad::NoticeShown.add([this](const std::string& message) { print("ostrel-ar: notice: " + oneLine(message)); });
    sound_ = engine::AudioSource::Started.add([this](engine::AudioSource& source) {
        const auto& clip = source.clip();
        print("ostrel-ar: sound \"" + oneLine(clip->name()) + "\" on " + oneLine(source.name()) + " (" + seconds(clip->length()) +
              " long) at " + soundTime());
    });
    caption_ = WebARLogicFrame::AudioAnimatorController::CaptionShown.add([this](const std::string& text, float duration) {
        print("ostrel-ar: caption \"" + oneLine(text) + "\" for " + seconds(duration) + " at " + soundTime());
    });
}

TerminalView::~TerminalView() {
    // The handlers hold a plain pointer to this object, so each one added in the constructor has
    // to be removed here, or a later event would call into a destroyed view.
    OstrelClientFrame::UIManager::WindowShown.remove(window_);
    UIEnterLoad::BarChanged.remove(bar_);
    UIEnterLoad::FailureShown.remove(failure_);
    UIEnterLoad::NoticeShown.remove(notice_);
    UIMainMenuContent::BarChanged.remove(entryBar_);
    engine::AudioSource::Started.remove(sound_);
    WebARLogicFrame::AudioAnimatorController::CaptionShown.remove(caption_);
}

std::string TerminalView::bar(float fill) {
    fill = std::clamp(fill, 0.0f, 1.0f);
    const int filled = static_cast<int>(std::floor(fill * kSteps));
    // Marks and percentage are rounded down separately: 0.375 shows 7 marks and 37%. Rounding down
    // keeps the full bar and 100% for a fill of 1.
    const int percent = static_cast<int>(std::floor(fill * 100.0f));
    char number[8];
    std::snprintf(number, sizeof number, "%3d%%", percent);
    return "[" + std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(kSteps - filled), '-') +
           "] " + number;
}

void TerminalView::print(const std::string& line) {
    std::fprintf(out_, "%s\n", line.c_str());
    // Output to a pipe or file is normally buffered in blocks; flushing lets a reader see each
    // event as it happens.
    std::fflush(out_);
}

}  // namespace Com::Ostrel::App
