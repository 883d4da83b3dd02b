#pragma once
// The one rule for turning a number into an integer, wherever a value of one kind fills a
// field of another (template fields, table cells, members set by name, untyped tables): a
// number converts when it is whole and within the 64-bit range, and never by rounding —
// 7.0 is 7, 7.5 is an error, not 8. Text converts by its own parse (decimal digits).
#include <cmath>
#include <cstdint>
#include <optional>

namespace engine {

// The integer a double stands for, or nothing for a fraction, infinity, NaN or a value past
// the 64-bit range.
inline std::optional<std::int64_t> wholeNumber(double d) {
    // 2^63 is the first double above the range; -2^63 is the last one in it.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(d);
}

}  // namespace engine
