#pragma once
// The image targets the tracker looks for, with their features and one shared descriptor
// index over all of them. Built off the main thread (build() reads files and extracts
// features), then read-only and shared by every frame's work.
//
// Features are cached in a folder (the writable data folder's "TargetCache"): one file per
// target image, named after the MD5 of the image file's bytes plus ".features". A second
// build of the same image reads the cache instead of extracting again; a damaged or outdated
// cache file is extracted again and replaced.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/ar/DescriptorIndex.h"
#include "engine/ar/TargetFeatures.h"
#include "engine/ar/TrackingBackend.h"
#include "engine/core/Result.h"

namespace engine::ar {

class TargetDatabase {
public:
    // A target with fewer features than this cannot be told from the table it lies on.
    static constexpr int kMinFeatures = 40;

    struct Entry {
        std::string name;
        std::filesystem::path file;
        float scale = 1.0f;
        std::shared_ptr<const TargetFeatures> features;
    };

    // What a build did: the database, and the lines to log (on the main thread).
    struct Built {
        std::shared_ptr<const TargetDatabase> database;
        std::vector<std::string> errors;    // targets left out, and why
        std::vector<std::string> warnings;  // a cache that could not be read or written
        int fromCache = 0;
        int extracted = 0;
    };

    // Reads every image target of `targets` (other kinds are skipped) and indexes them.
    // `cacheFolder` empty: nothing is cached.
    static Built build(const std::vector<TargetDefinition>& targets, const std::filesystem::path& cacheFolder);

    // A database of targets already prepared (tools, benchmarks).
    static std::shared_ptr<TargetDatabase> fromEntries(std::vector<Entry> entries);

    // Prepares one target from a grey image: the same checks and extraction as build().
    static Result<std::shared_ptr<const TargetFeatures>> prepare(const cv::Mat& grayImage);

    const std::vector<Entry>& targets() const { return entries_; }
    int find(const std::string& name) const;
    const DescriptorIndex& index() const { return index_; }
    // Which target and keypoint an indexed descriptor row belongs to.
    int targetOfRow(int row) const { return rowTarget_[static_cast<std::size_t>(row)]; }
    int keypointOfRow(int row) const { return rowKeypoint_[static_cast<std::size_t>(row)]; }

private:
    void makeIndex();

    std::vector<Entry> entries_;
    DescriptorIndex index_;
    std::vector<int> rowTarget_, rowKeypoint_;
};

}  // namespace engine::ar
