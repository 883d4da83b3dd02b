/*
 * Turns the children of this node into an endless row: tweens shift the banners by one slot, and
 * the sibling order is rotated so that child indices fit the slots again. Init prepares slot
 * positions and dots on the first frame; after that onFrame turns pointer input and idle time into
 * advance, goBack or a spring back. A press on the viewport opens a drag through isEnterScroll.
 * CanScroll is the lock: it is cleared when a move starts and set when its tween completes, and
 * drags are ignored in between.
 */
#include "app/windows/BannerScroll.h"

#include "clientframe/ui/GeneralUIBtn.h"
#include "engine/core/Log.h"
#include "engine/core/Numbers.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/runtime/Tween.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GeneralUIBtn;

void BannerScroll::onCreate() {
    AllContent = this;
    Viewport = parent();
    // The banner row hangs in its viewport, the dots beside it.
    if (Viewport) AllCirclePoint = Viewport->require("AllCirclePoint");
    else engine::Log::Error("BannerScroll on \"{0}\" has no parent node to scroll in", name());
    if (AllCirclePoint) {
        toggleGroup = AllCirclePoint->sceneObject().getComponent<engine::ToggleGroup>();
        if (!toggleGroup) toggleGroup = AllCirclePoint->sceneObject().addComponent<engine::ToggleGroup>();
    }
    if (Viewport) {
        engine::Ref<BannerScroll> self(this);
        auto* button = Viewport->UIbtn();
        // A press handler already bound to the viewport's button is kept and runs first.
        auto previous = button->bindonPointerDown;
        button->bindonPointerDown = [self, previous](GeneralUIBtn* b) {
            if (previous) previous(b);
            if (self) self->EnterRange();
        };
    }
}

void BannerScroll::onFirstFrame() { Init(); }

void BannerScroll::Init() {
    CanScroll = true;
    const int n = count();
    movePosX.clear();
    for (int k = 0; k < n; ++k) movePosX.push_back(kFirstSlot + kSlotStep * static_cast<float>(k));
    CircleToggle.clear();
    if (AllCirclePoint) {
        for (int i = 0, m = AllCirclePoint->sceneObject().childCount(); i < m; ++i) {
            // Children without a Toggle are skipped, so a dot's index counts toggles, not
            // children. showDot only switches the new dot on and leaves the old one to the shared
            // group.
            if (auto* t = AllCirclePoint->sceneObject().childAt(i)->getComponent<engine::Toggle>()) {
                t->group(toggleGroup);
                CircleToggle.emplace_back(t);
            }
        }
    }
    AllInitPos.assign(static_cast<std::size_t>(n), glm::vec2(0.0f));
    for (int i = 0; i < n; ++i) banner(i)->localScale(glm::vec3(0.8f));
    if (n > 1) banner(1)->localScale(glm::vec3(1.0f));
    showDot();
}

int BannerScroll::count() const { return sceneObject().childCount(); }

engine::RectTransform* BannerScroll::banner(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return &sceneObject().childAt(index)->ensureRectTransform();
}

// Past the end of movePosX, as when banners were added after Init, the same formula gives the
// position: slot 2 is −366.5 + 1830 = 1463.5 either way.
float BannerScroll::slot(int k) const {
    if (k >= 0 && k < static_cast<int>(movePosX.size())) return movePosX[static_cast<std::size_t>(k)];
    return kFirstSlot + kSlotStep * static_cast<float>(k);
}

// Screen pixels per local unit, used as a divisor; a scale of zero or less counts as 1.
float BannerScroll::pixelsPerUnit() const {
    const float s = transform().lossyScale().x;
    return s > 0 ? s : 1.0f;
}

// With five dots, "3" gives 2, while "0", "6" and "abc" give -1.
int BannerScroll::dotFor(const std::string& bannerName) const {
    const auto number = engine::parseNumber<int>(bannerName);
    if (!number || *number < 1 || static_cast<std::size_t>(*number) > CircleToggle.size()) return -1;
    return *number - 1;
}

void BannerScroll::showDot() {
    if (count() == 0) return;
    const int dot = dotFor(sceneObject().childAt(0)->name());
    if (dot < 0) return;
    if (engine::Toggle* t = CircleToggle[static_cast<std::size_t>(dot)].get()) t->isOn(true);
}

