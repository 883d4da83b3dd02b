/*
 * Turns a grey target image into the features and track points a tracker needs, and packs them
 * into bytes and back. Extraction first scales the picture down and builds its pyramid, then takes
 * ORB features from it, appends those of the simulated steep views, and last picks corners to
 * follow. Keypoint i and descriptor row i belong together throughout, with the picture's own
 * features in front of the views'. Serializing leaves the pyramid out, so after reading bytes back
 * makePyramid() has to run on the image before the pyramid can be used.
 */
#include "engine/ar/TargetFeatures.h"

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ar/GrayImage.h"

namespace engine::ar {

namespace {

// Changes whenever the extraction settings or the file layout change: older caches are then
// extracted again instead of being read.
constexpr std::uint32_t kFormat = 4;
constexpr char kMagic[8] = {'O', 'S', 'T', 'R', 'T', 'G', 'T', 'F'};

// Folds the settings into one number, order included, so swapping two values also changes it.
// Fractions go in as thousandths: a level scale of 1.25 counts as 1250. Numbers written directly
// into the extraction code, such as ORB's threshold of 10, are not folded in; changing one needs a
// new kFormat.
std::uint32_t settingsStamp() {
    std::uint32_t h = kFormat;
    for (int v : {TargetFeatures::kWorkSide, TargetFeatures::kFeatures, TargetFeatures::kLevels,
                  static_cast<int>(TargetFeatures::kLevelScale * 1000), TargetFeatures::kTrackPoints,
                  static_cast<int>(TargetFeatures::kViewTilt * 1000), TargetFeatures::kViewAngles,
                  TargetFeatures::kViewFeatures, TargetFeatures::kViewLevels}) {
        h = h * 16777619u ^ static_cast<std::uint32_t>(v);
    }
    return h;
}

// Appends values as their raw bytes, in the machine's own byte order and without padding between
// them. Callers cast to fixed-width types first, so the layout does not hang on the size of int or
// size_t.
class Writer {
public:
    template <class T>
    void put(T v) {
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    std::string out;
};

// Walks over the bytes with a bounds check before each copy. It keeps a reference, so the string
// must outlive the reader.
class Reader {
public:
    explicit Reader(const std::string& bytes) : data_(bytes) {}
    template <class T>
    bool get(T& v) {
        // Compares what remains with what is needed: at_ never passes the end, so the subtraction
        // cannot wrap. A failed read moves nothing and leaves v as it was.
        if (data_.size() - at_ < sizeof v) return false;
        std::memcpy(&v, data_.data() + at_, sizeof v);
        at_ += sizeof v;
        return true;
    }
    bool getBytes(void* to, std::size_t n) {
        if (data_.size() - at_ < n) return false;
        std::memcpy(to, data_.data() + at_, n);
        at_ += n;
        return true;
    }
    bool atEnd() const { return at_ == data_.size(); }

private:
    const std::string& data_;
    std::size_t at_ = 0;
};

bool finite(float v) { return std::isfinite(v); }

cv::Mat workingPicture(const cv::Mat& gray) {
    const int longSide = std::max(gray.cols, gray.rows);
    // A copy, so that the pyramid does not share pixels with the caller's image.
    if (longSide <= TargetFeatures::kWorkSide) return gray.clone();
    const double f = static_cast<double>(TargetFeatures::kWorkSide) / longSide;
    cv::Mat work;
    // A 1280 × 960 image has f = 0.5 and becomes 640 × 480. The floor of 1 keeps a very thin image
    // from rounding to an empty side.
    cv::resize(gray, work, cv::Size(std::max(1, static_cast<int>(std::lround(gray.cols * f))),
                                    std::max(1, static_cast<int>(std::lround(gray.rows * f)))),
               0, 0, cv::INTER_AREA);
    return work;
}

// The picture as a camera sees it tilted by acos(1 / kViewTilt) with the tilt's axis at
// `degrees`: turned, then squeezed across (blurred first, as the camera's pixels average).
// Adds the view's features to `f`, their positions mapped back into the working picture.
void addSteepView(TargetFeatures& f, const cv::Mat& work, double degrees, cv::ORB& orb) {
    const double t = TargetFeatures::kViewTilt;
    cv::Size turnedSize;
    const cv::Matx23d turn = GrayImage::turnWhole(work.size(), degrees, turnedSize);
    cv::Mat turned, inside;
    cv::warpAffine(work, turned, cv::Mat(turn), turnedSize, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    // A white picture sent through the same turn marks which pixels come from the target and which
    // were filled in around it. Nearest-neighbour sampling keeps the mask at 0 or 255.
    cv::warpAffine(cv::Mat(work.size(), CV_8U, cv::Scalar(255)), inside, cv::Mat(turn), turnedSize, cv::INTER_NEAREST,
                   cv::BORDER_CONSTANT, cv::Scalar(0));
    // Blurs along x, the direction squeezed next: for a tilt of 2.4 sigma is 0.8 · √4.76, about
    // 1.75. The 0.01 leaves y practically untouched; a 0 there would make OpenCV reuse the x
    // sigma.
    cv::GaussianBlur(turned, turned, cv::Size(0, 0), 0.8 * std::sqrt(t * t - 1), 0.01);
    const cv::Size viewSize(std::max(1, static_cast<int>(std::lround(turnedSize.width / t))), turnedSize.height);
    cv::Mat view, mask;
    cv::resize(turned, view, viewSize, 0, 0, cv::INTER_LINEAR);
    cv::resize(inside, mask, viewSize, 0, 0, cv::INTER_NEAREST);
    // No features on the picture's own outline: a real card's edge lies on a table, not on grey.
    cv::erode(mask, mask, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    orb.detectAndCompute(view, mask, keypoints, descriptors);
    // View pixels back into working pixels (pixel centres: x_turned = t x_view + (t - 1) / 2).
    const cv::Matx33d squeeze(1 / t, 0, (1 / t - 1) * 0.5, 0, 1, 0, 0, 0, 1);
    // Turn first, then squeeze, in the order the view was made; the inverse undoes both at once.
    const cv::Matx33d forward = squeeze * cv::Matx33d(turn(0, 0), turn(0, 1), turn(0, 2), turn(1, 0), turn(1, 1), turn(1, 2), 0, 0, 1);
    const cv::Matx33d back = forward.inv();
    for (std::size_t i = 0; i < keypoints.size(); ++i) {
        cv::KeyPoint k = keypoints[i];
        const cv::Vec3d p = back * cv::Vec3d(k.pt.x, k.pt.y, 1);
        // Mapping back can land slightly outside the picture; such a feature is dropped together
        // with its descriptor.
        if (p[0] < 0 || p[1] < 0 || p[0] > work.cols - 1 || p[1] > work.rows - 1) continue;
        k.pt = cv::Point2f(static_cast<float>(p[0]), static_cast<float>(p[1]));
        // Only the position is mapped back: size, angle and octave stay as measured in the view.
        // Keypoint and descriptor are appended as a pair to keep their indices equal.
        f.keypoints.push_back(k);
        f.descriptors.push_back(descriptors.row(static_cast<int>(i)));
    }
}

}  // namespace

void TargetFeatures::makePyramid(const cv::Mat& grayImage) {
    imageWidth = grayImage.cols;
    imageHeight = grayImage.rows;
    pyramid.clear();
    pyramid.push_back(workingPicture(grayImage));
    width = pyramid[0].cols;
    height = pyramid[0].rows;
    for (int i = 1; i < kPyramidLevels; ++i) {
        const cv::Mat& last = pyramid.back();
        // Small or narrow pictures get fewer levels: 640 × 30 is halved to 320 × 15 and stops
        // there. Level 0 is there in any case.
        if (last.cols < 16 || last.rows < 16) break;
        cv::Mat half;
        cv::pyrDown(last, half);
        pyramid.push_back(half);
    }
}

TargetFeatures TargetFeatures::extract(const cv::Mat& grayImage) {
    TargetFeatures f;
    f.makePyramid(grayImage);
    const cv::Mat& work = f.pyramid[0];
    // Keypoints from every level of the target's own pyramid, so that a card seen from far
    // away finds its features without the frame needing a deep pyramid of its own.
    auto orb = cv::ORB::create(kFeatures, kLevelScale, kLevels, 15, 0, 2, cv::ORB::HARRIS_SCORE, 31, 10);
    orb->detectAndCompute(work, cv::noArray(), f.keypoints, f.descriptors);
    // No features still gives a matrix with 0 rows of 32 bytes, so that row counts and row loops
    // need no special case.
    if (f.descriptors.empty()) f.descriptors = cv::Mat(0, 32, CV_8U);
    // Has to be taken before the views append their rows, since it marks where the picture's own
    // features end.
    f.ownFeatures = f.descriptors.rows;
    // Steep views only of a picture with something to see: a flat one is left out anyway.
    if (f.ownFeatures > 0) {
        auto viewOrb = cv::ORB::create(kViewFeatures, kLevelScale, kViewLevels, 15, 0, 2, cv::ORB::HARRIS_SCORE, 31, 10);
        // Half a turn is enough, 0° to 150° in steps of 30°, because squeezing along a direction
        // and along its opposite is the same.
        for (int a = 0; a < kViewAngles; ++a) addSteepView(f, work, 180.0 * a / kViewAngles, *viewOrb);
    }
    // Track points: strong corners well inside the picture (a window that reaches over the
    // edge sees the table, not the card).
    std::vector<cv::Point2f> corners;
    // A fortieth of the short side, but at least 4 pixels: 12 for 640 × 480.
    const int margin = std::max(4, std::min(work.cols, work.rows) / 40);
    cv::Mat mask(work.size(), CV_8U, cv::Scalar(0));
    if (work.cols > 2 * margin && work.rows > 2 * margin) {
        mask(cv::Rect(margin, margin, work.cols - 2 * margin, work.rows - 2 * margin)).setTo(255);
        // Spreads the corners out: 640 × 480 gives each of 240 points 1280 pixels, a square of
        // about 35.8 a side, and 0.6 of that is a spacing of about 21.5 pixels.
        const double minDistance = std::max(4.0, std::sqrt(static_cast<double>(work.total()) / kTrackPoints) * 0.6);
        cv::goodFeaturesToTrack(work, corners, kTrackPoints, 0.02, minDistance, mask, 5);
    }
    f.trackPoints = std::move(corners);
    return f;
}

std::array<cv::Point2f, 4> TargetFeatures::workCorners() const {
    // The image's outer edges in working pixels, in OpenCV's convention: the left edge of
    // pixel 0 is at -0.5.
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    return {cv::Point2f(-0.5f, -0.5f), cv::Point2f(w - 0.5f, -0.5f), cv::Point2f(w - 0.5f, h - 0.5f),
            cv::Point2f(-0.5f, h - 0.5f)};
}

// The order of the writes is the file layout, and deserialize() reads in the same order; change
// both together and raise kFormat.
std::string TargetFeatures::serialize() const {
    Writer w;
    w.out.append(kMagic, sizeof kMagic);
    w.put(settingsStamp());
    for (int v : {imageWidth, imageHeight, width, height}) w.put(static_cast<std::int32_t>(v));
    w.put(static_cast<std::uint32_t>(keypoints.size()));
    w.put(static_cast<std::uint32_t>(ownFeatures));
    for (const auto& k : keypoints) {
        for (float v : {k.pt.x, k.pt.y, k.size, k.angle, k.response}) w.put(v);
        w.put(static_cast<std::int32_t>(k.octave));
    }
    // Goes row by row, as a matrix may have gaps between rows. The row count is not stored: the
    // reader expects as many rows as keypoints.
    for (int r = 0; r < descriptors.rows; ++r) w.out.append(reinterpret_cast<const char*>(descriptors.ptr(r)), 32);
    w.put(static_cast<std::uint32_t>(trackPoints.size()));
    for (const auto& p : trackPoints) {
        w.put(p.x);
        w.put(p.y);
    }
    return w.out;
}

Result<TargetFeatures> TargetFeatures::deserialize(const std::string& bytes) {
    const Error damaged = Error::because("the feature cache is damaged");
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        return Error::because("not a feature cache");
    }
    // A named copy, because the reader refers to it until the end.
    const std::string body = bytes.substr(sizeof kMagic);
    Reader r(body);
    std::uint32_t stamp = 0;
    if (!r.get(stamp)) return damaged;
    // Tested before anything else is read, since other settings may mean another layout.
    if (stamp != settingsStamp()) return Error::because("the feature cache was written with other settings");
    TargetFeatures f;
    std::int32_t dims[4];
    for (auto& d : dims) {
        if (!r.get(d)) return damaged;
    }
    f.imageWidth = dims[0];
    f.imageHeight = dims[1];
    f.width = dims[2];
    f.height = dims[3];
    // The working picture is never larger than the image nor than kWorkSide, and its sides are at
    // least 1, which also keeps toImageX/Y from dividing by zero.
    if (f.imageWidth < kMinSide || f.width > f.imageWidth || f.height > f.imageHeight ||
        f.imageHeight < kMinSide || f.width < 1 || f.height < 1 || f.width > kWorkSide || f.height > kWorkSide) {
        return damaged;
    }
    std::uint32_t n = 0, own = 0;
    // Bounds the count before memory is reserved for it: 2 · (1200 + 6 · 250) = 5400, which leaves
    // room above the nominal number of features.
    constexpr std::uint32_t kMostFeatures = 2u * (kFeatures + kViewAngles * kViewFeatures);
    if (!r.get(n) || n > kMostFeatures || !r.get(own) || own > n) return damaged;
    f.ownFeatures = static_cast<int>(own);
    f.keypoints.resize(n);
    for (auto& k : f.keypoints) {
        std::int32_t octave = 0;
        if (!r.get(k.pt.x) || !r.get(k.pt.y) || !r.get(k.size) || !r.get(k.angle) || !r.get(k.response) ||
            !r.get(octave)) {
            return damaged;
        }
        // Finiteness is tested by itself because a NaN would pass the range comparisons. Positions
        // may lie up to a pixel outside the picture.
        if (!finite(k.pt.x) || !finite(k.pt.y) || !finite(k.size) || !finite(k.angle) || !finite(k.response) ||
            k.pt.x < -1 || k.pt.y < -1 || k.pt.x > f.width + 1 || k.pt.y > f.height + 1 || octave < 0 || octave > 64) {
            return damaged;
        }
        k.octave = octave;
    }
    f.descriptors = cv::Mat(static_cast<int>(n), 32, CV_8U);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!r.getBytes(f.descriptors.ptr(static_cast<int>(i)), 32)) return damaged;
    }
    std::uint32_t m = 0;
    if (!r.get(m) || m > 4u * kTrackPoints) return damaged;
    f.trackPoints.resize(m);
    for (auto& p : f.trackPoints) {
        if (!r.get(p.x) || !r.get(p.y) || !finite(p.x) || !finite(p.y) || p.x < 0 || p.y < 0 || p.x > f.width ||
            p.y > f.height) {
            return damaged;
        }
    }
    // Bytes left over mean that the counts and the content disagree.
    if (!r.atEnd()) return damaged;
    return f;
}

}  // namespace engine::ar
