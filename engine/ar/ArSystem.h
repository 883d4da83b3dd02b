#pragma once
// The engine's AR service: it runs every live AR session in the frame's AR phase, keeps the
// camera inputs (what the back and the front camera show), the tracking backends every new
// session gets besides the scripted source, and the camera picture the screen shows under the
// UI. The engine makes one and hands it the frame hooks; main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ar/CameraFrameSource.h"
#include "engine/ar/TrackingBackend.h"
#include "engine/core/Action.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/Ref.h"
#include "engine/core/Result.h"

namespace engine {
class Texture;
}

namespace engine::ar {

class ArSession;
class ArTarget;
enum class TargetPathKind;

class ArSystem {
public:
    ArSystem(FrameHooks& hooks, std::filesystem::path packagedFolder);
    ~ArSystem();
    ArSystem(const ArSystem&) = delete;
    ArSystem& operator=(const ArSystem&) = delete;

    static ArSystem& current();
    static bool hasCurrent();
    static void setCurrent(ArSystem* system);

    // What the cameras show: an input CameraSources can open. With a facing, that camera's;
    // without, both. An empty input removes it. An error (nothing changed) for an input that
    // cannot be opened. An open camera device switches to a changed input in its next update.
    Status cameraInput(const std::string& input);
    Status cameraInput(const std::string& input, CameraFacing facing);
    // The input of a facing; the front camera without its own shows the back camera's.
    const std::string& cameraInput(CameraFacing facing) const;
    std::uint64_t cameraInputGeneration() const { return inputGeneration_; }

    // Tracking backends besides the scripted source: each session made afterwards gets one of
    // each, in the order they were added.
    using BackendMaker = std::function<std::unique_ptr<TrackingBackend>()>;
    void addBackend(std::string name, BackendMaker maker);
    std::vector<std::unique_ptr<TrackingBackend>> makeBackends() const;

    // The newest live session, or nullptr.
    ArSession* session() const;
    // Every live session, oldest first.
    std::vector<ArSession*> sessions() const;

    // The camera picture under the UI: the open camera's last frame, nullptr without one.
    const std::shared_ptr<Texture>& picture() const { return picture_; }
    // Raised with every new picture (the same texture refilled, or a new one) and with nullptr
    // when the picture goes.
    Action<const std::shared_ptr<Texture>&> pictureChanged;

    // The file of a target source: an absolute path as it is; a packaged-relative path inside
    // the packaged data folder (refused when it could leave it).
    Result<std::filesystem::path> resolveTargetPath(TargetPathKind kind, const std::string& path) const;
    const std::filesystem::path& packagedFolder() const { return packagedFolder_; }

    // ---- for the AR area's components ----
    void addSession(ArSession* session);
    void removeSession(ArSession* session);
    void addTarget(ArTarget* target);
    void removeTarget(ArTarget* target);
    void targetsChanged() { ++targetsGeneration_; }
    std::uint64_t targetsGeneration() const { return targetsGeneration_; }
    // Live targets, in the order they were added.
    std::vector<ArTarget*> targets() const;
    void showPicture(std::shared_ptr<Texture> picture);

    // The AR phase (run by the frame hook).
    void update();

private:
    FrameHooks& hooks_;
    std::uint64_t hook_ = 0;
    std::filesystem::path packagedFolder_;
    std::string backInput_, frontInput_;
    std::uint64_t inputGeneration_ = 1;
    struct Maker {
        std::string name;
        BackendMaker make;
    };
    std::vector<Maker> makers_;
    std::vector<Ref<ArSession>> sessions_;
    mutable std::vector<Ref<ArTarget>> targets_;
    mutable std::uint64_t targetsGeneration_ = 1;
    std::shared_ptr<Texture> picture_;
};

}  // namespace engine::ar
