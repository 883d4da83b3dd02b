#include "engine/ar/TargetTools.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/features2d.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

#include "engine/ar/FrameTracker.h"
#include "engine/ar/GrayImage.h"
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
    TargetFeatures f = TargetFeatures::extract(*gray);
    // The picture's own features: the steep views repeat them.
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
    if (r.rating < 4) {
        if (size < 1.0) r.hint = "too small";
        else if (r.features >= TargetDatabase::kMinFeatures && distinct < std::min(texture, spread)) r.hint = "repetitive pattern";
        else r.hint = "too little texture";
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
