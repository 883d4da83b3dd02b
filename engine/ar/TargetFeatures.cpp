/*
 * Finds ORB features and trackable corners in a grey picture and converts them to and from the
 * bytes of a cache file. extract starts with makePyramid, which fixes the image and working sizes,
 * and then searches the pyramid's first level. serialize and deserialize must handle the same
 * fields in the same order, as nothing in the bytes labels them. The pyramid is not stored, so
 * features read back need a makePyramid call with the same picture before their pyramid can be
 * used.
 */
#include "engine/ar/TargetFeatures.h"

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::ar {

namespace {

// Changes whenever the extraction settings or the file layout change: older caches are then
// extracted again instead of being read.
constexpr std::uint32_t kFormat = 3;
constexpr char kMagic[8] = {'O', 'S', 'T', 'R', 'T', 'G', 'T', 'F'};

// Folds the settings into one number, multiplying before each xor so that their order counts too.
// Numbers written directly into extract(), such as the corner quality, are not covered; changing
// those means raising kFormat.
std::uint32_t settingsStamp() {
    std::uint32_t h = kFormat;
    for (int v : {TargetFeatures::kWorkSide, TargetFeatures::kFeatures, TargetFeatures::kLevels,
                  static_cast<int>(TargetFeatures::kLevelScale * 1000), TargetFeatures::kTrackPoints}) {
        h = h * 16777619u ^ static_cast<std::uint32_t>(v);
    }
    return h;
}

class Writer {
public:
    template <class T>
    void put(T v) {
        // Copies the value's memory as it is, in the machine's own byte order, so T must be a
        // plain type of fixed size.
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    std::string out;
};

class Reader {
public:
    explicit Reader(const std::string& bytes) : data_(bytes) {}
    template <class T>
    bool get(T& v) {
        // at_ never passes the size, so the subtraction cannot wrap. On failure neither v nor the
        // position changes.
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
    // Only a reference: the string has to outlive the reader, which is why deserialize keeps body
    // in a named variable.
    const std::string& data_;
    std::size_t at_ = 0;
};

bool finite(float v) { return std::isfinite(v); }

cv::Mat workingPicture(const cv::Mat& gray) {
    const int longSide = std::max(gray.cols, gray.rows);
    // The clone gives the pyramid pixels of its own, independent of the caller's picture.
    if (longSide <= TargetFeatures::kWorkSide) return gray.clone();
    const double f = static_cast<double>(TargetFeatures::kWorkSide) / longSide;
    cv::Mat work;
    // A 1920 × 1080 image has f = 1/3 and becomes 640 × 360. The floor of 1 keeps a very thin
    // image from rounding to no pixels on its short side.
    cv::resize(gray, work, cv::Size(std::max(1, static_cast<int>(std::lround(gray.cols * f))),
                                    std::max(1, static_cast<int>(std::lround(gray.rows * f)))),
               0, 0, cv::INTER_AREA);
    return work;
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
        // Small pictures get fewer levels than kPyramidLevels: 640 × 48 gives 320 × 24 and 160 ×
        // 12, then stops. Users must go by the pyramid's actual size.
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
    // Keeps the 32-byte row width even with no features, so code that counts or stacks rows needs
    // no special case.
    if (f.descriptors.empty()) f.descriptors = cv::Mat(0, 32, CV_8U);
    // Track points: strong corners well inside the picture (a window that reaches over the
    // edge sees the table, not the card).
    std::vector<cv::Point2f> corners;
    // A fortieth of the short side, at least 4: 9 pixels for 640 × 360.
    const int margin = std::max(4, std::min(work.cols, work.rows) / 40);
    cv::Mat mask(work.size(), CV_8U, cv::Scalar(0));
    // A thin picture can be all margin: 5000 × 48 works at 640 × 6, and 6 is not more than 8, so
    // it gets no track points.
    if (work.cols > 2 * margin && work.rows > 2 * margin) {
        mask(cv::Rect(margin, margin, work.cols - 2 * margin, work.rows - 2 * margin)).setTo(255);
        // Spreads the corners over the picture: 640 × 360 shared by 240 points is 960 pixels each,
        // whose root is about 31, giving a spacing of about 18.6.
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

std::string TargetFeatures::serialize() const {
    Writer w;
    w.out.append(kMagic, sizeof kMagic);
    w.put(settingsStamp());
    for (int v : {imageWidth, imageHeight, width, height}) w.put(static_cast<std::int32_t>(v));
    w.put(static_cast<std::uint32_t>(keypoints.size()));
    for (const auto& k : keypoints) {
        for (float v : {k.pt.x, k.pt.y, k.size, k.angle, k.response}) w.put(v);
        w.put(static_cast<std::int32_t>(k.octave));
    }
    // The row count is not written; the reader takes it from the keypoint count, so there must be
    // exactly one descriptor per keypoint.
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
    const std::string body = bytes.substr(sizeof kMagic);
    Reader r(body);
    std::uint32_t stamp = 0;
    if (!r.get(stamp)) return damaged;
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
    // Bounds the working size by the image and by kWorkSide, and excludes zero, which toImageX and
    // toImageY divide by.
    if (f.imageWidth < kMinSide || f.width > f.imageWidth || f.height > f.imageHeight ||
        f.imageHeight < kMinSide || f.width < 1 || f.height < 1 || f.width > kWorkSide || f.height > kWorkSide) {
        return damaged;
    }
    std::uint32_t n = 0;
    // Capped at 4800 before the resize, so a damaged count cannot ask for a huge allocation. Zero
    // is accepted.
    if (!r.get(n) || n > 4u * kFeatures) return damaged;
    f.keypoints.resize(n);
    for (auto& k : f.keypoints) {
        std::int32_t octave = 0;
        if (!r.get(k.pt.x) || !r.get(k.pt.y) || !r.get(k.size) || !r.get(k.angle) || !r.get(k.response) ||
            !r.get(octave)) {
            return damaged;
        }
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
    // Bytes left over mean the counts and the content disagree, so they count as damage too.
    if (!r.atEnd()) return damaged;
    return f;
}

}  // namespace engine::ar
