// The image tracker against a plain OpenCV pipeline, on the same generated 640 × 480 frames in
// one run, with 1, 20 and 50 targets in the tracker's database.
//
// The plain pipeline, per frame: ORB on the frame and on the target with OpenCV's defaults
// (1,000 features, 8 levels 1.2 apart), brute-force Hamming matching (k = 2) against the one
// target it knows with Lowe's ratio test (0.75), and a RANSAC homography (3 px); a target counts
// as found with 10 inliers or more. The tracker's detection (ImageDetector::detect) extracts
// kFrameFeatures ORB features over kFrameLevels levels of the frame (the target side covers the
// smaller scales and steep views) and looks them up in its database's one index.
//
// Targets: the 13 demo product pictures and 37 generated ones (shapes, lines and letters, or
// blotches and stripes). Six of the demo pictures are shown in the frames; a database of 1 holds
// only the picture shown, 20 and 50 hold it among others. Every frame is made here:
//
//   ordinary     tilt up to 50°, card 200–380 px high, any turn, blur up to 1.5 px, noise, uneven light
//   tilt 60-70   tilt 60° to 70°
//   blur 9-15    motion blur of 9 to 15 px in any direction
//   small card   the card covers about 6 % of the frame
//   occluded     30 % of the card hidden under a thumb-coloured band from one side
//   low light    a fifth of the light, with the noise that brings
//   no card      the backgrounds alone (≥ 1,000 frames)
//   other cards  pictures that are not targets, over the backgrounds
//
// over the demo desk pictures and generated clutter, each frame a JPEG round trip. A view counts
// as recalled when the card shown is found with its largest corner error within a tenth of the
// card's size in the frame; any other target found, or the card found elsewhere, is a false
// positive. Times are per frame, the median over the class, single-threaded.
//
// The Google Benchmark part times detection with 1, 20 and 50 targets and the plain pipeline on
// the same mixed views, and following a moving card; then the table, the cost of building the
// database of 50 (cold and from the feature cache) and how `target rate` predicts recognition.
//
//   bench_tracker [--views=N] [--negatives=N] [--no-timings] [--list-false-positives] [--benchmark_* options]
#include <benchmark/benchmark.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/ar/FrameTracker.h"
#include "engine/ar/GrayImage.h"
#include "engine/ar/ImageDetector.h"
#include "engine/ar/TargetDatabase.h"
#include "engine/ar/TargetTools.h"

