#include "engine/ar/ImageDetector.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>

#include "engine/ar/GrayImage.h"

namespace engine::ar {

namespace {

constexpr int kAlignWindow = 17;       // Lucas–Kanade window, pixels
// The corner of a 17-pixel window lies about 11.3 pixels from its centre (8 times the square root
// of 2), so a margin of 12 keeps the whole window on the card at full resolution.
constexpr double kAlignMargin = 12.0;  // track points this far inside the card's outline (frame pixels)
constexpr int kMinAlignPoints = 12;
constexpr std::size_t kMaxAlignPoints = 120;

// Divides by the third homogeneous coordinate without testing it; plausible() checks that
// coordinate at the corners before it calls this.
std::array<cv::Point2f, 4> project(const cv::Matx33d& h, const std::array<cv::Point2f, 4>& pts) {
    std::array<cv::Point2f, 4> out;
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Vec3d p = h * cv::Vec3d(pts[i].x, pts[i].y, 1.0);
        out[i] = cv::Point2f(static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2]));
    }
    return out;
}

// Shoelace sum: corners (0,0), (10,0), (10,5), (0,5) give 0 + 50 + 50 + 0, halved to 50; the
// reverse order gives -50.
double quadArea(const std::array<cv::Point2f, 4>& q) {  // signed; positive when clockwise in image rows
    double a = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& p = q[i];
        const auto& n = q[(i + 1) % 4];
        a += static_cast<double>(p.x) * n.y - static_cast<double>(n.x) * p.y;
    }
    return a * 0.5;
}

// Distance of a point from the nearest side of a convex quadrilateral (negative outside).
double insideBy(const std::array<cv::Point2f, 4>& q, cv::Point2f p) {
    // For a 10 × 10 square and the point (3, 4) the sides give 4, 7, 6 and 3, so the result is 3.
    double d = 1e30;
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2d a = q[i], b = q[(i + 1) % 4];
        const cv::Point2d e = b - a;
        const double len = std::hypot(e.x, e.y);
        // A side of no length has no direction to measure from; -1 makes the point count as
        // outside.
        if (len <= 0) return -1;
        // Clockwise in image rows: the inside is on the right of each side.
        d = std::min(d, (e.x * (p.y - a.y) - e.y * (p.x - a.x)) / len);
    }
    return d;
}

std::vector<cv::Point2f> transform(const std::vector<cv::Point2f>& pts, const cv::Matx33d& h) {
    std::vector<cv::Point2f> out;
    if (!pts.empty()) cv::perspectiveTransform(pts, out, cv::Mat(h));
    return out;
}

double cornerShift(const cv::Matx33d& a, const cv::Matx33d& b, const TargetFeatures& t) {
    const auto ca = project(a, t.workCorners()), cb = project(b, t.workCorners());
    double m = 0;
    for (std::size_t i = 0; i < 4; ++i) m = std::max(m, static_cast<double>(cv::norm(ca[i] - cb[i])));
    return m;
}

