/*
 * Hashes 256-bit descriptors into several bucket tables and answers nearest-neighbour queries from
 * the buckets a query falls in or near. build fixes the key width and the sampled bit positions,
 * then sorts row numbers by key for each table. knn hashes queries through the same key function,
 * so it relies on the state build left behind. Before a build, or after one with no rows, it
 * returns empty lists.
 */
#include "engine/ar/DescriptorIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>

namespace engine::ar {

DescriptorIndex::Bits DescriptorIndex::bitsOf(const std::uint8_t* row) {
    Bits b;
    // Copying the bytes avoids reading them through a 64-bit pointer, for which a matrix row need
    // not be aligned.
    std::memcpy(b.data(), row, 32);
    return b;
}

std::uint32_t DescriptorIndex::key(int table, const Bits& d) const {
    std::uint32_t k = 0;
    const auto& pos = positions_[static_cast<std::size_t>(table)];
    for (int j = 0; j < keyBits_; ++j) {
        const int p = pos[static_cast<std::size_t>(j)];
        // A position p picks word p / 64 and bit p % 64: position 130 is bit 2 of word 2. The
        // picked bit becomes bit j of the key, so keys stay below 1 << keyBits_.
        k |= static_cast<std::uint32_t>((d[static_cast<std::size_t>(p >> 6)] >> (p & 63)) & 1u) << j;
    }
    return k;
}

// The rows are copied, so the matrix need not outlive the call, and building again replaces the
// earlier index. keyBits_ and positions_ must be set before the first call to key, which reads
// both.
void DescriptorIndex::build(const cv::Mat& descriptors) {
    CV_Assert(descriptors.empty() || (descriptors.type() == CV_8U && descriptors.cols == 32));
    std::vector<Bits> all;
    all.reserve(static_cast<std::size_t>(descriptors.rows));
    for (int r = 0; r < descriptors.rows; ++r) all.push_back(bitsOf(descriptors.ptr(r)));
    size_ = static_cast<int>(all.size());
    // The width grows until half the bucket count reaches the row count, within the two limits:
    // 5,000 rows pass 2,048 and 4,096 and stop at 8,192, which gives 14 bits. Above 16,384 rows
    // the width stays at 16.
    keyBits_ = kMinKeyBits;
    while (keyBits_ < kMaxKeyBits && (std::size_t{1} << (keyBits_ - 1)) < all.size()) ++keyBits_;

    // The same bits in every run: a fixed seed and the generator's raw output, which the
    // standard fixes bit for bit.
    std::mt19937 random(20240611u);
    for (auto& table : positions_) {
        std::array<bool, 256> used{};
        for (auto& p : table) {
            std::uint32_t v;
            // Positions are drawn again until they differ within a table, since a repeated one
            // would add a key bit that tells nothing new. Different tables may share positions.
            do v = random() & 255u;
            while (used[v]);
            used[v] = true;
            p = static_cast<std::uint8_t>(v);
        }
    }
    const std::size_t buckets = std::size_t{1} << keyBits_;
    std::vector<std::uint32_t> keys(all.size());
    for (int t = 0; t < kTables; ++t) {
        auto& offsets = offsets_[static_cast<std::size_t>(t)];
        auto& slots = slots_[static_cast<std::size_t>(t)];
        // A counting sort by key. Keys 2, 0, 2 in four buckets count up to offsets 0, 1, 0, 2, 0,
        // which the running sum turns into 0, 1, 1, 3, 3. Bucket b then owns the slots from
        // offsets[b] up to offsets[b + 1], and the slots hold rows 1, 0, 2.
        offsets.assign(buckets + 1, 0);
        for (std::size_t i = 0; i < all.size(); ++i) {
            keys[i] = key(t, all[i]);
            ++offsets[keys[i] + 1];
        }
        for (std::size_t b = 0; b < buckets; ++b) offsets[b + 1] += offsets[b];
        slots.assign(all.size(), 0);
        // The write cursors are a copy, because offsets must keep the bucket starts for queries.
        std::vector<std::uint32_t> fill(offsets.begin(), offsets.end() - 1);
        for (std::size_t i = 0; i < all.size(); ++i) slots[fill[keys[i]]++] = static_cast<std::uint32_t>(i);
    }
    bits_ = std::move(all);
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
    // There is one list for each query row even on an early return, so callers can index the
    // result by row.
    std::vector<std::vector<Neighbour>> out(static_cast<std::size_t>(std::max(0, queries.rows)));
    if (size_ == 0 || queries.empty() || k <= 0) return out;
    CV_Assert(queries.type() == CV_8U && queries.cols == 32);
    std::vector<Neighbour> best;
    // Room for one more than k, as a new neighbour goes in before the worst is dropped.
    best.reserve(static_cast<std::size_t>(k) + 1);
    // The buckets a query probes lie all over a few megabytes: their addresses are worked out
    // and fetched ahead first, so that the memory reads overlap instead of waiting one by one.
    const int probes = keyBits_ + 1;
    std::vector<std::uint32_t> bucket(static_cast<std::size_t>(kTables * probes));
    std::vector<std::uint32_t> begin(bucket.size()), end(bucket.size());
    for (int q = 0; q < queries.rows; ++q) {
        const Bits d = bitsOf(queries.ptr(q));
        best.clear();
        for (int t = 0; t < kTables; ++t) {
            const std::uint32_t home = key(t, d);
            const auto& offsets = offsets_[static_cast<std::size_t>(t)];
            for (int p = 0; p < probes; ++p) {
                // Probe 0 is the query's own bucket and each later probe flips one key bit. With
                // 16 key bits that makes 17 probes a table and 102 over the six tables.
                const std::uint32_t b = p == 0 ? home : home ^ (1u << (p - 1));
                bucket[static_cast<std::size_t>(t * probes + p)] = b;
                __builtin_prefetch(&offsets[b]);
            }
        }
        for (int t = 0; t < kTables; ++t) {
            const auto& offsets = offsets_[static_cast<std::size_t>(t)];
            const auto& slots = slots_[static_cast<std::size_t>(t)];
            for (int p = 0; p < probes; ++p) {
                const std::size_t i = static_cast<std::size_t>(t * probes + p);
                begin[i] = offsets[bucket[i]];
                end[i] = offsets[bucket[i] + 1];
                if (begin[i] < end[i]) __builtin_prefetch(&bits_[slots[begin[i]]]);
            }
        }
        for (int t = 0; t < kTables; ++t) {
            const auto& slots = slots_[static_cast<std::size_t>(t)];
            for (int p = 0; p < probes; ++p) {
                const std::size_t pi = static_cast<std::size_t>(t * probes + p);
                for (std::uint32_t i = begin[pi]; i < end[pi]; ++i) {
                    const Bits& b = bits_[slots[i]];
                    const int dist = std::popcount(d[0] ^ b[0]) + std::popcount(d[1] ^ b[1]) +
                                     std::popcount(d[2] ^ b[2]) + std::popcount(d[3] ^ b[3]);
                    // Once k neighbours are held, a candidate must beat the worst of them, so on a
                    // tie the one found first stays. The size test comes first and k is positive
                    // here, so back() is never called on an empty list.
                    if (dist > maxDistance || (static_cast<int>(best.size()) == k && dist >= best.back().distance)) continue;
                    // Met again through another table: already there.
                    const int row = static_cast<int>(slots[i]);
                    if (std::any_of(best.begin(), best.end(), [row](const Neighbour& n) { return n.row == row; })) continue;
                    const Neighbour n{row, dist};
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