namespace {

namespace fs = std::filesystem;
using namespace engine::ar;
using Corners = std::array<cv::Point2f, 4>;
using Clock = std::chrono::steady_clock;

const fs::path kDemo = fs::path(OSTREL_SOURCE_DIR) / "content/demo";
const cv::Size kFrame(640, 480);

int gViews = 60;        // views per class with a card
int gNegatives = 1000;  // frames without a card
bool gTimings = true;
bool gListFalsePositives = false;  // and cards found more than 4 px off

[[noreturn]] void fail(const std::string& why) {
    std::cerr << "bench_tracker: " << why << "\n";
    std::exit(1);
}

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// ---- Pictures ----

cv::Mat loadColour(const fs::path& file) {
    cv::Mat m = cv::imread(file.string(), cv::IMREAD_COLOR);
    if (m.empty()) fail("cannot read " + file.string());
    return m;
}

// A card-sized picture of shapes, lines and letters, different for every seed.
cv::Mat shapesPicture(unsigned seed) {
    std::mt19937 rng(seed);
    auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto colour = [&] { return cv::Scalar(u(0, 255), u(0, 255), u(0, 255)); };
    cv::Mat img(640, 448, CV_8UC3, colour());
    for (int i = 0; i < 90; ++i) {
        const cv::Point c(static_cast<int>(u(0, img.cols)), static_cast<int>(u(0, img.rows)));
        switch (i % 4) {
            case 0: cv::circle(img, c, static_cast<int>(u(4, 40)), colour(), cv::FILLED, cv::LINE_AA); break;
            case 1: cv::rectangle(img, c, c + cv::Point(static_cast<int>(u(-60, 60)), static_cast<int>(u(-60, 60))), colour(), cv::FILLED); break;
            case 2: cv::line(img, c, c + cv::Point(static_cast<int>(u(-120, 120)), static_cast<int>(u(-120, 120))), colour(), static_cast<int>(u(1, 8)), cv::LINE_AA); break;
            default: {
                const std::string text(1, static_cast<char>('A' + rng() % 26));
                cv::putText(img, text, c, cv::FONT_HERSHEY_SIMPLEX, u(0.8, 3.0), colour(), static_cast<int>(u(1, 6)), cv::LINE_AA);
            }
        }
    }
    return img;
}

// Soft blotches at several sizes with a few stripes and rings: a painting rather than a diagram.
cv::Mat blotchPicture(unsigned seed, cv::Size size = cv::Size(600, 800)) {
    std::mt19937 rng(seed);
    auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    cv::Mat img(size, CV_32FC3, cv::Scalar(u(60, 200), u(60, 200), u(60, 200)));
    for (int octave = 0; octave < 4; ++octave) {
        const int cells = 4 << octave;
        cv::Mat small(cells, cells, CV_32FC3);
        cv::randu(small, cv::Scalar::all(-1), cv::Scalar::all(1));
        cv::Mat big;
        cv::resize(small, big, size, 0, 0, cv::INTER_CUBIC);
        img += big * (70.0 / (octave + 1));
    }
    cv::Mat out;
    img.convertTo(out, CV_8UC3);
    for (int i = 0; i < 25; ++i) {
        const cv::Point c(static_cast<int>(u(0, size.width)), static_cast<int>(u(0, size.height)));
        const cv::Scalar col(u(0, 255), u(0, 255), u(0, 255));
        if (i % 2) {
            cv::ellipse(out, c, cv::Size(static_cast<int>(u(10, 90)), static_cast<int>(u(10, 90))), u(0, 180), 0, 360, col,
                        static_cast<int>(u(2, 9)), cv::LINE_AA);
        } else {
            cv::line(out, c, c + cv::Point(static_cast<int>(u(-200, 200)), static_cast<int>(u(-200, 200))), col,
                     static_cast<int>(u(2, 12)), cv::LINE_AA);
        }
    }
    return out;
}

// A table top no one printed: blotches, a few objects, blurred a little.
cv::Mat clutterBackground(unsigned seed) {
    cv::Mat b = blotchPicture(seed, kFrame);
    std::mt19937 rng(seed * 7 + 1);
    auto u = [&](double a, double b2) { return std::uniform_real_distribution<double>(a, b2)(rng); };
    for (int i = 0; i < 6; ++i) {
        const cv::Point c(static_cast<int>(u(0, kFrame.width)), static_cast<int>(u(0, kFrame.height)));
        cv::rectangle(b, c, c + cv::Point(static_cast<int>(u(20, 160)), static_cast<int>(u(20, 120))),
                      cv::Scalar(u(0, 255), u(0, 255), u(0, 255)), cv::FILLED);
    }
    cv::GaussianBlur(b, b, cv::Size(0, 0), u(0.6, 2.0));
    return b;
}

// ---- Views ----

struct View {
    cv::Mat gray;
    int card = -1;      // index into the shown cards, -1: none
    Corners corners{};  // from the frame's top-left edge
};

// Corners of a card of height `size` px tilted by `tiltDeg` about an axis at `axis` in the
// picture plane, turned by `spinDeg`, centred at (cx, cy), through a pinhole of 560 px.
Corners viewCorners(double aspect, double tiltDeg, double axis, double spinDeg, double size, double cx, double cy) {
    const double t = tiltDeg * CV_PI / 180, s = spinDeg * CV_PI / 180;
    cv::Matx33d tilt, spin;
    cv::Rodrigues(cv::Vec3d(std::cos(axis), std::sin(axis), 0) * t, tilt);
    cv::Rodrigues(cv::Vec3d(0, 0, s), spin);
    const double f = 560, dist = f / size;
    Corners out;
    const cv::Vec3d pts[4] = {{-aspect / 2, -0.5, 0}, {aspect / 2, -0.5, 0}, {aspect / 2, 0.5, 0}, {-aspect / 2, 0.5, 0}};
    for (int i = 0; i < 4; ++i) {
        const cv::Vec3d p = tilt * spin * pts[i];
        out[static_cast<std::size_t>(i)] = cv::Point2f(static_cast<float>(cx + f * p[0] / (dist + p[2])),
                                                       static_cast<float>(cy + f * p[1] / (dist + p[2])));
    }
    return out;
}

double quadArea(const Corners& q) {
    double a = 0;
    for (std::size_t i = 0; i < 4; ++i) a += double(q[i].x) * q[(i + 1) % 4].y - double(q[(i + 1) % 4].x) * q[i].y;
    return std::abs(a) * 0.5;
}

double quadSize(const Corners& q) {
    double m = 0;
    for (std::size_t i = 0; i < 4; ++i) m = std::max(m, static_cast<double>(cv::norm(q[i] - q[(i + 2) % 4])));
    return m;
}

// How a frame class places the card and spoils the picture.
struct Look {
    double tiltMin = 0, tiltMax = 50;
    double sizeMin = 200, sizeMax = 380;
    double areaShare = 0;  // > 0: the card's size is chosen to cover this share of the frame (± 15 %)
    double motionMin = 0, motionMax = 0;  // motion blur length, px
    double occlusion = 0;                 // share of the card hidden
    double gainMin = 0.7, gainMax = 1.15;
    double noiseMax = 4.0;
    int jpeg = 85;
};

Corners placeCard(const Look& look, double aspect, std::mt19937& rng) {
    auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    for (;;) {
        double size = u(look.sizeMin, look.sizeMax);
        if (look.areaShare > 0) size = std::sqrt(look.areaShare * kFrame.area() / aspect) * u(0.85, 1.15);
        const Corners c = viewCorners(aspect, u(look.tiltMin, look.tiltMax), u(0, 2 * CV_PI), u(-180, 180), size,
                                      kFrame.width / 2.0 + u(-120, 120), kFrame.height / 2.0 + u(-80, 80));
        bool inside = true;
        for (const auto& p : c) inside = inside && p.x >= 2 && p.y >= 2 && p.x <= kFrame.width - 2 && p.y <= kFrame.height - 2;
        if (look.areaShare > 0) {
            const double share = quadArea(c) / kFrame.area();
            inside = inside && share > look.areaShare * 0.7 && share < look.areaShare * 1.3;
        }
        if (inside) return c;
    }
}

// The card (or nothing) lying over the background, photographed: warped at twice the size and
// scaled down, a thumb over part of it, light, blur, noise and a JPEG round trip.
cv::Mat photograph(const cv::Mat& background, const cv::Mat* card, const Corners& corners, const Look& look, std::mt19937& rng) {
    auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    cv::Mat frame;
    background.convertTo(frame, CV_32FC3);
    if (card) {
        const int k = 2;
        const std::vector<cv::Point2f> src = {{0, 0}, {static_cast<float>(card->cols), 0},
                                              {static_cast<float>(card->cols), static_cast<float>(card->rows)},
                                              {0, static_cast<float>(card->rows)}};
        std::vector<cv::Point2f> dst;
        for (const auto& c : corners) dst.push_back(c * static_cast<float>(k));
        const cv::Matx33d edges(cv::getPerspectiveTransform(src, dst));
        // Edge-convention corners into OpenCV's pixel-centre convention.
        const cv::Matx33d h = cv::Matx33d(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1) * edges * cv::Matx33d(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
        cv::Mat big, mask, warped, alpha;
        const cv::Size bigSize(background.cols * k, background.rows * k);
        cv::warpPerspective(*card, big, cv::Mat(h), bigSize, cv::INTER_LINEAR);
        cv::warpPerspective(cv::Mat(card->size(), CV_8U, cv::Scalar(255)), mask, cv::Mat(h), bigSize, cv::INTER_LINEAR);
        cv::resize(big, warped, background.size(), 0, 0, cv::INTER_AREA);
        cv::resize(mask, alpha, background.size(), 0, 0, cv::INTER_AREA);
        warped.convertTo(warped, CV_32FC3);
        alpha.convertTo(alpha, CV_32F, 1.0 / 255);
        cv::Mat alpha3;
        cv::merge(std::vector<cv::Mat>{alpha, alpha, alpha}, alpha3);
        frame = frame.mul(cv::Scalar::all(1) - alpha3) + warped.mul(alpha3);
        if (look.occlusion > 0) {
            // A band over one side of the card, reaching past its edge as a thumb would.
            const float w = static_cast<float>(card->cols), hgt = static_cast<float>(card->rows), s = static_cast<float>(look.occlusion);
            std::vector<cv::Point2f> band;
            switch (rng() % 4) {
                case 0: band = {{-0.3f * w, -0.3f * hgt}, {1.3f * w, -0.3f * hgt}, {1.3f * w, s * hgt}, {-0.3f * w, s * hgt}}; break;
                case 1: band = {{-0.3f * w, (1 - s) * hgt}, {1.3f * w, (1 - s) * hgt}, {1.3f * w, 1.3f * hgt}, {-0.3f * w, 1.3f * hgt}}; break;
                case 2: band = {{-0.3f * w, -0.3f * hgt}, {s * w, -0.3f * hgt}, {s * w, 1.3f * hgt}, {-0.3f * w, 1.3f * hgt}}; break;
                default: band = {{(1 - s) * w, -0.3f * hgt}, {1.3f * w, -0.3f * hgt}, {1.3f * w, 1.3f * hgt}, {(1 - s) * w, 1.3f * hgt}};
            }
            std::vector<cv::Point2f> inFrame;
            cv::perspectiveTransform(band, inFrame, cv::Mat(edges * (1.0 / k)));
            std::vector<cv::Point> poly;
            for (const auto& p : inFrame) poly.emplace_back(cvRound(p.x / k), cvRound(p.y / k));
            cv::Mat thumb(frame.size(), CV_32FC3, cv::Scalar(u(90, 150), u(120, 170), u(170, 230)));
            cv::Mat shade(frame.size(), CV_32FC3);
            cv::randn(shade, cv::Scalar::all(0), cv::Scalar::all(6));
            cv::GaussianBlur(shade, shade, cv::Size(0, 0), 3);
            thumb += shade;
            cv::Mat m(frame.size(), CV_8U, cv::Scalar(0));
            cv::fillConvexPoly(m, poly, cv::Scalar(255), cv::LINE_AA);
            thumb.copyTo(frame, m);
        }
    }
    const double gain = u(look.gainMin, look.gainMax), gx = u(-0.3, 0.3), gy = u(-0.3, 0.3);
    for (int y = 0; y < frame.rows; ++y) {
        auto* row = frame.ptr<cv::Vec3f>(y);
        for (int x = 0; x < frame.cols; ++x) {
            const float l = static_cast<float>(gain * (1 + gx * (x / double(frame.cols) - 0.5) + gy * (y / double(frame.rows) - 0.5)));
            row[x] *= l;
        }
    }
    if (look.motionMax > 0) {
        const double len = u(look.motionMin, look.motionMax), angle = u(0, CV_PI);
        const int ks = static_cast<int>(std::ceil(len)) | 1;
        cv::Mat kernel(ks, ks, CV_32F, cv::Scalar(0));
        const cv::Point2f c((ks - 1) / 2.0f, (ks - 1) / 2.0f), d(static_cast<float>(std::cos(angle) * len / 2), static_cast<float>(std::sin(angle) * len / 2));
        cv::line(kernel, c - d, c + d, cv::Scalar(1), 1, cv::LINE_AA);
        kernel /= cv::sum(kernel)[0];
        cv::filter2D(frame, frame, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
    } else {
        const double blur = u(0.0, 1.5);
        if (blur > 0.2) cv::GaussianBlur(frame, frame, cv::Size(0, 0), blur);
    }
    cv::Mat noise(frame.size(), CV_32FC3);
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(u(look.noiseMax * 0.3, look.noiseMax)));
    frame += noise;
    cv::Mat out;
    frame.convertTo(out, CV_8UC3);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", out, jpeg, {cv::IMWRITE_JPEG_QUALITY, look.jpeg});
    return cv::imdecode(jpeg, cv::IMREAD_GRAYSCALE);
}

// ---- The plain pipeline ----

struct PlainTarget {
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    cv::Size size;
};

class PlainPipeline {
public:
    PlainPipeline() : orb_(cv::ORB::create(1000)), matcher_(cv::NORM_HAMMING) {}
    PlainTarget prepare(const cv::Mat& gray) {
        PlainTarget t;
        orb_->detectAndCompute(gray, cv::noArray(), t.keypoints, t.descriptors);
        t.size = gray.size();
        return t;
    }
    // The target's corners in the frame when found.
    std::optional<Corners> find(const cv::Mat& frame, const PlainTarget& t) {
        std::vector<cv::KeyPoint> kp;
        cv::Mat d;
        orb_->detectAndCompute(frame, cv::noArray(), kp, d);
        if (d.empty() || t.descriptors.empty()) return std::nullopt;
        std::vector<std::vector<cv::DMatch>> knn;
        matcher_.knnMatch(d, t.descriptors, knn, 2);
        std::vector<cv::Point2f> src, dst;
        for (const auto& m : knn) {
            if (m.size() == 2 && m[0].distance < 0.75f * m[1].distance) {
                src.push_back(t.keypoints[static_cast<std::size_t>(m[0].trainIdx)].pt);
                dst.push_back(kp[static_cast<std::size_t>(m[0].queryIdx)].pt);
            }
        }
        if (src.size() < 10) return std::nullopt;
        std::vector<unsigned char> mask;
        cv::Mat h = cv::findHomography(src, dst, cv::RANSAC, 3.0, mask);
        if (h.empty() || cv::countNonZero(mask) < 10) return std::nullopt;
        const std::vector<cv::Point2f> c = {{-0.5f, -0.5f}, {t.size.width - 0.5f, -0.5f},
                                            {t.size.width - 0.5f, t.size.height - 0.5f}, {-0.5f, t.size.height - 0.5f}};
        std::vector<cv::Point2f> out;
        cv::perspectiveTransform(c, out, h);
        Corners r;
        for (std::size_t i = 0; i < 4; ++i) r[i] = out[i] + cv::Point2f(0.5f, 0.5f);
        return r;
    }

private:
    cv::Ptr<cv::ORB> orb_;
    cv::BFMatcher matcher_;
};

// ---- Setup ----

struct FrameClass {
    std::string name;
    Look look;
    bool withCard = true;
    bool otherCards = false;
    std::vector<View> views;
};

constexpr int kShown = 6;  // the first pictures are the ones shown

struct Setup {
    std::vector<std::string> names;
    std::vector<cv::Mat> colour, gray;           // every picture, the shown ones first
    std::vector<std::shared_ptr<const TargetFeatures>> features;
    std::vector<std::shared_ptr<const TargetDatabase>> single;  // a database of 1 for each shown card
    std::shared_ptr<const TargetDatabase> db20, db50;
    std::vector<PlainTarget> plain;              // the shown cards
    std::vector<cv::Mat> backgrounds;
    std::vector<FrameClass> classes;
    std::vector<View> timingViews;               // a mix of the classes with a card
    std::vector<cv::Mat> moving;                 // a sequence of a card moving
    fs::path pictures;                           // the pictures as files, for the build and `target rate`
};

std::shared_ptr<const TargetDatabase> databaseOf(const Setup& s, std::size_t count) {
    std::vector<TargetDatabase::Entry> entries;
    for (std::size_t i = 0; i < count; ++i) entries.push_back({s.names[i], {}, 1.0f, s.features[i]});
    return TargetDatabase::fromEntries(std::move(entries));
}

Setup& setup() {
    static Setup s = [] {
        cv::setNumThreads(0);
        cv::setRNGSeed(11);
        Setup s;
        s.pictures = fs::temp_directory_path() / ("bench_tracker-" + std::to_string(::getpid()));
        fs::remove_all(s.pictures);
        fs::create_directories(s.pictures);
        const std::vector<std::pair<std::string, std::string>> demo = {
            {"AnimalCard", "tiger"},   {"SeasonCard", "spring"},      {"AerospaceMouse", "rocket"}, {"KiteCard", "swallow"},
            {"AnimalCard", "panda"},   {"SkyCalendar", "balloon"},    {"AnimalCard", "elephant"},  {"SeasonCard", "summer"},
            {"SeasonCard", "autumn"},  {"SeasonCard", "winter"},      {"KiteCard", "goldfish"},    {"SkyCalendar", "helicopter"},
            {"AerospaceMouse", "satellite"}};
        for (const auto& [set, name] : demo) {
            s.names.push_back(name);
            s.colour.push_back(loadColour(kDemo / set / "target" / (name + ".png")));
        }
        for (unsigned i = 0; s.names.size() < 50; ++i) {
            s.names.push_back((i % 2 ? "blotches" : "shapes") + std::to_string(i));
            s.colour.push_back(i % 2 ? blotchPicture(300 + i) : shapesPicture(100 + i));
        }
        for (std::size_t i = 0; i < s.names.size(); ++i) {
            cv::imwrite((s.pictures / (s.names[i] + ".png")).string(), s.colour[i]);
            auto g = GrayImage::load(s.pictures / (s.names[i] + ".png"));
            if (!g) fail(g.error().text());
            s.gray.push_back(*g);
        }
        // Features prepared in parallel here only to make the run shorter; the build's cost is
        // measured on one thread below.
        s.features.resize(s.names.size());
        cv::parallel_for_(cv::Range(0, static_cast<int>(s.names.size())), [&](const cv::Range& r) {
            for (int i = r.start; i < r.end; ++i) {
                auto f = TargetDatabase::prepare(s.gray[static_cast<std::size_t>(i)]);
                if (!f) fail(s.names[static_cast<std::size_t>(i)] + ": " + f.error().text());
                s.features[static_cast<std::size_t>(i)] = *f;
            }
        });
        for (int i = 0; i < kShown; ++i) {
            std::vector<TargetDatabase::Entry> one{{s.names[static_cast<std::size_t>(i)], {}, 1.0f, s.features[static_cast<std::size_t>(i)]}};
            s.single.push_back(TargetDatabase::fromEntries(std::move(one)));
        }
        s.db20 = databaseOf(s, 20);
        s.db50 = databaseOf(s, 50);
        PlainPipeline plain;
        for (int i = 0; i < kShown; ++i) s.plain.push_back(plain.prepare(s.gray[static_cast<std::size_t>(i)]));

        s.backgrounds.push_back(loadColour(kDemo / "frames/desk.jpg"));
        cv::Mat portrait;
        cv::resize(loadColour(kDemo / "frames/desk_portrait.jpg"), portrait, kFrame);
        s.backgrounds.push_back(portrait);
        for (unsigned i = 0; i < 6; ++i) s.backgrounds.push_back(clutterBackground(900 + i));

        Look ordinary;
        Look tilt = ordinary;
        tilt.tiltMin = 60, tilt.tiltMax = 70, tilt.sizeMin = 280, tilt.sizeMax = 420;
        Look blur = ordinary;
        blur.tiltMax = 40, blur.motionMin = 9, blur.motionMax = 15;
        Look small = ordinary;
        small.tiltMax = 30, small.areaShare = 0.06;
        Look occluded = ordinary;
        occluded.tiltMax = 40, occluded.occlusion = 0.3;
        Look dark = ordinary;
        dark.tiltMax = 40, dark.gainMin = 0.15, dark.gainMax = 0.25, dark.noiseMax = 3.0, dark.jpeg = 75;
        s.classes = {{"ordinary", ordinary, true, false, {}}, {"tilt 60-70", tilt, true, false, {}}, {"blur 9-15", blur, true, false, {}},
                     {"small card", small, true, false, {}}, {"occluded", occluded, true, false, {}}, {"low light", dark, true, false, {}},
                     {"no card", ordinary, false, false, {}}, {"other cards", ordinary, false, true, {}}};
        std::mt19937 rng(7);
        unsigned otherSeed = 5000;
        for (auto& c : s.classes) {
            const int n = c.withCard ? gViews : (c.otherCards ? std::max(1, gNegatives / 3) : gNegatives);
            for (int i = 0; i < n; ++i) {
                View v;
                const cv::Mat& bg = s.backgrounds[rng() % s.backgrounds.size()];
                if (c.withCard) {
                    v.card = i % kShown;
                    const cv::Mat& card = s.colour[static_cast<std::size_t>(v.card)];
                    v.corners = placeCard(c.look, static_cast<double>(card.cols) / card.rows, rng);
                    v.gray = photograph(bg, &card, v.corners, c.look, rng);
                } else if (c.otherCards) {
                    const cv::Mat other = (otherSeed % 2) ? blotchPicture(otherSeed) : shapesPicture(otherSeed);
                    ++otherSeed;
                    v.gray = photograph(bg, &other, placeCard(c.look, static_cast<double>(other.cols) / other.rows, rng), c.look, rng);
                } else {
                    // The background alone, moved and turned a little so that no two frames are the same.
                    cv::Mat moved;
                    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(320, 240), std::uniform_real_distribution<double>(-20, 20)(rng),
                                                              std::uniform_real_distribution<double>(1.0, 1.6)(rng));
                    cv::warpAffine(bg, moved, m, kFrame, cv::INTER_LINEAR, cv::BORDER_REFLECT);
                    v.gray = photograph(moved, nullptr, {}, c.look, rng);
                }
                c.views.push_back(std::move(v));
            }
            if (c.withCard) {
                for (int i = 0; i < 4; ++i) s.timingViews.push_back(c.views[static_cast<std::size_t>(i)]);
            }
        }
        // The tiger card moving across the desk and turning, 2 px and half a degree a frame,
        // in steady light (a camera's exposure does not jump between frames), new noise each frame.
        const double aspect = static_cast<double>(s.colour[0].cols) / s.colour[0].rows;
        for (int i = 0; i < 60; ++i) {
            const Corners c = viewCorners(aspect, 25 + i * 0.2, 0.6, -10 + i * 0.5, 300, 260 + i * 2.0, 240 + std::sin(i * 0.1) * 20);
            std::mt19937 frameRng(1000);
            s.moving.push_back(photograph(s.backgrounds[0], &s.colour[0], c, ordinary, frameRng));
        }
        return s;
    }();
    return s;
}

float largestError(const Corners& a, const Corners& b) {
    float m = 0;
    for (std::size_t i = 0; i < 4; ++i) m = std::max(m, static_cast<float>(cv::norm(a[i] - b[i])));
    return m;
}

// ---- Timings ----

template <class Find>
void timeViews(benchmark::State& state, Find find) {
    Setup& s = setup();
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        const View& v = s.timingViews[i++ % s.timingViews.size()];
        found += find(v);
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

void BM_PlainPipeline_OneTarget(benchmark::State& state) {
    PlainPipeline plain;
    timeViews(state, [&](const View& v) { return plain.find(v.gray, setup().plain[static_cast<std::size_t>(v.card)]).has_value(); });
}
BENCHMARK(BM_PlainPipeline_OneTarget)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void detectionBenchmark(benchmark::State& state, int size) {
    ImageDetector detector;
    timeViews(state, [&](const View& v) {
        const Setup& s = setup();
        const TargetDatabase& db = size == 1 ? *s.single[static_cast<std::size_t>(v.card)] : size == 20 ? *s.db20 : *s.db50;
        const auto d = detector.detect(v.gray, db);
        const std::string& name = s.names[static_cast<std::size_t>(v.card)];
        return std::any_of(d.begin(), d.end(), [&](const Detection& x) { return db.targets()[static_cast<std::size_t>(x.target)].name == name; });
    });
}
void BM_Detection_1Target(benchmark::State& state) { detectionBenchmark(state, 1); }
void BM_Detection_20Targets(benchmark::State& state) { detectionBenchmark(state, 20); }
void BM_Detection_50Targets(benchmark::State& state) { detectionBenchmark(state, 50); }
BENCHMARK(BM_Detection_1Target)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Detection_20Targets)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Detection_50Targets)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Frame i of a back-and-forth walk through the sequence, so that every frame follows its neighbour.
std::size_t pingPong(std::size_t i, std::size_t n) {
    const std::size_t period = 2 * (n - 1);
    const std::size_t k = i % period;
    return k < n ? k : period - k;
}

