#pragma once
// One index over the binary (ORB) descriptors of every image target: nearest neighbours by
// Hamming distance without comparing a frame's descriptors with each target in turn.
//
// Locality-sensitive hashing: each of kTables tables hashes a descriptor by a few of its 256
// bits (chosen once, from a fixed seed, so every run builds the same index), and a query looks
// in its own bucket and the buckets one bit away, in every table. The number of bits grows with
// the number of descriptors (two more than it takes to number them), so that a bucket holds
// about as many descriptors for 3 targets as for 30. Two descriptors that
// differ in d bits meet in at least one probed bucket with a probability that falls with d:
// near-identical descriptors (true matches) almost always, random ones (d around 128) almost
// never, so a query compares itself with a few hundred candidates instead of every descriptor.
//
// The tables hold row numbers in bucket order and the descriptors are kept once: with 50
// targets (over 100,000 descriptors) the index stays within a few megabytes, and a query's
// time goes on fetching its buckets from memory, which it starts for all of them at once.
//
// Built once, then read-only: queries from several threads are safe.
#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace engine::ar {

class DescriptorIndex {
public:
    static constexpr int kTables = 6;
    static constexpr int kMinKeyBits = 12;
    static constexpr int kMaxKeyBits = 16;

    struct Neighbour {
        int row = -1;       // row of the indexed descriptors
        int distance = 0;   // Hamming distance, 0 to 256
    };

    // Indexes the rows of `descriptors` (N × 32 bytes, CV_8U).
    void build(const cv::Mat& descriptors);
    int size() const { return size_; }

    // The `k` nearest indexed descriptors found for each query row (closest first; fewer when
    // fewer were found), at most `maxDistance` away.
    std::vector<std::vector<Neighbour>> knn(const cv::Mat& queries, int k, int maxDistance) const;

private:
    using Bits = std::array<std::uint64_t, 4>;
    static Bits bitsOf(const std::uint8_t* row);
    std::uint32_t key(int table, const Bits& d) const;

    int size_ = 0;
    std::vector<Bits> bits_;  // the descriptors, by row
    int keyBits_ = kMinKeyBits;
    std::array<std::array<std::uint8_t, kMaxKeyBits>, kTables> positions_{};
    // Buckets as offsets into one list of slots per table.
    std::array<std::vector<std::uint32_t>, kTables> offsets_;
    std::array<std::vector<std::uint32_t>, kTables> slots_;  // rows, in bucket order
};

}  // namespace engine::ar