// Motion blur: the frame's picture loses its fine change along the direction it moved in, and
// only there. That direction is where the frame's change has fallen most against the sharp
// picture's, measured against the direction across it (so that a frame that is merely softer
// or sharper all over counts as no motion); the length is the smear of the picture along it
// that makes it most like the frame. Smears `picture` so (true), or leaves it for a frame
// without motion (false).
bool smearLike(cv::Mat& picture, const cv::Mat& frame, const cv::Mat& cardMask) {
    constexpr double kMinLoss = 2.0;   // of change along the motion against across it
    constexpr int kMaxLength = 25;      // of the smear, pixels
    cv::Mat mask;
    cv::erode(cardMask, mask, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9)));
    if (cv::countNonZero(mask) < 200) return false;
    auto along = [](const cv::Vec3d& t, double a) {
        const double c = std::cos(a), s = std::sin(a);
        return c * c * t[0] + 2 * c * s * t[1] + s * s * t[2];
    };
    // The loss of change along the direction that lost most, and that direction.
    auto motion = [&](const cv::Mat& p, const cv::Mat& f, const cv::Mat& m) {
        cv::Mat pgx, pgy, fgx, fgy;
        cv::Sobel(p, pgx, CV_32F, 1, 0);
        cv::Sobel(p, pgy, CV_32F, 0, 1);
        cv::Sobel(f, fgx, CV_32F, 1, 0);
        cv::Sobel(f, fgy, CV_32F, 0, 1);
        const cv::Vec3d tp(cv::mean(pgx.mul(pgx), m)[0], cv::mean(pgx.mul(pgy), m)[0], cv::mean(pgy.mul(pgy), m)[0]);
        const cv::Vec3d tf(cv::mean(fgx.mul(fgx), m)[0], cv::mean(fgx.mul(fgy), m)[0], cv::mean(fgy.mul(fgy), m)[0]);
        std::pair<double, double> best{0, 0};
        for (int i = 0; i < 36; ++i) {
            const double a = CV_PI * i / 36;
            const double fa = along(tf, a), fc = along(tf, a + CV_PI / 2);
            if (fa <= 1e-6 || fc <= 1e-6) continue;
            const double l = (along(tp, a) / fa) / (along(tp, a + CV_PI / 2) / fc);
            if (l > best.first) best = {l, a};
        }
        return best;
    };
    // Half-size pictures tell whether there is motion for a quarter of the work; the full-size
    // ones tell its direction precisely enough.
    const cv::Size halfSize(std::max(1, picture.cols / 2), std::max(1, picture.rows / 2));
    cv::Mat ph, fh, mh;
    cv::resize(picture, ph, halfSize, 0, 0, cv::INTER_AREA);
    cv::resize(frame, fh, halfSize, 0, 0, cv::INTER_AREA);
    cv::resize(mask, mh, halfSize, 0, 0, cv::INTER_NEAREST);
    if (motion(ph, fh, mh).first < kMinLoss * 0.8) return false;
    const auto [loss, angle] = motion(picture, frame, mask);
    if (loss < kMinLoss) return false;
    cv::Mat p32, f32;
    picture.convertTo(p32, CV_32F);
    frame.convertTo(f32, CV_32F);
    // Both turned so that the motion runs across (on a canvas that holds the whole turned
    // picture): a smear is then an average along each row, and every other row is enough to
    // weigh it.
    cv::Size canvas;
    const cv::Matx23d turn = GrayImage::turnWhole(p32.size(), angle * 180 / CV_PI, canvas);
    cv::Mat pt, ft, mt;
    cv::warpAffine(p32, pt, cv::Mat(turn), canvas, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::warpAffine(f32, ft, cv::Mat(turn), canvas, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::warpAffine(mask, mt, cv::Mat(turn), canvas, cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::erode(mt, mt, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kMaxLength, 1)));
    const cv::Size rows(canvas.width, std::max(1, canvas.height / 2));
    cv::resize(ft, ft, rows, 0, 0, cv::INTER_NEAREST);
    cv::resize(mt, mt, rows, 0, 0, cv::INTER_NEAREST);
    if (cv::countNonZero(mt) < 200) return false;
    cv::Scalar fm, fs;
    cv::meanStdDev(ft, fm, fs, mt);
    if (fs[0] <= 1e-6) return false;
    ft -= fm[0];
    auto likeness = [&](int l) {
        cv::Mat smeared;
        cv::blur(pt, smeared, cv::Size(l, 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        cv::resize(smeared, smeared, rows, 0, 0, cv::INTER_NEAREST);
        cv::Scalar sm, ss;
        cv::meanStdDev(smeared, sm, ss, mt);
        if (ss[0] <= 1e-6) return -2.0;
        smeared -= sm[0];
        return cv::mean(smeared.mul(ft), mt)[0] / (ss[0] * fs[0]);
    };
    // Coarse steps, then the odd lengths beside the best.
    int length = 1;
    double best = likeness(1);
    for (int l = 5; l <= kMaxLength; l += 4) {
        const double n = likeness(l);
        if (n > best) best = n, length = l;
    }
    for (int l : {length - 2, length + 2}) {
        if (l < 3 || l > kMaxLength) continue;
        const double n = likeness(l);
        if (n > best) best = n, length = l;
    }
    if (length < 3) return false;
    cv::Mat smeared, back;
    cv::blur(pt, smeared, cv::Size(length, 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    cv::warpAffine(smeared, back, cv::Mat(turn), picture.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    back.convertTo(picture, CV_8U);
    return true;
}

}  // namespace

// Shares its scale step with TargetFeatures. The last argument, the FAST threshold, is half of
// OpenCV's default 20, so fainter corners are taken too.
ImageDetector::ImageDetector()
    : orb_(cv::ORB::create(kFrameFeatures, TargetFeatures::kLevelScale, kFrameLevels, 15, 0, 2, cv::ORB::HARRIS_SCORE,
                           31, 10)) {}

// Half a pixel turns OpenCV's pixel centres into distances from the edge: a corner at (-0.5, -0.5)
// comes out as (0, 0).
std::array<cv::Point2f, 4> ImageDetector::frameCorners(const cv::Matx33d& homography, const TargetFeatures& target) {
    auto c = project(homography, target.workCorners());
    for (auto& p : c) p += cv::Point2f(0.5f, 0.5f);
    return c;
}

// The order of the tests matters: finite numbers first, then a positive third coordinate at every
// corner, and only then the projection that divides by it.
bool ImageDetector::plausible(const cv::Matx33d& h, const TargetFeatures& target, cv::Size frame) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (!std::isfinite(h(r, c))) return false;
        }
    }
    const auto corners = target.workCorners();
    for (const auto& p : corners) {
        // This coordinate is linear across the target, so being positive at the four corners makes
        // it positive over the whole card.
        if (h(2, 0) * p.x + h(2, 1) * p.y + h(2, 2) <= 1e-9 * std::abs(h(2, 2))) return false;  // behind the camera
    }
    const auto q = project(h, corners);
    // In a 640 × 480 frame (307,200 pixels) the area has to lie between 614.4 and 2,764,800; the
    // floor of 400 takes over in frames under 200,000 pixels. The negated form of the test also
    // refuses a NaN.
    const double frameArea = static_cast<double>(frame.area());
    const double area = quadArea(q);
    // Clockwise like the target (a mirrored card is no card), between a small patch and a card
    // held far closer than the camera can focus.
    if (!(area >= std::max(400.0, frameArea * 0.002) && area <= frameArea * 9.0)) return false;
    std::vector<cv::Point2f> poly(q.begin(), q.end());
    // A quadrilateral with one corner pushed inwards can still have a positive area.
    if (!cv::isContourConvex(poly)) return false;
    double shortest = 1e30, longest = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const double len = cv::norm(q[(i + 1) % 4] - q[i]);
        shortest = std::min(shortest, len);
        longest = std::max(longest, len);
    }
    // With a longest side of 200 pixels the shortest needs at least 24.
    if (shortest < 12.0 || shortest < longest * 0.12) return false;
    // No corner absurdly far outside the frame.
    const double reach = 3.0 * std::max(frame.width, frame.height);
    // For 640 × 480 the reach is 1920 from the frame's centre, so x may run from -1600 to 2240.
    for (const auto& p : q) {
        if (std::abs(p.x - frame.width * 0.5) > reach || std::abs(p.y - frame.height * 0.5) > reach) return false;
    }
    return true;
}