void BM_PlainPipeline_Moving(benchmark::State& state) {
    Setup& s = setup();
    PlainPipeline plain;
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        auto r = plain.find(s.moving[pingPong(i++, s.moving.size())], s.plain[0]);
        found += r.has_value();
        benchmark::DoNotOptimize(r);
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlainPipeline_Moving)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Tracking_50Targets(benchmark::State& state) {
    Setup& s = setup();
    FrameTracker tracker(s.db50);
    if (tracker.process(s.moving[0]).sightings.empty()) fail("the moving card is not found in its first frame");
    std::size_t i = 1, followed = 0, detections = 0;
    for (auto _ : state) {
        auto o = tracker.process(s.moving[pingPong(i++, s.moving.size())]);
        followed += std::any_of(o.sightings.begin(), o.sightings.end(), [](const auto& x) { return x.target == 0; });
        detections += o.detectionRan;
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(followed), benchmark::Counter::kAvgIterations);
    state.counters["detections"] = benchmark::Counter(static_cast<double>(detections), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Tracking_50Targets)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// ---- The table ----

struct Tally {
    int views = 0, found = 0, falsePositives = 0;
    std::vector<float> errors;
    std::vector<double> times;
    void hit(const Corners& got, const View& v) {
        const float e = largestError(got, v.corners);
        if (e <= std::max(4.0, 0.1 * quadSize(v.corners))) {
            ++found;
            errors.push_back(e);
        } else {
            ++falsePositives;
        }
    }
    static double median(std::vector<double> x) {
        if (x.empty()) return 0;
        std::sort(x.begin(), x.end());
        return x[x.size() / 2];
    }
    std::string row(bool withCard) const {
        std::vector<double> e(errors.begin(), errors.end());
        const double worst = e.empty() ? 0 : *std::max_element(e.begin(), e.end());
        char b[200];
        if (withCard) {
            std::snprintf(b, sizeof b, "%6.3f %9.2f %9.2f %6d %8.2f", double(found) / std::max(1, views), median(e), worst,
                          falsePositives, median(times));
        } else {
            std::snprintf(b, sizeof b, "%6s %9s %9s %6d %8.2f", "-", "-", "-", falsePositives, median(times));
        }
        return b;
    }
};

struct TableResult {
    std::map<std::string, std::array<Tally, 4>> byClass;  // 1, 20, 50 targets, plain
};

TableResult table() {
    Setup& s = setup();
    ImageDetector detector;
    PlainPipeline plain;
    TableResult out;
    for (const auto& c : s.classes) {
        auto& t = out.byClass[c.name];
        for (std::size_t k = 0; k < c.views.size(); ++k) {
            const View& v = c.views[k];
            const std::size_t shown = v.card >= 0 ? static_cast<std::size_t>(v.card) : k % kShown;
            const TargetDatabase* dbs[3] = {s.single[shown].get(), s.db20.get(), s.db50.get()};
            for (int d = 0; d < 3; ++d) {
                Tally& tally = t[static_cast<std::size_t>(d)];
                tally.views += v.card >= 0;
                const auto start = Clock::now();
                const auto found = detector.detect(v.gray, *dbs[d]);
                tally.times.push_back(ms(start, Clock::now()));
                for (const auto& x : found) {
                    const auto& e = dbs[d]->targets()[static_cast<std::size_t>(x.target)];
                    const auto corners = ImageDetector::frameCorners(x.alignment.homography, *e.features);
                    if (v.card >= 0 && e.name == s.names[shown]) tally.hit(corners, v);
                    else ++tally.falsePositives;
                    if (gListFalsePositives && (v.card < 0 || e.name != s.names[shown] || largestError(corners, v.corners) > 4)) {
                        std::printf("  %s, view %zu, %zu targets: %s found (shown: %s), corner error %.1f px, %d matches, %d inliers, "
                                    "likeness %.2f\n",
                                    c.name.c_str(), k, dbs[d]->targets().size(), e.name.c_str(), v.card >= 0 ? s.names[shown].c_str() : "none",
                                    largestError(corners, v.corners), x.matches, x.inliers, x.alignment.similarity);
                    }
                }
            }
            Tally& p = t[3];
            p.views += v.card >= 0;
            const auto start = Clock::now();
            const auto r = plain.find(v.gray, s.plain[shown]);
            p.times.push_back(ms(start, Clock::now()));
            if (r) {
                if (v.card >= 0) p.hit(*r, v);
                else ++p.falsePositives;
            }
        }
    }
    std::printf("\nRecall, corner error (largest of the 4 corners, px), false positives and time per frame (ms, median),\n"
                "%d views a class with a card, %d frames without one, %d with other pictures:\n",
                gViews, gNegatives, std::max(1, gNegatives / 3));
    std::printf("  %-12s %-18s %6s %9s %9s %6s %8s\n", "frames", "who", "recall", "median", "worst", "false", "ms");
    const char* who[4] = {"tracker, 1", "tracker, 20", "tracker, 50", "plain, 1"};
    for (const auto& c : s.classes) {
        for (int d = 0; d < 4; ++d) {
            std::printf("  %-12s %-18s %s\n", d == 0 ? c.name.c_str() : "", who[d], out.byClass[c.name][static_cast<std::size_t>(d)].row(c.withCard).c_str());
        }
    }
    return out;
}

// ---- The database's build and `target rate` ----

void buildCost() {
    Setup& s = setup();
    std::vector<TargetDefinition> defs;
    for (const auto& n : s.names) defs.push_back({n, TargetKind::Image, s.pictures / (n + ".png"), {}, 1.0f});
    const fs::path cache = s.pictures / "TargetCache";
    fs::remove_all(cache);
    cv::setNumThreads(0);
    auto t0 = Clock::now();
    const auto cold = TargetDatabase::build(defs, cache);
    auto t1 = Clock::now();
    const auto warm = TargetDatabase::build(defs, cache);
    auto t2 = Clock::now();
    std::printf("\nThe database of %zu targets built on one thread: %.2f s extracting (%d extracted), %.2f s from the feature "
                "cache (%d read)\n",
                defs.size(), ms(t0, t1) / 1000, cold.extracted, ms(t1, t2) / 1000, warm.fromCache);
}

void ratingForecast() {
    Setup& s = setup();
    // The bench's pictures and a few patterns a printer might be asked for.
    struct Picture {
        std::string name;
        cv::Mat colour;
    };
    std::vector<Picture> pictures;
    for (std::size_t i = 0; i < s.names.size(); ++i) pictures.push_back({s.names[i], s.colour[i]});
    std::mt19937 rng(99);
    cv::Mat noise(640, 480, CV_8UC3);
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(255));
    pictures.push_back({"uniform noise", noise});
    cv::Mat coarse;
    cv::resize(noise(cv::Rect(0, 0, 24, 32)), coarse, cv::Size(480, 640), 0, 0, cv::INTER_NEAREST);
    pictures.push_back({"coarse noise", coarse});
    cv::Mat checker(640, 480, CV_8UC3);
    for (int y = 0; y < checker.rows; ++y)
        for (int x = 0; x < checker.cols; ++x) checker.at<cv::Vec3b>(y, x) = (x / 40 + y / 40) % 2 ? cv::Vec3b(230, 230, 230) : cv::Vec3b(20, 20, 20);
    pictures.push_back({"checker", checker});
    cv::Mat gradient(640, 480, CV_8UC3);
    for (int y = 0; y < gradient.rows; ++y) gradient.row(y).setTo(cv::Scalar(y * 0.3, 120, 255 - y * 0.3));
    cv::circle(gradient, cv::Point(240, 320), 120, cv::Scalar(30, 200, 60), cv::FILLED, cv::LINE_AA);
    pictures.push_back({"gradient and a disc", gradient});
    cv::Mat text(640, 480, CV_8UC3, cv::Scalar(250, 250, 250));
    for (int i = 0; i < 12; ++i) cv::putText(text, "ABCDEFGH", cv::Point(20, 50 + i * 48), cv::FONT_HERSHEY_SIMPLEX, 1.4, cv::Scalar(0, 0, 0), 3);
    pictures.push_back({"repeated text", text});
    pictures.push_back({"soft blotches", [] {
                            cv::Mat b = blotchPicture(77);
                            cv::GaussianBlur(b, b, cv::Size(0, 0), 12);
                            return b;
                        }()});

    const int kViewsEach = 20;
    std::printf("\n`target rate` against recognition: each picture in %d ordinary views, alone in the database:\n", kViewsEach);
    std::printf("  %-22s %8s %7s  %s\n", "picture", "features", "rating", "found");
    int goodViews = 0, goodFound = 0, poorViews = 0, poorFound = 0;
    double worstGood = 1, worstPoor = 0;
    ImageDetector detector;
    Look look;
    for (const auto& p : pictures) {
        const fs::path file = s.pictures / ("rated-" + std::to_string(&p - pictures.data()) + ".png");
        cv::imwrite(file.string(), p.colour);
        auto rating = TargetTools::rate(file);
        if (!rating) fail(rating.error().text());
        auto gray = GrayImage::load(file);
        auto features = TargetDatabase::prepare(*gray);
        int found = 0;
        if (features) {
            auto db = TargetDatabase::fromEntries({{p.name, {}, 1.0f, *features}});
            for (int i = 0; i < kViewsEach; ++i) {
                View v;
                v.corners = placeCard(look, static_cast<double>(p.colour.cols) / p.colour.rows, rng);
                v.gray = photograph(s.backgrounds[rng() % s.backgrounds.size()], &p.colour, v.corners, look, rng);
                for (const auto& d : detector.detect(v.gray, *db)) {
                    found += largestError(ImageDetector::frameCorners(d.alignment.homography, **features), v.corners) <=
                             std::max(4.0, 0.1 * quadSize(v.corners));
                }
            }
        }
        const double share = double(found) / kViewsEach;
        std::printf("  %-22s %8d %7d  %.2f %s\n", p.name.c_str(), rating->features, rating->rating, share, rating->hint.c_str());
        if (rating->rating >= 3) goodViews += kViewsEach, goodFound += found, worstGood = std::min(worstGood, share);
        if (rating->rating <= 1) poorViews += kViewsEach, poorFound += found, worstPoor = std::max(worstPoor, share);
    }
    std::printf("  rated 3 or more: found in %.2f of their views (the least found: %.2f); rated 1 or less: %.2f (the most "
                "found: %.2f)\n",
                goodViews ? double(goodFound) / goodViews : 0.0, worstGood, poorViews ? double(poorFound) / poorViews : 0.0, worstPoor);
}

