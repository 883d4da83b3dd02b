// The image tracker against a plain OpenCV pipeline, on the same 640 × 480 frames in one run.
//
// The plain pipeline, per frame: ORB with 1,000 features on the frame, brute-force Hamming
// matching (k = 2) against the ORB features of one target with Lowe's ratio test (0.75), and a
// RANSAC homography (3 px); a target counts as found with 10 inliers or more.
//
// Frames: the demo cards "photographed" over the demo desk picture by the code below: tilt up
// to 50°, card height 200 to 380 px, any turn in the picture's plane, blur, noise, uneven light,
// JPEG compression. The tracker's database holds 20 targets: the 3 demo cards and 17 generated
// pictures of shapes and letters (and 30 for a second detection figure).
//
//   BM_PlainPipeline_OneTarget     the plain pipeline with the tiger card, per frame
//   BM_Detection_20Targets         ImageDetector::detect over the 20 targets, same frames
//   BM_Detection_30Targets         the same over 30 targets
//   BM_PlainPipeline_Moving        the plain pipeline on a moving-card sequence, per frame
//   BM_Tracking_20Targets          FrameTracker::process following the card on that sequence
//
// After the timings it prints the ratios and the accuracy of both on 120 views of the cards
// and 60 frames without them: recall, median of the largest corner error, false positives.
//
//   bench_tracker [--benchmark_* options]
#include <benchmark/benchmark.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

