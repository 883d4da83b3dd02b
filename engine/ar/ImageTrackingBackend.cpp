/*
 * Turns camera frames into found and lost image targets with poses, with the heavy work done on
 * workers and the bookkeeping on the main thread. submitFrame() fills one waiting slot,
 * startNext() hands it to a worker, outcomes queue in arrived_, and tracked() applies the queue
 * and reports. generation_ goes up when new targets are in place, tracking is switched off or
 * reset() is called, and an outcome stamped with an older number is dropped. A target's position
 * in states_ is its position in database_, so the two have to be replaced together.
 */
#include "engine/ar/ImageTrackingBackend.h"

#include <fmt/format.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

#include "engine/ar/ArSystem.h"
#include "engine/ar/FrameTracker.h"
#include "engine/ar/GrayImage.h"
#include "engine/ar/TargetDatabase.h"
#include "engine/ar/TargetPose.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Workers.h"

namespace engine::ar {

// The work in flight: at most one preparation of targets and one frame at a time.
class ImageTrackingBackend::Jobs {
public:
    std::shared_ptr<Work<TargetDatabase::Built>> preparing;
    // Set while a worker has a frame. startNext() starts no other until this is empty, so no two
    // frames are processed at once, even when the tracker is replaced meanwhile.
    std::shared_ptr<Work<Processed>> frame;
};

namespace {

// OpenCV's own threads and console warnings stay off: work leaves the main thread through the
// engine's workers only, and problems reach the log as this tracker's own lines.
void quietOpenCv() {
    // The static initialiser runs once per process, however many backends are constructed; the
    // settings are OpenCV's global ones.
    static const bool once = [] {
        cv::setNumThreads(0);
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
        return true;
    }();
    (void)once;
}

// Returns an empty string for a usable frame, otherwise the reason, worded to follow "camera frame
// N is not looked at:".
std::string whyUnusable(const CameraFrame& f) {
    if (f.width < ImageTrackingBackend::kMinFrameSide || f.height < ImageTrackingBackend::kMinFrameSide ||
        f.width > ImageTrackingBackend::kMaxFrameSide || f.height > ImageTrackingBackend::kMaxFrameSide) {
        return fmt::format("it is {} × {} pixels (a frame has {} to {} on each side)", f.width, f.height,
                           ImageTrackingBackend::kMinFrameSide, ImageTrackingBackend::kMaxFrameSide);
    }
    // Four bytes a pixel with no row padding: 640 × 480 must hold exactly 1,228,800 bytes. The
    // side check comes first, so zero or negative sizes never reach this multiplication.
    const std::size_t bytes = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 4;
    if (f.rgba.size() != bytes) {
        return fmt::format("it holds {} bytes, not the {} of {} × {} RGBA pixels", f.rgba.size(), bytes, f.width, f.height);
    }
    return {};
}

}  // namespace

std::string ImageTrackingBackend::describe(const Figures& f) {
    // The cast avoids integer division, and zero matches give ratio 0.00 instead of dividing by
    // zero.
    return fmt::format("matches {0}, inliers {1}, ratio {2:.2f}", f.matches, f.inliers,
                       f.matches > 0 ? static_cast<double>(f.inliers) / f.matches : 0.0);
}

ImageTrackingBackend::ImageTrackingBackend() : ImageTrackingBackend(Options{}) {}

ImageTrackingBackend::ImageTrackingBackend(Options options) : options_(std::move(options)), jobs_(std::make_unique<Jobs>()) {
    quietOpenCv();
}

// Defined here because Jobs is only declared in the header, and unique_ptr needs the complete type
// to delete it.
ImageTrackingBackend::~ImageTrackingBackend() = default;

// Starts a preparation and returns. Until its outcome arrives the old database and states stay, so
// tracked() still answers from them, while preparing_ keeps startNext() from starting frames.
void ImageTrackingBackend::setTargets(std::vector<TargetDefinition> targets) {
    const std::uint64_t generation = ++targetsGeneration_;
    preparing_ = true;
    std::vector<TargetDefinition> images;
    for (auto& t : targets) {
        if (t.kind == TargetKind::Image) {
            images.push_back(std::move(t));
        } else {
            Log::Info("Image tracker: {0} is an object target; only image targets are recognised", t.name);
        }
    }
    // Taken before the list is moved into the lambda, which leaves images unspecified.
    const std::size_t count = images.size();
    auto prepare = Workers::current().run("prepare " + std::to_string(count) + " image targets",
                                          [images = std::move(images), cache = options_.cacheFolder] {
                                              return TargetDatabase::build(images, cache);
                                          });
    jobs_->preparing = prepare;
    prepare->completed.add([this, generation](Work<TargetDatabase::Built>& done) {
        // Without this check a superseded preparation would clear preparing_ and install the wrong
        // targets. With two calls numbered 1 and 2, outcome 1 stops here and outcome 2 goes on.
        if (generation != targetsGeneration_) return;  // a later setTargets() is on its way
        preparing_ = false;
        jobs_->preparing.reset();
        if (done.failed()) {
            Log::Error("Image tracker: the image targets could not be prepared: {0}", done.failure());
            // A failed preparation ends in an empty database, not in the old one, so ready() still
            // turns true and targetsReady is still raised.
            database_ = TargetDatabase::fromEntries({});
        } else {
            auto& built = done.result();
            for (const auto& e : built.errors) Log::Error(e);
            for (const auto& w : built.warnings) Log::Warning(w);
            database_ = built.database;
            // An empty set (a session before its targets are known) says nothing: a script that
            // waits for the targets waits for the set that has them.
            if (!database_->targets().empty()) {
                Log::Info("Image tracker: {0} image targets ready ({1} from the feature cache, {2} extracted)",
                          database_->targets().size(), built.fromCache, built.extracted);
            }
        }
        frameTracker_ = std::make_shared<FrameTracker>(database_);
        ++generation_;  // a frame in flight was looked at with the old targets
        arrived_.clear();
        seenIn_.reset();
        // One state per database entry. tracked(), corners() and apply() index one with positions
        // from the other, so this has to happen before targetsReady lets listeners call in.
        states_.assign(database_->targets().size(), TargetState{});
        for (auto& s : states_) s.filter = CornerFilter(options_.smoothing);
        targetsReady.invoke();
        // Starts a frame that was submitted during the preparation. If an old frame is still with
        // a worker, its completion makes this call instead.
        startNext();
    });
}

// Only the image switch matters here, and repeating its present value does nothing. Switching on
// needs no work: the next tracked() can pick up lastFrame_ through lookAgainIfStill().
void ImageTrackingBackend::enable(TargetKind kind, bool on) {
    if (kind != TargetKind::Image || on == imageOn_) return;
    imageOn_ = on;
    if (!on) {
        waiting_.reset();
        seenIn_.reset();
        ++generation_;  // what is in flight no longer counts
        // A new tracker carries nothing over from the frames before the switch. A worker still
        // using the old one holds its own shared_ptr to it.
        if (frameTracker_) frameTracker_ = std::make_shared<FrameTracker>(database_);
        forgetStates();
    }
}

void ImageTrackingBackend::submitFrame(std::shared_ptr<const CameraFrame> frame) {
    if (!frame) return;
    ++counters_.submitted;
    if (std::string why = whyUnusable(*frame); !why.empty()) {
        ++counters_.refused;
        // A source that sends the same bad size in every frame gets one line, while a different
        // reason is logged again. A refused frame leaves waiting_ and lastFrame_ as they were.
        if (why != lastRefusal_) Log::Error("Image tracker: camera frame {0} is not looked at: {1}", frame->index, why);
        lastRefusal_ = std::move(why);
        return;
    }
    lastRefusal_.clear();
    // Kept while image tracking is off too: switched on, the tracker looks at the picture that stands.
    lastFrame_ = frame;
    if (!imageOn_) return;
    if (waiting_) ++counters_.replaced;
    // A fresh frame counts as a look, so the still-picture repeat waits a full kStillInterval
    // after it.
    lastLook_ = Time::time();
    // The time is read through lastFrame_ because frame is being moved from in the same
    // expression.
    waiting_ = Pending{std::move(frame), lastFrame_->time};
    startNext();
}

// Called from tracked(), so it adds at most one look per call. A new look needs an idle pipeline:
// nothing waiting, no frame with a worker and no preparation running.
void ImageTrackingBackend::lookAgainIfStill() {
    if (!options_.lookAgainAtStillPictures || !lastFrame_ || !imageOn_ || waiting_ || jobs_->frame || preparing_) return;
    const double now = Time::time();
    // With calls 0.02 s apart, the first after a look returns here and the second, at 0.04 s,
    // looks again.
    if (now - lastLook_ < kStillInterval) return;
    // Only while the camera's picture stands (a closed camera shows none).
    if (ArSystem::hasCurrent() && !ArSystem::current().picture()) return;
    lastLook_ = now;
    ++counters_.lookedAgain;
    // Stamped with the present time, not the frame's own, so repeated looks at one picture do not
    // all reach the corner filter with the same time.
    waiting_ = Pending{lastFrame_, now};
    startNext();
}

// Moves the waiting frame to a worker if nothing stands in the way. Returning early loses nothing:
// the frame stays in its slot, and the end of the running frame or of the preparation calls this
// again.
void ImageTrackingBackend::startNext() {
    if (jobs_->frame || !waiting_ || !frameTracker_ || preparing_) return;
    std::shared_ptr<const CameraFrame> frame = std::move(waiting_->frame);
    const double time = waiting_->time;
    waiting_.reset();
    std::shared_ptr<FrameTracker> tracker = frameTracker_;
    // Copied at the start, so a change of generation_ while the worker runs shows up as a mismatch
    // when the outcome arrives. The worker's lambda uses these copies and never touches the
    // backend itself.
    const std::uint64_t generation = generation_;
    auto work = Workers::current().run("look for image targets in camera frame " + std::to_string(frame->index),
                                       [frame, time, tracker, generation] {
                                           Processed p;
                                           p.frame = frame;
                                           p.generation = generation;
                                           p.time = time;
                                           // The frame's own intrinsics are used only when they
                                           // were made for this width and have a positive focal
                                           // length; otherwise they are derived from the frame
                                           // size.
                                           p.intrinsics = frame->intrinsics.width == frame->width && frame->intrinsics.fx > 0
                                                              ? frame->intrinsics
                                                              : CameraIntrinsics::fromFrame(frame->width, frame->height);
                                           const FrameTracker::Outcome o = tracker->process(GrayImage::of(*frame));
                                           for (const auto& d : o.dropped) {
                                               p.dropped.push_back({d.target, Figures{d.figures.matches, d.figures.inliers}});
                                           }
                                           for (const auto& s : o.sightings) {
                                               Seen seen{s.target, {}, Figures{s.figures.matches, s.figures.inliers}};
                                               for (std::size_t i = 0; i < 4; ++i) seen.corners[i] = {s.corners[i].x, s.corners[i].y};
                                               p.seen.push_back(seen);
                                           }
                                           p.detectionRan = o.detectionRan;
                                           p.note = o.note;
                                           return p;
                                       });
    jobs_->frame = work;
    work->completed.add([this, frame, time, generation](Work<Processed>& done) {
        // Cleared first, since startNext() below returns at once while this is set.
        jobs_->frame.reset();
        if (done.failed()) {
            // The frame counts as looked at, with nothing seen in it.
            Log::Error("Image tracker: a camera frame could not be looked at: {0}", done.failure());
            if (generation == generation_) {
                // An empty outcome still goes through apply(), so a failed frame adds one to the
                // missed count of each target, like a picture without them.
                Processed nothing;
                nothing.frame = frame;
                nothing.generation = generation;
                nothing.time = time;
                arrived_.push_back(std::move(nothing));
            }
        } else if (done.result().generation == generation_) {
            arrived_.push_back(std::move(done.result()));
        }
        // Runs after failed and stale outcomes too; otherwise a frame that came in meanwhile would
        // stay waiting.
        startNext();
    });
}

// Brings every target's state up to date with one outcome. Each target is either seen or missed in
// it, and the two counters reset each other, so only unbroken runs count.
void ImageTrackingBackend::apply(const Processed& p) {
    ++counters_.processed;
    seenIn_ = p.frame;
    if (p.detectionRan) ++counters_.detections;
    if (!p.note.empty()) Log::Warning("Image tracker: {0}", p.note);
    // Sightings indexed by target, null for those not seen. They point into p, which outlives this
    // call.
    std::vector<const Seen*> seen(states_.size(), nullptr);
    for (const auto& s : p.seen) {
        if (s.target >= 0 && static_cast<std::size_t>(s.target) < seen.size()) seen[static_cast<std::size_t>(s.target)] = &s;
    }
    // Done before the loop so that a "lost" line shows the figures of the try that failed, not
    // those of the last good sighting.
    for (const auto& [target, figures] : p.dropped) {
        if (target >= 0 && static_cast<std::size_t>(target) < states_.size()) states_[static_cast<std::size_t>(target)].lastTry = figures;
    }
    for (std::size_t t = 0; t < states_.size(); ++t) {
        TargetState& st = states_[t];
        if (!seen[t]) {
            st.seenInRow = 0;
            // A found target missed in four frames stays found with its last pose; the fifth miss
            // in a row loses it. A sighting in between starts the count at zero again.
            if (st.found && ++st.missedInRow >= kLostAfter) {
                st.found = false;
                st.missedInRow = 0;
                st.filter.reset();
                Log::Info("Image tracker: {0} lost ({1})", database_->targets()[t].name, describe(st.lastTry));
            } else if (!st.found) {
                // A target not yet found starts its smoothing afresh after a gap, so old corners
                // do not pull on the next sighting.
                st.filter.reset();
            }
            continue;
        }
        st.missedInRow = 0;
        ++st.seenInRow;
        st.lastTry = seen[t]->figures;
        const auto corners = st.filter.filter(seen[t]->corners, p.time);
        const auto& entry = database_->targets()[t];
        auto pose = TargetPose::fromCorners(corners, static_cast<float>(entry.features->imageWidth),
                                            static_cast<float>(entry.features->imageHeight), p.intrinsics, entry.scale);
        // Pose and corners change together or not at all; if no pose can be solved, the previous
        // pair stays.
        if (pose) {
            st.pose = *pose;
            st.corners = corners;
        }
        // A target seen three times in a row but without a pose in the third frame is found at the
        // next sighting in a row that gives one.
        if (!st.found && st.seenInRow >= kFoundAfter && pose) {
            st.found = true;
            Log::Info("Image tracker: {0} found ({1})", entry.name, describe(st.lastTry));
        }
    }
}

std::vector<TrackedTarget> ImageTrackingBackend::tracked() {
    // Outcomes are applied oldest first, since the in-a-row counts and the filter depend on frame
    // order.
    while (!arrived_.empty()) {
        Processed p = std::move(arrived_.front());
        arrived_.pop_front();
        if (imageOn_ && p.generation == generation_) apply(p);
    }
    lookAgainIfStill();
    std::vector<TrackedTarget> out;
    if (!imageOn_ || !database_) return out;
    for (std::size_t t = 0; t < states_.size(); ++t) {
        if (states_[t].found) out.push_back(TrackedTarget{database_->targets()[t].name, states_[t].pose});
    }
    return out;
}

void ImageTrackingBackend::install(ArSystem& system, std::filesystem::path cacheFolder) {
    // The factory runs later, so it holds its own copy of the folder. Other options keep their
    // defaults.
    system.addBackend("image tracker", [cacheFolder] {
        Options o;
        o.cacheFolder = cacheFolder;
        return std::make_unique<ImageTrackingBackend>(o);
    });
}

std::shared_ptr<const CameraFrame> ImageTrackingBackend::seenIn() const {
    // Null during a preparation as well, although tracked() may still report the old targets then.
    if (!imageOn_ || preparing_ || !frameTracker_) return nullptr;
    return seenIn_;
}

// Forgets what was seen but keeps the targets, the switch and a waiting frame, which will be
// processed under the new generation.
void ImageTrackingBackend::reset() {
    ++generation_;
    arrived_.clear();
    seenIn_.reset();
    if (frameTracker_) frameTracker_ = std::make_shared<FrameTracker>(database_);
    forgetStates();
}

void ImageTrackingBackend::forgetStates() {
    arrived_.clear();
    for (auto& s : states_) {
        // A default TargetState has default smoothing, so the configured filter has to be put back
        // each time.
        s = TargetState{};
        s.filter = CornerFilter(options_.smoothing);
    }
}

std::vector<std::string> ImageTrackingBackend::targetNames() const {
    std::vector<std::string> names;
    if (database_) {
        for (const auto& e : database_->targets()) names.push_back(e.name);
    }
    return names;
}

std::optional<std::array<glm::vec2, 4>> ImageTrackingBackend::corners(const std::string& name) const {
    if (!database_) return std::nullopt;
    const int t = database_->find(name);
    // Also filled in for a found target that the latest frames missed: these are then its last
    // solved corners.
    if (t < 0 || !states_[static_cast<std::size_t>(t)].found) return std::nullopt;
    return states_[static_cast<std::size_t>(t)].corners;
}

}  // namespace engine::ar