std::vector<Detection> ImageDetector::detect(const cv::Mat& gray, const TargetDatabase& db, const std::vector<bool>& skip) {
    if (db.targets().empty() || gray.empty()) return {};
    auto found = detectIn(gray, gray, 1, db, skip);
    // Nothing in a frame that may be smeared by motion: its half-size picture smears half as far,
    // and its features are those of the targets' smaller scales.
    if (found.empty() && std::min(gray.cols, gray.rows) >= 2 * kMinHalfSide) {
        cv::Mat half;
        cv::pyrDown(gray, half);
        found = detectIn(gray, half, 2, db, skip);
    }
    return found;
}

std::vector<Detection> ImageDetector::detectIn(const cv::Mat& gray, const cv::Mat& looked, int scale, const TargetDatabase& db,
                                               const std::vector<bool>& skip) {
    std::vector<Detection> found;
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    orb_->detectAndCompute(looked, cv::noArray(), keypoints, descriptors);
    if (descriptors.rows < kMinMatches) return found;
    // Into the frame's pixels (a half-size pixel x lies at 2x).
    for (auto& k : keypoints) k.pt *= static_cast<float>(scale);

    const auto neighbours = db.index().knn(descriptors, kNeighbours, kMaxDistance);
    const std::size_t targets = db.targets().size();
    struct Match {
        int keypoint;      // of the target
        cv::Point2f frame;
        int distance;
    };
    std::vector<std::vector<Match>> votes(targets);
    std::vector<int> seenIn(targets, -1);  // the query in which a target last had its vote weighed
    for (std::size_t q = 0; q < neighbours.size(); ++q) {
        const auto& n = neighbours[q];
        // The ratio test within each target: a frame feature votes for a target when its nearest
        // point there is clearly nearer than the next other point of the same target. Points of
        // other targets do not count against it (with 50 targets some descriptor elsewhere is
        // always about as near); the geometry below sorts out the votes that do not fit.
        for (std::size_t i = 0; i < n.size(); ++i) {
            const int target = db.targetOfRow(n[i].row);
            if (seenIn[static_cast<std::size_t>(target)] == static_cast<int>(q)) continue;  // its nearest came first
            seenIn[static_cast<std::size_t>(target)] = static_cast<int>(q);
            if (static_cast<std::size_t>(target) < skip.size() && skip[static_cast<std::size_t>(target)]) continue;
            const int keypoint = db.keypointOfRow(n[i].row);
            const auto& kps = db.targets()[static_cast<std::size_t>(target)].features->keypoints;
            const cv::Point2f at = kps[static_cast<std::size_t>(keypoint)].pt;
            int second = -1;
            for (std::size_t j = i + 1; j < n.size() && second < 0; ++j) {
                if (db.targetOfRow(n[j].row) != target) continue;
                const cv::Point2f p2 = kps[static_cast<std::size_t>(db.keypointOfRow(n[j].row))].pt;
                if (cv::norm(p2 - at) > kSamePoint) second = n[j].distance;
            }
            // Not among the neighbours: no nearer than the farthest of them, when they are all there are.
            if (second < 0 && static_cast<int>(n.size()) == kNeighbours) second = n.back().distance;
            const bool distinct = second >= 0 ? n[i].distance < kRatio * second : n[i].distance <= kMaxDistance * 0.75;
            if (distinct) votes[static_cast<std::size_t>(target)].push_back(Match{keypoint, keypoints[q].pt, n[i].distance});
        }
    }

    std::vector<int> order;
    for (std::size_t t = 0; t < targets; ++t) {
        // One frame point per target keypoint: the closest.
        auto& v = votes[t];
        std::sort(v.begin(), v.end(), [](const Match& a, const Match& b) {
            return a.keypoint != b.keypoint ? a.keypoint < b.keypoint : a.distance < b.distance;
        });
        v.erase(std::unique(v.begin(), v.end(), [](const Match& a, const Match& b) { return a.keypoint == b.keypoint; }),
                v.end());
        if (static_cast<int>(v.size()) >= kMinMatches) order.push_back(static_cast<int>(t));
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return votes[static_cast<std::size_t>(a)].size() > votes[static_cast<std::size_t>(b)].size();
    });
    if (static_cast<int>(order.size()) > kMaxCandidates) order.resize(kMaxCandidates);

    for (int t : order) {
        const auto& v = votes[static_cast<std::size_t>(t)];
        const TargetFeatures& features = *db.targets()[static_cast<std::size_t>(t)].features;
        std::vector<cv::Point2f> src, dst;
        for (const auto& m : v) {
            src.push_back(features.keypoints[static_cast<std::size_t>(m.keypoint)].pt);
            dst.push_back(m.frame);
        }
        std::vector<unsigned char> mask;
        cv::Mat h = cv::findHomography(src, dst, cv::RANSAC, 5.0, mask, 2000, 0.995);
        if (h.empty()) continue;
        const int inliers = cv::countNonZero(mask);
        if (inliers < kMinInliers || inliers < static_cast<int>(v.size()) / 5) continue;
        const cv::Matx33d rough(h);
        if (!plausible(rough, features, gray.size())) continue;
        auto aligned = align(gray, features, rough);
        // The picture itself must be what the frame shows there, not just a few corners of it.
        if (!aligned || aligned->similarity < kMinSimilarity) continue;
        Detection d;
        d.target = t;
        d.alignment = std::move(*aligned);
        d.matches = static_cast<int>(v.size());
        d.inliers = inliers;
        found.push_back(std::move(d));
    }
    // Two pictures found in one place (cards that share most of their design, such as the pages
    // of a calendar): the one that looks more like the frame is the card.
    std::vector<Detection> kept;
    for (auto& d : found) {
        const auto& fd = *db.targets()[static_cast<std::size_t>(d.target)].features;
        bool beaten = false;
        for (const auto& other : found) {
            if (&other == &d || other.alignment.similarity <= d.alignment.similarity) continue;
            const auto& fo = *db.targets()[static_cast<std::size_t>(other.target)].features;
            beaten = beaten || overlap(frameCorners(d.alignment.homography, fd), frameCorners(other.alignment.homography, fo)) > 0.5;
        }
        if (!beaten) kept.push_back(std::move(d));
    }
    return kept;
}

