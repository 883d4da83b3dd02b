/*
 * Treats 32-bit and 64-bit integers as rows of flags. The public overloads pick the width and hand
 * over to three templates that list the bits, change one or test one. Changing and testing work on
 * the unsigned type U, while listing shifts the signed value, which makes the sign bit repeat.
 */
#include "clientframe/util/DataShortCut.h"

#include <algorithm>

namespace Com::Ostrel::OstrelClientFrame {

namespace {

template <class I>
std::vector<bool> bits(I target, int len) {
    constexpr int width = static_cast<int>(sizeof(I) * 8);
    std::vector<bool> out;
    if (len <= 0) return out;
    out.reserve(static_cast<std::size_t>(len));
    // The shift stops at width - 1 because shifting by the width or more is undefined; for a
    // 32-bit target, elements 31 and up all show bit 31.
    for (int i = 0; i < len; ++i) out.push_back(((target >> std::min(i, width - 1)) & 1) != 0);
    return out;
}

template <class I, class U>
I setBit(I target, int pos, bool param) {
    constexpr unsigned width = sizeof(I) * 8;
    // The mask keeps the shift count in range: with 32 bits, 33 & 31 gives 1, and -1 gives 31.
    const U mask = U{1} << (static_cast<unsigned>(pos) & (width - 1));
    const U value = static_cast<U>(target);
    return static_cast<I>(param ? (value | mask) : (value & ~mask));
}

template <class I, class U>
bool getBit(I target, int pos) {
    constexpr unsigned width = sizeof(I) * 8;
    return ((static_cast<U>(target) >> (static_cast<unsigned>(pos) & (width - 1))) & U{1}) != 0;
}

}  // namespace

std::vector<bool> DataShortCut::ByteBools(std::int32_t target, int len) { return bits(target, len); }
std::vector<bool> DataShortCut::ByteBools(std::int64_t target, int len) { return bits(target, len); }

std::int32_t DataShortCut::SetByteBool(std::int32_t target, int pos, bool param) {
    return setBit<std::int32_t, std::uint32_t>(target, pos, param);
}
std::int64_t DataShortCut::SetByteBool(std::int64_t target, int pos, bool param) {
    return setBit<std::int64_t, std::uint64_t>(target, pos, param);
}

bool DataShortCut::GetByteBool(std::int32_t target, int pos) { return getBit<std::int32_t, std::uint32_t>(target, pos); }
bool DataShortCut::GetByteBool(std::int64_t target, int pos) { return getBit<std::int64_t, std::uint64_t>(target, pos); }

}  // namespace Com::Ostrel::OstrelClientFrame
