/*
 * Builds the set of image targets to recognise, together with one descriptor index over all of
 * them. build() takes each definition from file to features, by way of the cache when it can, and
 * collects errors and warnings instead of stopping at a bad target. The accepted entries go
 * through fromEntries() to makeIndex(), which records for each index row the entry and keypoint it
 * came from. An entry's position is its target number, so entries must not be reordered after
 * indexing.
 */
#include "engine/ar/TargetDatabase.h"

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>

#include "engine/ar/ArImage.h"
#include "engine/ar/GrayImage.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Crypto.h"

namespace engine::ar {

namespace fs = std::filesystem;

// Checks the size before extracting and the feature count afterwards, so an image that is too
// small costs no extraction.
Result<std::shared_ptr<const TargetFeatures>> TargetDatabase::prepare(const cv::Mat& grayImage) {
    if (grayImage.cols < TargetFeatures::kMinSide || grayImage.rows < TargetFeatures::kMinSide) {
        return Error::because(fmt::format("the image is {} × {} pixels, too small to be recognised (a target needs at "
                                          "least {} on each side)",
                                          grayImage.cols, grayImage.rows, TargetFeatures::kMinSide));
    }
    auto features = std::make_shared<TargetFeatures>(TargetFeatures::extract(grayImage));
    if (features->ownFeatures < kMinFeatures) {
        return Error::because(fmt::format("the image has too little texture to be recognised ({} features, at least {} "
                                          "needed)",
                                          features->ownFeatures, kMinFeatures));
    }
    return std::shared_ptr<const TargetFeatures>(std::move(features));
}

// A target that fails is left out with an error, while cache trouble gives only a warning and a
// fresh extraction.
TargetDatabase::Built TargetDatabase::build(const std::vector<TargetDefinition>& targets, const fs::path& cacheFolder) {
    Built built;
    std::vector<Entry> entries;
    for (const auto& t : targets) {
        if (t.kind != TargetKind::Image) continue;
        auto fail = [&](const std::string& why) { built.errors.push_back(fmt::format("Image target {0}: {1}", t.name, why)); };
        // Compares with accepted entries only: if the first target of a name failed, a second one
        // of that name can still take its place.
        if (std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == t.name; })) {
            fail("the name is given twice; the first target of that name is kept");
            continue;
        }
        if (t.file.empty()) {
            fail("has no target file");
            continue;
        }
        auto bytes = ArImage::readFile(t.file);
        if (!bytes) {
            fail(bytes.error().text());
            continue;
        }
        auto rgba = ArImage::decodeRgba(*bytes);
        if (!rgba) {
            fail(rgba.error().within(t.file.string()).text());
            continue;
        }
        const cv::Mat gray = GrayImage::of(*rgba);
        if (gray.cols < TargetFeatures::kMinSide || gray.rows < TargetFeatures::kMinSide) {
            // Called only for its error text. Its size test is the same as the one above, so it is
            // certain to fail here; the two tests must stay alike.
            auto small = prepare(gray);
            fail(small.error().within(t.file.string()).text());
            continue;
        }
        // The cache file is named after the image file's bytes, not the target. A changed image
        // therefore looks for a different cache file, and two targets with identical files share
        // one.
        const std::string md5 = Crypto::md5Hex(std::span<const std::uint8_t>(*bytes));
        const fs::path cacheFile = cacheFolder.empty() ? fs::path() : cacheFolder / (md5 + ".features");
        std::shared_ptr<TargetFeatures> features;
        std::error_code ec;
        if (!cacheFile.empty() && fs::is_regular_file(cacheFile, ec)) {
            // Reading may throw and deserialising may return an error; both end up in cached, so
            // the warning below has a single place to take its reason from.
            Result<TargetFeatures> cached = Error::because("cannot be read");
            try {
                cached = TargetFeatures::deserialize(AtomicFile::read(cacheFile));
            } catch (const std::exception& e) {
                cached = Error::because(e.what());
            }
            if (cached && cached->imageWidth == gray.cols && cached->imageHeight == gray.rows) {
                // Read before the move below empties *cached.
                const int width = cached->width, height = cached->height;
                features = std::make_shared<TargetFeatures>(std::move(*cached));
                features->makePyramid(gray);
                // The pyramid is made anew from the picture. If it gives a working size other than
                // the one the cached features were stored with, they do not fit it and are
                // dropped.
                if (features->width != width || features->height != height) features.reset();
            }
            if (features) {
                ++built.fromCache;
            } else {
                built.warnings.push_back(fmt::format("Image target {0}: the feature cache {1} is not usable ({2}); "
                                                     "extracting again",
                                                     t.name, cacheFile.string(),
                                                     cached ? "another image size" : cached.error().text()));
            }
        }
        if (!features) {
            auto prepared = prepare(gray);
            if (!prepared) {
                fail(prepared.error().within(t.file.string()).text());
                continue;
            }
            // Casting const away is allowed because prepare() created the object as non-const.
            features = std::const_pointer_cast<TargetFeatures>(*prepared);
            ++built.extracted;
            if (!cacheFile.empty()) {
                try {
                    AtomicFile::write(cacheFile, features->serialize());
                } catch (const std::exception& e) {
                    built.warnings.push_back(
                        fmt::format("Image target {0}: the features could not be cached: {1}", t.name, e.what()));
                }
            }
        }
        // Cached features have not been through the count check in prepare(), so the same minimum
        // is applied here.
        if (features->ownFeatures < kMinFeatures) {
            fail(fmt::format("{0}: the image has too little texture to be recognised ({1} features, at least {2} needed)",
                             t.file.string(), features->ownFeatures, kMinFeatures));
            continue;
        }
        entries.push_back(Entry{t.name, t.file, t.scale, std::move(features)});
    }
    built.database = fromEntries(std::move(entries));
    return built;
}

// An empty list is valid and gives a database without targets, which the tracking backend uses
// after a failed preparation.
std::shared_ptr<TargetDatabase> TargetDatabase::fromEntries(std::vector<Entry> entries) {
    auto db = std::make_shared<TargetDatabase>();
    db->entries_ = std::move(entries);
    db->makeIndex();
    return db;
}

// Stacks all descriptors into one matrix and fills rowTarget_ and rowKeypoint_ in step with it.
// With entries of 500 and 300 rows, row 620 belongs to target 1, keypoint 120.
void TargetDatabase::makeIndex() {
    int rows = 0;
    for (const auto& e : entries_) rows += e.features->descriptors.rows;
    cv::Mat all(rows, 32, CV_8U);
    rowTarget_.clear();
    rowKeypoint_.clear();
    int at = 0;
    for (std::size_t t = 0; t < entries_.size(); ++t) {
        const cv::Mat& d = entries_[t].features->descriptors;
        if (d.rows == 0) continue;
        // copyTo() writes into the shared matrix only if size and type match the row range, so
        // descriptors have to be 32 bytes wide. With another shape it would allocate a separate
        // matrix and leave these rows unfilled.
        d.copyTo(all.rowRange(at, at + d.rows));
        for (int r = 0; r < d.rows; ++r) {
            rowTarget_.push_back(static_cast<int>(t));
            rowKeypoint_.push_back(r);
        }
        at += d.rows;
    }
    index_.build(all);
}

// Returns the target number used throughout the tracker, or -1 for an unknown name, which callers
// must check before indexing.
int TargetDatabase::find(const std::string& name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace engine::ar