namespace {

namespace fs = std::filesystem;
using namespace engine::ar;
using Corners = std::array<cv::Point2f, 4>;

const fs::path kDemo = fs::path(OSTREL_SOURCE_DIR) / "content/demo";

[[noreturn]] void fail(const std::string& why) {
    std::cerr << "bench_tracker: " << why << "\n";
    std::exit(1);
}

// ---- Pictures and views ----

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

struct View {
    cv::Mat gray;
    int card = -1;  // index into the cards, -1: none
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

// The card (or nothing) lying over the desk, photographed: warped at twice the size and scaled
// down, light, blur, noise and a JPEG round trip.
cv::Mat photograph(const cv::Mat& desk, const cv::Mat* card, const Corners& corners, std::mt19937& rng) {
    auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    cv::Mat frame;
    desk.convertTo(frame, CV_32FC3);
    if (card) {
        const int k = 2;
        const std::vector<cv::Point2f> src = {{0, 0}, {static_cast<float>(card->cols), 0},
                                              {static_cast<float>(card->cols), static_cast<float>(card->rows)},
                                              {0, static_cast<float>(card->rows)}};
        std::vector<cv::Point2f> dst;
        for (const auto& c : corners) dst.push_back(c * static_cast<float>(k));
        // Edge-convention corners into OpenCV's pixel-centre convention.
        const cv::Matx33d h = cv::Matx33d(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1) * cv::Matx33d(cv::getPerspectiveTransform(src, dst)) *
                              cv::Matx33d(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
        cv::Mat big, mask, warped, alpha;
        const cv::Size bigSize(desk.cols * k, desk.rows * k);
        cv::warpPerspective(*card, big, cv::Mat(h), bigSize, cv::INTER_LINEAR);
        cv::warpPerspective(cv::Mat(card->size(), CV_8U, cv::Scalar(255)), mask, cv::Mat(h), bigSize, cv::INTER_LINEAR);
        cv::resize(big, warped, desk.size(), 0, 0, cv::INTER_AREA);
        cv::resize(mask, alpha, desk.size(), 0, 0, cv::INTER_AREA);
        warped.convertTo(warped, CV_32FC3);
        alpha.convertTo(alpha, CV_32F, 1.0 / 255);
        cv::Mat alpha3;
        cv::merge(std::vector<cv::Mat>{alpha, alpha, alpha}, alpha3);
        frame = frame.mul(cv::Scalar::all(1) - alpha3) + warped.mul(alpha3);
    }
    const double gain = u(0.7, 1.15), gx = u(-0.3, 0.3), gy = u(-0.3, 0.3);
    for (int y = 0; y < frame.rows; ++y) {
        auto* row = frame.ptr<cv::Vec3f>(y);
        for (int x = 0; x < frame.cols; ++x) {
            const float l = static_cast<float>(gain * (1 + gx * (x / double(frame.cols) - 0.5) + gy * (y / double(frame.rows) - 0.5)));
            row[x] *= l;
        }
    }
    const double blur = u(0.0, 1.5);
    if (blur > 0.2) cv::GaussianBlur(frame, frame, cv::Size(0, 0), blur);
    cv::Mat noise(frame.size(), CV_32FC3);
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(u(0.0, 4.0)));
    frame += noise;
    cv::Mat out;
    frame.convertTo(out, CV_8UC3);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", out, jpeg, {cv::IMWRITE_JPEG_QUALITY, 85});
    return cv::imdecode(jpeg, cv::IMREAD_GRAYSCALE);
}

Corners randomCorners(double aspect, std::mt19937& rng, cv::Size frame) {
    auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    for (;;) {
        Corners c = viewCorners(aspect, u(0, 50), u(0, 2 * CV_PI), u(-180, 180), u(200, 380), frame.width / 2.0 + u(-60, 60),
                                frame.height / 2.0 + u(-40, 40));
        bool inside = true;
        for (const auto& p : c) inside = inside && p.x >= 2 && p.y >= 2 && p.x <= frame.width - 2 && p.y <= frame.height - 2;
        if (inside) return c;
    }
}

// ---- The two pipelines ----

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

struct Setup {
    std::vector<std::string> cardNames{"tiger", "panda", "elephant"};
    std::vector<cv::Mat> cardsColour, cardsGray;
    std::shared_ptr<const TargetDatabase> db20, db30;
    std::vector<PlainTarget> plain;
    std::vector<View> timingViews;     // views of the tiger card
    std::vector<cv::Mat> moving;       // a sequence of the tiger card moving
    std::vector<View> accuracyViews;   // 120 with a card, 60 without
};

Setup& setup() {
    static Setup s = [] {
        cv::setNumThreads(0);
        Setup s;
        const cv::Mat desk = loadColour(kDemo / "frames/desk.jpg");
        std::vector<TargetDatabase::Entry> entries;
        for (const auto& name : s.cardNames) {
            s.cardsColour.push_back(loadColour(kDemo / "AnimalCard/target" / (name + ".png")));
            auto gray = GrayImage::load(kDemo / "AnimalCard/target" / (name + ".png"));
            if (!gray) fail(gray.error().text());
            s.cardsGray.push_back(*gray);
            auto f = TargetDatabase::prepare(*gray);
            if (!f) fail(f.error().text());
            entries.push_back({name, {}, 1.0f, *f});
        }
        for (unsigned i = 0; i < 27; ++i) {
            cv::Mat g;
            cv::cvtColor(shapesPicture(100 + i), g, cv::COLOR_BGR2GRAY);
            auto f = TargetDatabase::prepare(g);
            if (!f) fail(f.error().text());
            entries.push_back({"shapes" + std::to_string(i), {}, 1.0f, *f});
            if (entries.size() == 20) s.db20 = TargetDatabase::fromEntries(entries);
        }
        s.db30 = TargetDatabase::fromEntries(entries);
        PlainPipeline plain;
        for (const auto& g : s.cardsGray) s.plain.push_back(plain.prepare(g));

        std::mt19937 rng(7);
        const double aspect = static_cast<double>(s.cardsColour[0].cols) / s.cardsColour[0].rows;
        for (int i = 0; i < 12; ++i) {
            View v;
            v.card = 0;
            v.corners = randomCorners(aspect, rng, desk.size());
            v.gray = photograph(desk, &s.cardsColour[0], v.corners, rng);
            s.timingViews.push_back(std::move(v));
        }
        // The tiger card moving across the desk and turning, 2 px and half a degree a frame,
        // in steady light (a camera's exposure does not jump between frames), new noise each frame.
        for (int i = 0; i < 60; ++i) {
            const Corners c = viewCorners(aspect, 25 + i * 0.2, 0.6, -10 + i * 0.5, 300, 260 + i * 2.0, 240 + std::sin(i * 0.1) * 20);
            std::mt19937 frameRng(1000);
            s.moving.push_back(photograph(desk, &s.cardsColour[0], c, frameRng));
        }
        for (int card = 0; card < 3; ++card) {
            for (int i = 0; i < 40; ++i) {
                View v;
                v.card = card;
                v.corners = randomCorners(aspect, rng, desk.size());
                v.gray = photograph(desk, &s.cardsColour[static_cast<std::size_t>(card)], v.corners, rng);
                s.accuracyViews.push_back(std::move(v));
            }
        }
        // Frames without any of the cards: the desk alone, and pictures that are not targets.
        for (int i = 0; i < 60; ++i) {
            View v;
            if (i % 2 == 0) {
                v.gray = photograph(desk, nullptr, {}, rng);
            } else {
                const cv::Mat other = shapesPicture(5000 + i);
                v.gray = photograph(desk, &other, randomCorners(aspect, rng, desk.size()), rng);
            }
            s.accuracyViews.push_back(std::move(v));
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

void BM_PlainPipeline_OneTarget(benchmark::State& state) {
    Setup& s = setup();
    PlainPipeline plain;
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        auto r = plain.find(s.timingViews[i % s.timingViews.size()].gray, s.plain[0]);
        found += r.has_value();
        ++i;
        benchmark::DoNotOptimize(r);
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlainPipeline_OneTarget)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Detection_20Targets(benchmark::State& state) {
    Setup& s = setup();
    ImageDetector detector;
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        auto d = detector.detect(s.timingViews[i % s.timingViews.size()].gray, *s.db20);
        found += std::any_of(d.begin(), d.end(), [](const Detection& x) { return x.target == 0; });
        ++i;
        benchmark::DoNotOptimize(d);
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Detection_20Targets)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Detection_30Targets(benchmark::State& state) {
    Setup& s = setup();
    ImageDetector detector;
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        auto d = detector.detect(s.timingViews[i % s.timingViews.size()].gray, *s.db30);
        found += std::any_of(d.begin(), d.end(), [](const Detection& x) { return x.target == 0; });
        ++i;
        benchmark::DoNotOptimize(d);
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Detection_30Targets)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
BENCHMARK(BM_PlainPipeline_Moving)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Tracking_20Targets(benchmark::State& state) {
    Setup& s = setup();
    FrameTracker tracker(s.db20);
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
BENCHMARK(BM_Tracking_20Targets)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- Accuracy ----

struct Accuracy {
    int views = 0, found = 0, falsePositives = 0, emptyFrames = 0;
    std::vector<float> errors;
    double median() {
        if (errors.empty()) return 0;
        std::sort(errors.begin(), errors.end());
        return errors[errors.size() / 2];
    }
};

void accuracy() {
    Setup& s = setup();
    Accuracy ours, plainAcc;
    ImageDetector detector;
    PlainPipeline plain;
    for (const View& v : s.accuracyViews) {
        if (v.card >= 0) ++ours.views, ++plainAcc.views;
        else ++ours.emptyFrames, ++plainAcc.emptyFrames;
        for (const auto& d : detector.detect(v.gray, *s.db20)) {
            if (d.target == v.card) {
                ++ours.found;
                ours.errors.push_back(largestError(
                    ImageDetector::frameCorners(d.alignment.homography, *s.db20->targets()[static_cast<std::size_t>(d.target)].features),
                    v.corners));
            } else {
                ++ours.falsePositives;
            }
        }
        for (int card = 0; card < 3; ++card) {
            auto r = plain.find(v.gray, s.plain[static_cast<std::size_t>(card)]);
            if (!r) continue;
            if (card == v.card) {
                ++plainAcc.found;
                plainAcc.errors.push_back(largestError(*r, v.corners));
            } else {
                ++plainAcc.falsePositives;
            }
        }
    }
    std::printf("\nAccuracy on %d views of the 3 cards (tilt up to 50°, blur, noise, light) and %d frames without them:\n",
                ours.views, ours.emptyFrames);
    std::printf("  %-34s %8s %22s %16s\n", "", "recall", "median largest error", "false positives");
    std::printf("  %-34s %8.3f %19.2f px %16d\n", "image tracker (20 targets)", double(ours.found) / ours.views, ours.median(),
                ours.falsePositives);
    std::printf("  %-34s %8.3f %19.2f px %16d\n", "plain pipeline (each card alone)", double(plainAcc.found) / plainAcc.views,
                plainAcc.median(), plainAcc.falsePositives);
}

// Collects the per-frame times for the ratios.
// (the medians of the repetitions, when there are several).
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
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=3", interleave = "--benchmark_enable_random_interleaving=true";
    auto given = [&](const char* option) {
        return std::any_of(argv + 1, argv + argc, [&](const char* a) { return std::string(a).starts_with(option); });
    };
    if (!given("--benchmark_repetitions")) args.push_back(reps.data());
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    argv = args.data();
    argc = count;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    setup();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* a, const char* b) {
        return reporter.time(b) > 0 ? reporter.time(a) / reporter.time(b) : 0.0;
    };
    std::printf("\nPer frame in this run (medians):\n");
    for (const char* name : {"BM_PlainPipeline_OneTarget", "BM_Detection_20Targets", "BM_Detection_30Targets",
                             "BM_PlainPipeline_Moving", "BM_Tracking_20Targets"}) {
        std::printf("  %-28s %7.2f ms\n", name, reporter.time(name));
    }
    std::printf("\nRatios in this run (lower is faster):\n");
    std::printf("  detection with 20 targets / plain pipeline with one target:  %.2f\n",
                ratio("BM_Detection_20Targets", "BM_PlainPipeline_OneTarget"));
    std::printf("  detection with 30 targets / plain pipeline with one target:  %.2f\n",
                ratio("BM_Detection_30Targets", "BM_PlainPipeline_OneTarget"));
    std::printf("  tracking a found target / plain pipeline with one target:    %.2f\n",
                ratio("BM_Tracking_20Targets", "BM_PlainPipeline_Moving"));
    accuracy();
    benchmark::Shutdown();
    return 0;
}