// Collects the per-frame times for the ratios (the medians of the repetitions, when there are several).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") medians[name] = r.GetAdjustedRealTime();
            } else {
                times[name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double time(const std::string& name) const {
        if (auto it = medians.find(name); it != medians.end()) return it->second;
        auto it = times.find(name);
        return it == times.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> times, medians;
};

}  // namespace

int main(int argc, char** argv) {
    // The machine may be shared: each benchmark runs three times, the runs interleaved at
    // random, and the ratios are taken from the medians (options given on the command line win).
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.starts_with("--views=")) gViews = std::max(6, std::atoi(a.c_str() + 8));
        else if (a.starts_with("--negatives=")) gNegatives = std::max(3, std::atoi(a.c_str() + 12));
        else if (a == "--no-timings") gTimings = false;
        else if (a == "--list-false-positives") gListFalsePositives = true;
        else args.push_back(argv[i]);
    }
    std::string reps = "--benchmark_repetitions=3", interleave = "--benchmark_enable_random_interleaving=true";
    auto given = [&](const char* option) {
        return std::any_of(args.begin() + 1, args.end(), [&](const char* a) { return std::string(a).starts_with(option); });
    };
    if (!given("--benchmark_repetitions")) args.push_back(reps.data());
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    argv = args.data();
    argc = count;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const auto t0 = Clock::now();
    setup();
    std::printf("Frames made in %.1f s\n", ms(t0, Clock::now()) / 1000);
    if (gTimings) {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        auto ratio = [&](const char* a, const char* b) { return reporter.time(b) > 0 ? reporter.time(a) / reporter.time(b) : 0.0; };
        std::printf("\nPer frame in this run (medians):\n");
        for (const char* name : {"BM_PlainPipeline_OneTarget", "BM_Detection_1Target", "BM_Detection_20Targets",
                                 "BM_Detection_50Targets", "BM_PlainPipeline_Moving", "BM_Tracking_50Targets"}) {
            std::printf("  %-28s %7.2f ms\n", name, reporter.time(name));
        }
        std::printf("\nRatios in this run (lower is faster):\n");
        for (const char* name : {"BM_Detection_1Target", "BM_Detection_20Targets", "BM_Detection_50Targets"}) {
            std::printf("  %-24s / plain pipeline with one target:  %.2f\n", name + 3, ratio(name, "BM_PlainPipeline_OneTarget"));
        }
        std::printf("  %-24s / plain pipeline on the same frames: %.2f\n", "following a found card",
                    ratio("BM_Tracking_50Targets", "BM_PlainPipeline_Moving"));
    }
    table();
    buildCost();
    ratingForecast();
    fs::remove_all(setup().pictures);
    benchmark::Shutdown();
    return 0;
}
