/*
 * Runs the live AR sessions from a hook in the AR phase and keeps what they share: targets, camera
 * inputs, backend makers and the camera picture. Sessions and targets are held as Refs that can
 * become empty, so the code here skips or sweeps out dead entries. Changes to inputs and targets
 * move a counter; a reader stores the value it last saw and compares, as CameraDevice::update
 * does. Constructing a system does not make it current: current() throws until setCurrent is
 * called.
 */
#include "engine/ar/ArSystem.h"

#include <stdexcept>

#include "engine/ar/ArSession.h"
#include "engine/ar/ArTarget.h"
#include "engine/core/Log.h"
#include "engine/core/SafePath.h"
#include "engine/core/Time.h"

namespace engine::ar {

namespace {
ArSystem* currentSystem = nullptr;
}

ArSystem::ArSystem(FrameHooks& hooks, std::filesystem::path packagedFolder)
    : hooks_(hooks), packagedFolder_(std::move(packagedFolder)) {
    // The callback captures this, so the destructor has to remove the hook, and the FrameHooks
    // object must outlive the system.
    hook_ = hooks_.addPhaseHook(FramePhase::AR, [this] { update(); });
}

ArSystem::~ArSystem() {
    hooks_.removePhaseHook(hook_);
    // Another system may have been made current already; destroying this one must not unset it.
    if (currentSystem == this) currentSystem = nullptr;
}

ArSystem& ArSystem::current() {
    if (!currentSystem) throw std::logic_error("no AR system is running");
    return *currentSystem;
}
bool ArSystem::hasCurrent() { return currentSystem != nullptr; }
void ArSystem::setCurrent(ArSystem* system) { currentSystem = system; }

Status ArSystem::cameraInput(const std::string& input) {
    // The probe source is thrown away: it only makes sure that an input that cannot be opened
    // leaves the inputs and the counter as they were. Empty skips it, because CameraSources::open
    // refuses an empty input while here it means no camera input.
    if (!input.empty()) {
        auto probe = CameraSources::open(input);
        if (!probe) return probe.error();
    }
    backInput_ = input;
    frontInput_ = input;
    // Moves even when the same input is set again, so an open camera device reopens it and a
    // folder starts over at its first image.
    ++inputGeneration_;
    return {};
}

Status ArSystem::cameraInput(const std::string& input, CameraFacing facing) {
    if (!input.empty()) {
        auto probe = CameraSources::open(input);
        if (!probe) return probe.error();
    }
    (facing == CameraFacing::Back ? backInput_ : frontInput_) = input;
    // Both facings share this counter: a new front input makes an open back camera reopen its
    // source too.
    ++inputGeneration_;
    return {};
}

const std::string& ArSystem::cameraInput(CameraFacing facing) const {
    if (facing == CameraFacing::Front && !frontInput_.empty()) return frontInput_;
    return backInput_;
}

void ArSystem::addBackend(std::string name, BackendMaker maker) { makers_.push_back({std::move(name), std::move(maker)}); }

std::vector<std::unique_ptr<TrackingBackend>> ArSystem::makeBackends() const {
    std::vector<std::unique_ptr<TrackingBackend>> out;
    for (const auto& m : makers_) {
        try {
            // A maker that returns null is left out without a log line; one that throws a
            // std::exception is logged, and the remaining backends are still made.
            if (auto b = m.make()) out.push_back(std::move(b));
        } catch (const std::exception& e) {
            Log::Error("The tracking backend \"{0}\" cannot start: {1}", m.name, e.what());
        }
    }
    return out;
}

ArSession* ArSystem::session() const {
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
        if (ArSession* s = it->get()) return s;
    }
    return nullptr;
}

std::vector<ArSession*> ArSystem::sessions() const {
    std::vector<ArSession*> out;
    for (const auto& s : sessions_) {
        if (s) out.push_back(s.get());
    }
    return out;
}

void ArSystem::addSession(ArSession* session) {
    std::erase_if(sessions_, [](const Ref<ArSession>& s) { return !s; });
    sessions_.emplace_back(session);
}

void ArSystem::removeSession(ArSession* session) {
    std::erase_if(sessions_, [session](const Ref<ArSession>& s) { return !s || s.get() == session; });
}

void ArSystem::addTarget(ArTarget* target) {
    // A target already listed keeps its place and leaves the counter alone, so ArTarget::changed
    // can call this on every edit.
    for (const auto& t : targets_) {
        if (t.get() == target) return;
    }
    std::erase_if(targets_, [](const Ref<ArTarget>& t) { return !t; });
    targets_.emplace_back(target);
    ++targetsGeneration_;
}

void ArSystem::removeTarget(ArTarget* target) {
    std::erase_if(targets_, [target](const Ref<ArTarget>& t) { return !t || t.get() == target; });
    ++targetsGeneration_;
}

std::vector<ArTarget*> ArSystem::targets() const {
    std::vector<ArTarget*> out;
    // Although const, this call may drop dead entries and move the counter, once however many are
    // dead: with one dead among three, two pointers come back and generation 5 becomes 6.
    bool dead = false;
    for (const auto& t : targets_) {
        if (ArTarget* p = t.get()) out.push_back(p);
        else dead = true;
    }
    if (dead) {
        // A target destroyed before it was ever active leaves without onDestroy.
        std::erase_if(targets_, [](const Ref<ArTarget>& t) { return !t; });
        ++targetsGeneration_;
    }
    return out;
}

void ArSystem::showPicture(std::shared_ptr<Texture> picture) {
    // Listeners hear only once that the picture has gone. The same texture shown again still
    // passes, as its pixels may have been refilled.
    if (!picture && !picture_) return;
    picture_ = std::move(picture);
    pictureChanged(picture_);
}

Result<std::filesystem::path> ArSystem::resolveTargetPath(TargetPathKind kind, const std::string& path) const {
    if (kind == TargetPathKind::Absolute) {
        std::filesystem::path p(path);
        if (path.empty() || !p.is_absolute()) return Error(path, "an absolute target path is not absolute");
        // Works on the text alone: /a/b/../c becomes /a/c, with no look at the disk for links or
        // existence.
        return p.lexically_normal();
    }
    if (packagedFolder_.empty()) return Error(path, "the app has no packaged data folder");
    auto inside = SafePath::inside(packagedFolder_, path);
    if (!inside) return Error(path, SafePath::whyUnsafe(path));
    return *inside;
}

void ArSystem::update() {
    const double time = Time::time();
    // sessions() returns a new vector, so sessions added or removed during an update do not
    // disturb the loop; an added one gets its first update in the next phase.
    for (ArSession* s : sessions()) {
        if (s->isActiveAndEnabled()) s->update(time);
    }
}

}  // namespace engine::ar
