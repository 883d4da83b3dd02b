#pragma once
// Bit flags in integers. Bit 0 is the least significant bit. Positions are taken modulo the
// width, counting from the bottom (so -1 is the top bit).
#include <cstdint>
#include <vector>

namespace Com::Ostrel::OstrelClientFrame {

class DataShortCut {
public:
    DataShortCut() = delete;

    // `len` booleans, element i = bit i of `target`; beyond the width the sign bit repeats.
    // A negative length gives none.
    static std::vector<bool> ByteBools(std::int32_t target, int len);
    static std::vector<bool> ByteBools(std::int64_t target, int len);

    // `target` with bit `pos` set when `param`, cleared otherwise.
    static std::int32_t SetByteBool(std::int32_t target, int pos, bool param);
    static std::int64_t SetByteBool(std::int64_t target, int pos, bool param);

    // Whether bit `pos` of `target` is set.
    static bool GetByteBool(std::int32_t target, int pos);
    static bool GetByteBool(std::int64_t target, int pos);
};

}  // namespace Com::Ostrel::OstrelClientFrame
