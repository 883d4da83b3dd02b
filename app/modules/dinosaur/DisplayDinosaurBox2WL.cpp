/*
 * Supplies its own lines and small-figure poses to the sequences inherited from JL, which call
 * these overrides while they run.
 */
#include "app/modules/dinosaur/DisplayDinosaurBox2WL.h"

namespace Com::Ostrel::App {

const DinosaurLines& DisplayDinosaurBox2WL::lines() const {
    static const DinosaurLines wl{"Audio_WL_EatIntro",   "#Dinosaur_WL_EatIntro",   "Audio_WL_WalkIntro", "#Dinosaur_WL_WalkIntro",
                                  "Audio_WL_EnvirIntro", "#Dinosaur_WL_EnvirIntro", "Effect_WL_Walk",     2.7f};
    return wl;
}

void DisplayDinosaurBox2WL::onFirstFrame() {
    // The base call finds Tree and Plant; without it the inherited actions would have neither to
    // show.
    DisplayDinosaurBox2JL::onFirstFrame();
    WLsmallIdle = LandPart("WLsmallIdle");
    WLsmallWalk = LandPart("WLsmallWalk");
}

void DisplayDinosaurBox2WL::walkShown() {
    // Both go off before one comes on, so a single pose is visible and it is activated afresh even
    // if it was already showing.
    Show(WLsmallWalk, false);
    Show(WLsmallIdle, false);
    Show(WLsmallWalk, true);
}

void DisplayDinosaurBox2WL::environmentShown() {
    Show(WLsmallWalk, false);
    Show(WLsmallIdle, false);
    Show(WLsmallIdle, true);
}

}  // namespace Com::Ostrel::App