void BannerScroll::onFrame() {
    // Without an input the idle timer stands still too, as it is counted further down.
    if (!engine::Input::hasCurrent()) return;
    const engine::Input& in = engine::Input::current();
    const int n = count();
    if (isEnterScroll && CanScroll) {
        const float x = in.pointerPosition().x;
        if (in.pointerPressed()) {
            timer = 0;
            StartPosX = PreviousPosX = SecondPosX = x;
            AllInitPos.assign(static_cast<std::size_t>(n), glm::vec2(0.0f));
            for (int i = 0; i < n; ++i) AllInitPos[static_cast<std::size_t>(i)] = banner(i)->anchoredPosition;
        } else if (in.pointerHeld()) {
            timer = 0;
            // Pointer positions are in pixels, banner positions in local units: at a scale of 0.5,
            // a 50 pixel drag moves the row by 100.
            const float move = (x - SecondPosX) / pixelsPerUnit();
            SecondPosX = x;
            for (int i = 0; i < n; ++i) banner(i)->anchoredPosition.x += move;
        }
        if (in.pointerReleased()) {
            isEnterScroll = false;
            CanScroll = false;
            EndPosX = x;
            // The swipe length stays in pixels and is compared undivided; exactly 100 still
            // springs back.
            offset = EndPosX - PreviousPosX;
            if (offset < 0 && -offset > kSwipe) {
                advance(0.3f, false);
            } else if (offset > 0 && offset > kSwipe) {
                goBack(0.3f);
            } else {
                engine::Ref<BannerScroll> self(this);
                bool any = false;
                // AllInitPos has the row's size at the press, so the second bound covers banners
                // added during the drag.
                for (int i = 0; i < n && i < static_cast<int>(AllInitPos.size()); ++i) {
                    engine::RectTransform* r = banner(i);
                    engine::Tweens::anchorPos(*r, {AllInitPos[static_cast<std::size_t>(i)].x, r->anchoredPosition.y}, 0.5f)
                        .onComplete([self] {
                            if (self) self->CanScroll = true;
                        });
                    any = true;
                }
                // With no banner there is no tween to release the lock, so it is released here.
                if (!any) CanScroll = true;
                engine::Log::Info("弹回");
            }
        }
    }
    if (isLoopScroll) {
        timer += engine::Time::deltaTime();
        if (timer >= kIdleAdvance) {
            CanScroll = false;
            // Stops the idle count during the turn; advance switches it on again because fromLoop
            // is true.
            isLoopScroll = false;
            timer = 0;
            advance(0.5f, true);
        }
    }
}

// Moves each banner one slot down: child 0 goes from slot 1 to slot 0, child 1 from slot 2 to slot
// 1. Only at the end does child 0 become the last child, which restores the resting layout.
void BannerScroll::advance(float duration, bool fromLoop) {
    const int n = count();
    engine::Ref<BannerScroll> self(this);
    auto finish = [self, fromLoop] {
        BannerScroll* b = self.get();
        if (!b) return;
        const int m = b->count();
        if (m > 0) b->sceneObject().childAt(0)->transform().setSiblingIndex(m - 1);
        b->showDot();
        b->CanScroll = true;
        if (fromLoop) b->isLoopScroll = true;
    };
    // The caller has already cleared CanScroll, so this early return must set the flags that
    // finish would have set.
    if (n < 2) {
        // Nothing to turn.
        CanScroll = true;
        if (fromLoop) isLoopScroll = true;
        return;
    }
    for (int i = 0; i < n - 1; ++i) {
        engine::RectTransform* r = banner(i);
        engine::Tweens::anchorPos(*r, {slot(i), r->anchoredPosition.y}, duration);
    }
    engine::RectTransform* last = banner(n - 1);
    // The last child rests at slot 0, which child 0 is about to take, so it jumps to the far end
    // without a tween: with five banners from −366.5 to 3293.5.
    last->anchoredPosition = {slot(n - 1), 0.37f};
    // finish hangs on this tween because child 1 exists whenever n is at least 2; it lasts as long
    // as the position tweens.
    engine::Tweens::scale(*banner(1), glm::vec3(0.8f), duration).onComplete(finish);
    if (n > 2) engine::Tweens::scale(*banner(2), glm::vec3(1.0f), duration);
}

void BannerScroll::goBack(float duration) {
    const int n = count();
    engine::Ref<BannerScroll> self(this);
    if (n < 2) {
        CanScroll = true;
        return;
    }
    // Unlike in advance, the order changes before the tweens: the old last child, at slot 0,
    // becomes child 0 and moves to slot 1. The indices below are the new ones, so child 2 is the
    // banner highlighted until now.
    sceneObject().childAt(n - 1)->transform().setSiblingIndex(0);
    for (int i = 0; i < n - 1; ++i) {
        engine::RectTransform* r = banner(i);
        engine::Tweens::anchorPos(*r, {slot(i + 1), r->anchoredPosition.y}, duration);
    }
    auto finish = [self] {
        BannerScroll* b = self.get();
        if (!b) return;
        const int m = b->count();
        if (m > 0) {
            // The new last child was not tweened; it moves to slot 0 once the others have arrived.
            engine::RectTransform* r = b->banner(m - 1);
            r->anchoredPosition = {b->slot(0), 0.37f};
        }
        b->showDot();
        b->CanScroll = true;
    };
    if (n > 2) engine::Tweens::scale(*banner(2), glm::vec3(0.8f), duration);
    engine::Tweens::scale(*banner(1), glm::vec3(1.0f), duration).onComplete(finish);
}

engine::FrameTask<> BannerScroll::DelayTime(float time, std::function<void()> action) {
    co_await engine::WaitSeconds{time};
    if (action) action();
}

void BannerScroll::onDisable() { stopAllTasks(); }

}  // namespace Com::Ostrel::App
