#include "engine/ar/TargetTools.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

#include "engine/ar/FrameTracker.h"
#include "engine/ar/GrayImage.h"
#include "engine/ar/ImageDetector.h"
#include "engine/ar/TargetDatabase.h"

namespace engine::ar {

namespace {

void quietOpenCv() {
    cv::setNumThreads(0);
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
}

// The share of the picture's 8 × 8 cells holding a feature.
double coverage(const TargetFeatures& f) {
    constexpr int kCells = 8;
    bool cells[kCells][kCells] = {};
    for (const auto& k : f.keypoints) {
        const int cx = std::clamp(static_cast<int>(k.pt.x * kCells / f.width), 0, kCells - 1);
        const int cy = std::clamp(static_cast<int>(k.pt.y * kCells / f.height), 0, kCells - 1);
        cells[cy][cx] = true;
    }
    int n = 0;
    for (const auto& row : cells) n += static_cast<int>(std::count(std::begin(row), std::end(row), true));
    return n / static_cast<double>(kCells * kCells);
}

// The share of features that no feature elsewhere in the picture resembles closely: a feature
// whose nearest descriptor belongs to a point more than a few pixels away (the same corner at
// another scale does not count) and lies within kNear bits is repeated.
double distinctness(const TargetFeatures& f) {
    constexpr int kNear = 40;
    if (f.descriptors.rows < 2) return 0;
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(f.descriptors, f.descriptors, knn, 8);
    int distinct = 0;
    for (std::size_t q = 0; q < knn.size(); ++q) {
        bool repeated = false;
        for (const auto& m : knn[q]) {
            if (m.trainIdx == static_cast<int>(q)) continue;
            const cv::Point2f a = f.keypoints[q].pt, b = f.keypoints[static_cast<std::size_t>(m.trainIdx)].pt;
            const double apart = cv::norm(a - b);
            const double sameSpot = 0.5 * std::max(f.keypoints[q].size, f.keypoints[static_cast<std::size_t>(m.trainIdx)].size);
            if (apart <= sameSpot) continue;
            repeated = m.distance < kNear;
            break;
        }
        distinct += !repeated;
    }
    return distinct / static_cast<double>(knn.size());
}

// The share of a few views of the picture, as a camera sees a card at arm's length (about a
// third to a half of the frame's height, turned, tilted up to 50°, a little soft and noisy),
// in which the detector finds it where it lies. Fine detail that such a view averages away
// (noise, hatching) is only seen here.
double seenShare(const cv::Mat& gray, const std::shared_ptr<const TargetFeatures>& features) {
    struct Pose {
        double height, tiltDeg, spinDeg;
    };
    constexpr Pose kPoses[] = {{220, 0, 15}, {260, 35, -40}, {300, 50, 110}, {240, 45, -150}, {200, 20, 70}, {280, 30, 180}};
    const cv::Size frameSize(640, 480);
    const auto db = TargetDatabase::fromEntries({{"picture", {}, 1.0f, features}});
    ImageDetector detector;
    cv::RNG rng(20240611);
    int found = 0;
    for (const auto& pose : kPoses) {
        // A pinhole of 560 px looking at the card, tilted about its horizontal axis.
        const double aspect = static_cast<double>(gray.cols) / gray.rows, f = 560, dist = f / pose.height;
        const double t = pose.tiltDeg * CV_PI / 180, s = pose.spinDeg * CV_PI / 180;
        std::array<cv::Point2f, 4> corners;
        const cv::Point2d unit[4] = {{-aspect / 2, -0.5}, {aspect / 2, -0.5}, {aspect / 2, 0.5}, {-aspect / 2, 0.5}};
        for (std::size_t i = 0; i < 4; ++i) {
            const double x = unit[i].x * std::cos(s) - unit[i].y * std::sin(s), y = unit[i].x * std::sin(s) + unit[i].y * std::cos(s);
            const double yy = y * std::cos(t), z = y * std::sin(t);
            corners[i] = cv::Point2f(static_cast<float>(frameSize.width / 2.0 + f * x / (dist + z)),
                                     static_cast<float>(frameSize.height / 2.0 + f * yy / (dist + z)));
        }
        const std::vector<cv::Point2f> from = {{-0.5f, -0.5f}, {gray.cols - 0.5f, -0.5f}, {gray.cols - 0.5f, gray.rows - 0.5f},
                                               {-0.5f, gray.rows - 0.5f}};
        std::vector<cv::Point2f> to;
        for (const auto& c : corners) to.push_back(c - cv::Point2f(0.5f, 0.5f));
        cv::Mat frame(frameSize, CV_8U, cv::Scalar(110));
        cv::warpPerspective(gray, frame, cv::getPerspectiveTransform(from, to), frameSize, cv::INTER_AREA, cv::BORDER_TRANSPARENT);
        cv::GaussianBlur(frame, frame, cv::Size(0, 0), 0.8);
        cv::Mat noise(frameSize, CV_16S);
        rng.fill(noise, cv::RNG::NORMAL, 0, 3);
        cv::Mat noisy;
        frame.convertTo(noisy, CV_16S);
        noisy += noise;
        noisy.convertTo(frame, CV_8U);
        for (const auto& d : detector.detect(frame, *db)) {
            const auto seen = ImageDetector::frameCorners(d.alignment.homography, *features);
            double error = 0;
            for (std::size_t i = 0; i < 4; ++i) error = std::max(error, static_cast<double>(cv::norm(seen[i] - corners[i])));
            if (error <= 0.05 * pose.height) {
                ++found;
                break;
            }
        }
    }
    return found / static_cast<double>(std::size(kPoses));
}

}  // namespace

Result<TargetRating> TargetTools::rate(const std::filesystem::path& image) {
    quietOpenCv();
    auto gray = GrayImage::load(image);
    if (!gray) return gray.error();
    TargetRating r;
    if (gray->cols < TargetFeatures::kMinSide || gray->rows < TargetFeatures::kMinSide) {
        r.hint = "too small";
        return r;
    }
    const auto all = std::make_shared<TargetFeatures>(TargetFeatures::extract(*gray));
    // The picture's own features: the steep views repeat them.
    TargetFeatures f = *all;
    f.keypoints.resize(static_cast<std::size_t>(f.ownFeatures));
    f.descriptors = f.descriptors.rowRange(0, f.ownFeatures);
    r.features = f.ownFeatures;
    // Each part 0 to 1: enough features, spread over most of the picture (a plain patch here and
    // there costs nothing), distinct from each other, and a picture large enough to hold detail.
    const double texture = std::min(1.0, r.features / 800.0);
    const double spread = std::min(1.0, coverage(f) / 0.65);
    const double distinct = r.features >= TargetDatabase::kMinFeatures ? std::min(1.0, distinctness(f) / 0.7) : 0.0;
    const double size = std::min(1.0, std::min(gray->cols, gray->rows) / static_cast<double>(kSmallSide));
    const double score = std::sqrt(texture) * spread * distinct * size;
    r.rating = r.features < TargetDatabase::kMinFeatures ? 0 : std::clamp(static_cast<int>(std::floor(score * 5.0 + 0.25)), 0, 5);
    // And what the detector makes of it: the rating no higher than the share of views it is
    // found in allows (all: 5, five of six: 4, ..., none: 0).
    const double seen = r.rating > 0 ? seenShare(*gray, all) : 0.0;
    const int byViews = static_cast<int>(std::lround(seen * 6.0)) - 1;
    const bool heldByViews = byViews < r.rating;
    r.rating = std::clamp(std::min(r.rating, byViews), 0, 5);
    if (r.rating < 4) {
        // The weakest part names the reason; parts that all look well and a picture the views
        // still miss have detail that a card at arm's length no longer shows.
        const double weakest = std::min({texture, spread, distinct});
        if (size < 1.0) r.hint = "too small";
        else if (r.features < TargetDatabase::kMinFeatures) r.hint = "too little texture";
        else if (heldByViews && weakest >= 0.8) r.hint = "detail too fine to be seen from afar";
        else if (weakest == distinct) r.hint = "repetitive pattern";
        else if (weakest == texture) r.hint = "too little texture";
        else r.hint = "texture in only part of the picture";
    }
    return r;
}

Result<TargetMatch> TargetTools::match(const std::filesystem::path& target, const std::filesystem::path& frame,
                                       const std::filesystem::path& among) {
    namespace fs = std::filesystem;
    quietOpenCv();
    auto targetGray = GrayImage::load(target);
    if (!targetGray) return targetGray.error();
    auto frameGray = GrayImage::load(frame);
    if (!frameGray) return frameGray.error();
    auto features = TargetDatabase::prepare(*targetGray);
    if (!features) return features.error().within(target.string());
    TargetMatch m;
    std::vector<TargetDatabase::Entry> entries{{target.stem().string(), target, 1.0f, *features}};
    if (!among.empty()) {
        std::error_code ec;
        if (!fs::is_directory(among, ec)) return Error::because("is not a folder").within(among.string());
        std::vector<fs::path> pictures;
        for (fs::directory_iterator it(among, ec), end; !ec && it != end; it.increment(ec)) {
            std::string ext = it->path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if ((ext == ".png" || ext == ".jpg" || ext == ".jpeg") && it->is_regular_file(ec)) pictures.push_back(it->path());
        }
        if (ec) return Error::because("cannot be listed: " + ec.message()).within(among.string());
        std::sort(pictures.begin(), pictures.end());
        for (const auto& p : pictures) {
            if (fs::equivalent(p, target, ec)) continue;  // the target itself, found in the folder
            auto gray = GrayImage::load(p);
            auto prepared = gray ? TargetDatabase::prepare(*gray) : Result<std::shared_ptr<const TargetFeatures>>(gray.error());
            if (!prepared) {
                m.leftOut.push_back(gray ? prepared.error().within(p.string()).text() : prepared.error().text());
                continue;
            }
            // Named after the file; a name given twice is told apart by its extension.
            std::string name = p.stem().string();
            if (std::any_of(entries.begin(), entries.end(), [&](const TargetDatabase::Entry& e) { return e.name == name; })) {
                name = p.filename().string();
            }
            entries.push_back({name, p, 1.0f, *prepared});
        }
    }
    m.among = static_cast<int>(entries.size()) - 1;
    const auto database = TargetDatabase::fromEntries(std::move(entries));
    FrameTracker tracker(database);
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = tracker.process(*frameGray);
    m.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!outcome.sightings.empty()) {
        // The target when it is among the pictures found, else the first of them.
        auto seen = std::find_if(outcome.sightings.begin(), outcome.sightings.end(), [](const auto& s) { return s.target == 0; });
        if (seen == outcome.sightings.end()) seen = outcome.sightings.begin();
        m.found = true;
        m.name = database->targets()[static_cast<std::size_t>(seen->target)].name;
        for (std::size_t i = 0; i < 4; ++i) m.corners[i] = {seen->corners[i].x, seen->corners[i].y};
    }
    return m;
}

}  // namespace engine::ar