double ImageDetector::overlap(const std::array<cv::Point2f, 4>& a, const std::array<cv::Point2f, 4>& b) {
    const std::vector<cv::Point2f> pa(a.begin(), a.end()), pb(b.begin(), b.end());
    std::vector<cv::Point2f> both;
    const double common = cv::intersectConvexConvex(pa, pb, both, true);
    const double smaller = std::min(std::abs(quadArea(a)), std::abs(quadArea(b)));
    return smaller > 0 ? std::max(0.0, common) / smaller : 0.0;
}

std::optional<Alignment> ImageDetector::align(const cv::Mat& gray, const TargetFeatures& target,
                                              const cv::Matx33d& start) const {
    if (target.trackPoints.empty() || target.pyramid.empty()) return std::nullopt;
    cv::Matx33d h = start;
    std::optional<Alignment> best;
    bool smeared = false;  // the frame is smeared by motion (measured again in each pass once it is)
    for (int pass = 0; pass < 2; ++pass) {
        const auto quad = project(h, target.workCorners());
        const double scale = std::sqrt(std::max(1e-9, quadArea(quad)) / (static_cast<double>(target.width) * target.height));
        int level = scale >= 1.0 ? 0 : static_cast<int>(std::floor(std::log2(1.0 / scale)));
        level = std::clamp(level, 0, static_cast<int>(target.pyramid.size()) - 1);

        cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(quad.begin(), quad.end()));
        box.x -= 8;
        box.y -= 8;
        box.width += 16;
        box.height += 16;
        box &= cv::Rect(0, 0, gray.cols, gray.rows);
        if (box.width < 24 || box.height < 24) return best;

        // Level pixels into working pixels: x_work = 2^L x_level + (2^L - 1) / 2.
        const double f = std::ldexp(1.0, level);
        const cv::Matx33d fromLevel(f, 0, (f - 1) * 0.5, 0, f, (f - 1) * 0.5, 0, 0, 1);
        const cv::Matx33d toBox(1, 0, -box.x, 0, 1, -box.y, 0, 0, 1);
        cv::Mat predicted;
        cv::warpPerspective(target.pyramid[static_cast<std::size_t>(level)], predicted, cv::Mat(toBox * h * fromLevel),
                            box.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        const cv::Mat seen = gray(box);

        // The points well inside the card's outline.
        const auto projected = transform(target.trackPoints, toBox * h);
        std::array<cv::Point2f, 4> boxQuad;
        for (std::size_t i = 0; i < 4; ++i) boxQuad[i] = quad[i] - cv::Point2f(static_cast<float>(box.x), static_cast<float>(box.y));
        std::vector<cv::Point2f> from, targetPts;
        for (std::size_t i = 0; i < projected.size(); ++i) {
            const auto& p = projected[i];
            if (p.x < kAlignWindow / 2 || p.y < kAlignWindow / 2 || p.x > box.width - kAlignWindow / 2 - 1 ||
                p.y > box.height - kAlignWindow / 2 - 1) {
                continue;
            }
            if (insideBy(boxQuad, p) < kAlignMargin) continue;
            from.push_back(p);
            targetPts.push_back(target.trackPoints[i]);
            if (from.size() == kMaxAlignPoints) break;  // the strongest corners come first
        }
        if (static_cast<int>(from.size()) < kMinAlignPoints) return best;

        // Match brightness and contrast inside the card, so that light on the table does not
        // pull the points.
        cv::Mat mask(box.size(), CV_8U, cv::Scalar(0));
        std::vector<cv::Point> quadInt;
        for (const auto& p : boxQuad) quadInt.emplace_back(cvRound(p.x), cvRound(p.y));
        cv::fillConvexPoly(mask, quadInt, cv::Scalar(255));
        // A frame smeared by motion: the picture is smeared the same way, or the points drift
        // towards where the sharp picture's edges lie.
        if (pass == 0 || smeared) smeared = smearLike(predicted, seen, mask);
        cv::Scalar mp, sp, ms, ss;
        cv::meanStdDev(predicted, mp, sp, mask);
        cv::meanStdDev(seen, ms, ss, mask);
        double similarity = 0;
        if (sp[0] > 1.0 && ss[0] > 1.0) {
            cv::Mat p32, s32;
            predicted.convertTo(p32, CV_32F, 1.0, -mp[0]);
            seen.convertTo(s32, CV_32F, 1.0, -ms[0]);
            similarity = cv::mean(p32.mul(s32), mask)[0] / (sp[0] * ss[0]);
        }
        if (sp[0] > 1.0) {
            const double gain = ss[0] / sp[0];
            predicted.convertTo(predicted, CV_8U, gain, ms[0] - gain * mp[0]);
        }
        std::vector<cv::Point2f> to;
        std::vector<unsigned char> status;
        std::vector<float> err;
        cv::calcOpticalFlowPyrLK(predicted, seen, from, to, status, err, cv::Size(kAlignWindow, kAlignWindow), 1,
                                 cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01));
        std::vector<cv::Point2f> src, dst;
        for (std::size_t i = 0; i < from.size(); ++i) {
            if (!status[i] || cv::norm(to[i] - from[i]) > 10.0) continue;
            src.push_back(targetPts[i]);
            dst.push_back(to[i] + cv::Point2f(static_cast<float>(box.x), static_cast<float>(box.y)));
        }
        if (static_cast<int>(src.size()) < kMinAlignPoints) return best;
        std::vector<unsigned char> inl;
        cv::Mat hm = cv::findHomography(src, dst, cv::RANSAC, 1.5, inl, 500, 0.995);
        if (hm.empty()) return best;
        const int inliers = cv::countNonZero(inl);
        if (inliers < kMinAlignPoints || inliers < static_cast<int>(src.size()) * 2 / 5) return best;
        // Least squares on the points that agree.
        std::vector<cv::Point2f> s2, d2;
        for (std::size_t i = 0; i < src.size(); ++i) {
            if (!inl[i]) continue;
            s2.push_back(src[i]);
            d2.push_back(dst[i]);
        }
        cv::Mat ls = cv::findHomography(s2, d2, 0);
        if (!ls.empty()) hm = ls;
        const cv::Matx33d next(hm);
        if (!plausible(next, target, gray.size())) return best;
        Alignment a;
        a.homography = next;
        a.targetPoints = std::move(s2);
        a.framePoints = std::move(d2);
        a.similarity = similarity;
        a.tried = static_cast<int>(src.size());
        const auto re = transform(a.targetPoints, next);
        double sum = 0;
        for (std::size_t i = 0; i < re.size(); ++i) sum += cv::norm(re[i] - a.framePoints[i]);
        a.meanError = re.empty() ? 0 : sum / static_cast<double>(re.size());
        const double shift = cornerShift(h, next, target);
        best = std::move(a);
        h = next;
        if (shift < 2.0) break;
    }
    return best;
}

}  // namespace engine::ar
