#include "engine/ar/DescriptorIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>

namespace engine::ar {

DescriptorIndex::Bits DescriptorIndex::bitsOf(const std::uint8_t* row) {
    Bits b;
    std::memcpy(b.data(), row, 32);
    return b;
}

std::uint32_t DescriptorIndex::key(int table, const Bits& d) const {
    std::uint32_t k = 0;
    const auto& pos = positions_[static_cast<std::size_t>(table)];
    for (int j = 0; j < keyBits_; ++j) {
        const int p = pos[static_cast<std::size_t>(j)];
        k |= static_cast<std::uint32_t>((d[static_cast<std::size_t>(p >> 6)] >> (p & 63)) & 1u) << j;
    }
    return k;
}

void DescriptorIndex::build(const cv::Mat& descriptors) {
    CV_Assert(descriptors.empty() || (descriptors.type() == CV_8U && descriptors.cols == 32));
    descriptors_.clear();
    descriptors_.reserve(static_cast<std::size_t>(descriptors.rows));
    for (int r = 0; r < descriptors.rows; ++r) descriptors_.push_back(bitsOf(descriptors.ptr(r)));
    keyBits_ = kMinKeyBits;
    while (keyBits_ < kMaxKeyBits && (std::size_t{1} << (keyBits_ - 1)) < descriptors_.size()) ++keyBits_;

    // The same bits in every run: a fixed seed and the generator's raw output, which the
    // standard fixes bit for bit.
    std::mt19937 random(20240611u);
    for (auto& table : positions_) {
        std::array<bool, 256> used{};
        for (auto& p : table) {
            std::uint32_t v;
            do v = random() & 255u;
            while (used[v]);
            used[v] = true;
            p = static_cast<std::uint8_t>(v);
        }
    }
    const std::size_t buckets = std::size_t{1} << keyBits_;
    std::vector<std::uint32_t> keys(descriptors_.size());
    for (int t = 0; t < kTables; ++t) {
        auto& offsets = offsets_[static_cast<std::size_t>(t)];
        auto& rows = rows_[static_cast<std::size_t>(t)];
        offsets.assign(buckets + 1, 0);
        for (std::size_t i = 0; i < descriptors_.size(); ++i) {
            keys[i] = key(t, descriptors_[i]);
            ++offsets[keys[i] + 1];
        }
        for (std::size_t b = 0; b < buckets; ++b) offsets[b + 1] += offsets[b];
        rows.assign(descriptors_.size(), 0);
        std::vector<std::uint32_t> fill(offsets.begin(), offsets.end() - 1);
        for (std::size_t i = 0; i < descriptors_.size(); ++i) rows[fill[keys[i]]++] = static_cast<std::uint32_t>(i);
    }
}

// Hamming distances are popcounts: on x86-64 a clone of the search with the POPCNT instruction
// is picked at load time where the processor has it (the generic build counts bits in software).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define OSTREL_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define OSTREL_POPCOUNT_CLONES
#endif

OSTREL_POPCOUNT_CLONES std::vector<std::vector<DescriptorIndex::Neighbour>> DescriptorIndex::knn(const cv::Mat& queries, int k,
                                                                         int maxDistance) const {
    std::vector<std::vector<Neighbour>> out(static_cast<std::size_t>(std::max(0, queries.rows)));
    if (descriptors_.empty() || queries.empty() || k <= 0) return out;
    CV_Assert(queries.type() == CV_8U && queries.cols == 32);
    std::vector<std::uint32_t> seen(descriptors_.size(), 0);
    std::uint32_t stamp = 0;
    std::vector<Neighbour> best;
    best.reserve(static_cast<std::size_t>(k) + 1);
    for (int q = 0; q < queries.rows; ++q) {
        const Bits d = bitsOf(queries.ptr(q));
        ++stamp;
        best.clear();
        for (int t = 0; t < kTables; ++t) {
            const auto& offsets = offsets_[static_cast<std::size_t>(t)];
            const auto& rows = rows_[static_cast<std::size_t>(t)];
            const std::uint32_t home = key(t, d);
            for (int flip = -1; flip < keyBits_; ++flip) {
                const std::uint32_t b = flip < 0 ? home : home ^ (1u << flip);
                for (std::uint32_t i = offsets[b]; i < offsets[b + 1]; ++i) {
                    const std::uint32_t row = rows[i];
                    if (seen[row] == stamp) continue;
                    seen[row] = stamp;
                    const Bits& e = descriptors_[row];
                    const int dist = std::popcount(d[0] ^ e[0]) + std::popcount(d[1] ^ e[1]) +
                                     std::popcount(d[2] ^ e[2]) + std::popcount(d[3] ^ e[3]);
                    if (dist > maxDistance || (static_cast<int>(best.size()) == k && dist >= best.back().distance)) continue;
                    const Neighbour n{static_cast<int>(row), dist};
                    auto at = std::upper_bound(best.begin(), best.end(), n, [](const Neighbour& a, const Neighbour& b) {
                        return a.distance < b.distance;
                    });
                    best.insert(at, n);
                    if (static_cast<int>(best.size()) > k) best.pop_back();
                }
            }
        }
        out[static_cast<std::size_t>(q)] = best;
    }
    return out;
}

}  // namespace engine::ar
