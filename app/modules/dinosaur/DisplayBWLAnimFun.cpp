/*
 * Ties three sound effects to moments of the model's animation clips. AddAnimEvent compares the
 * animator's clip names with a fixed table and adds timed events that carry a method name as text.
 * The Play methods are those named handlers, and each passes one effect name to the audio
 * controller when there is one.
 */
#include "app/modules/dinosaur/DisplayBWLAnimFun.h"

#include <initializer_list>
#include <string_view>

#include "logicframe/audio/AudioAnimatorController.h"

namespace Com::Ostrel::App {

namespace {

void effect(const char* name) {
    if (auto* audio = WebARLogicFrame::AudioAnimatorController::Instance.get()) audio->PlayEffectSound(name);
}

}  // namespace

void DisplayBWLAnimFun::PlayFootSound() { effect("Effect_BWL_Walk"); }
void DisplayBWLAnimFun::PlayEatSound() { effect("Effect_BWL_Eat"); }
void DisplayBWLAnimFun::PlayGrowlSound() { effect("Effect_BWL_Growl"); }

void DisplayBWLAnimFun::AddAnimEvent(engine::Animator& animator) {
    struct Events {
        std::string_view clip;
        const char* function;
        std::initializer_list<float> times;
    };
    // The handlers are given as text, so renaming a Play method means changing its row too.
    static const Events kEvents[] = {
        {kWalkClip, "PlayFootSound", {1.0f, 2.0f, 3.0f, 4.0f}},
        {kEatClip, "PlayEatSound", {0.75f, 2.08f, 3.95f}},
        {kGrowlClip, "PlayGrowlSound", {0.0f}},
    };
    for (const std::string& clip : animator.clipNames()) {
        for (const Events& e : kEvents) {
            if (clip != e.clip) continue;
            for (float time : e.times) animator.addEvent({clip, time, e.function, ""});
        }
    }
}

}  // namespace Com::Ostrel::App
