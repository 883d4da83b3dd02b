#pragma once
// Numbers from text and between kinds, one rule for the whole system: table cells, members set
// by name, deployment and stored settings, command-line options and drive-script steps,
// version texts, rich-text tags, poses and ids are all read by parseNumber.
//
// The rule for text:
//   - White space around the number (space, tab, CR, LF, VT, FF) is ignored: " 4" is 4, as a
//     hand-edited cell or setting writes it. White space inside is not: "1 000" is refused.
//   - One optional sign, "-" or "+" ("+4" is 4). A type without negative values refuses "-1"
//     as out of range ("-0" is 0).
//   - Decimal digits only, ASCII "0" to "9"; leading zeros are fine ("007" is 7). No hex
//     ("0x1F"), octal or binary forms and no digit separators ("1,000", "1_000").
//   - An integer is digits and nothing else: "4.0", "4." and "1e3" are not integers.
//   - A real is digits with an optional "." and fraction (".5" and "5." are fine, "." alone is
//     not), then an optional exponent: "e" or "E", an optional sign, digits ("1e3", "2.5E-2").
//     "." is the one decimal point, whatever the device's language ("," separates the items
//     of a list in a cell). It reads as the nearest float or double.
//   - Empty text, or only white space, is no number.
//   - Every number is finite: "inf", "infinity" and "nan" (any case, any sign) are refused.
//   - A value outside the target type's range is refused, never clamped or wrapped ("40000" is
//     no 16-bit integer, "1e39" no float); a real too small for the type reads as 0 (or the
//     nearest subnormal): that is rounding, not an error.
// Where a number is a piece of a larger text with its own grammar (a URL's port, the parts of
// a dotted version, a form field), the grammar cuts the piece out and may narrow which
// characters it holds (a port is digits only); the piece is then read by this rule.
//
// A refused text gets an error that names it and says why, for the place that reads it to
// report: "\"12a\" is not a decimal integer", "\"40000\" is out of range for a 16-bit
// integer", "\"1,5\" is not a decimal number", "\"inf\" is not a finite number", "\"1e39\" is
// out of range for a 32-bit float".
//
// Between kinds: a number converts to an integer when it is whole and within the 64-bit range,
// and never by rounding: 7.0 is 7, 7.5 is an error, not 8 (wholeNumber).
//
// Hex is never a number here. It appears only as an encoding of bytes, a colour ("#rrggbb")
// or a %-escape in a form, read by its own parser digit by digit with hexDigit.
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Result.h"

namespace engine {

template <class T>
concept NumberType = (std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>) || std::same_as<T, float> ||
                     std::same_as<T, double>;

// Why parseNumber refuses a text.
enum class NumberRefusal { None, NotANumber, NotFinite, OutOfRange };

namespace numbers_detail {

constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (c != lower[i]) return false;
    }
    return true;
}

template <class T>
NumberRefusal parseInteger(std::string_view t, T& out) {
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return NumberRefusal::NotANumber;
    for (char c : t) {
        if (!isDigit(c)) return NumberRefusal::NotANumber;
    }
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude);
    if (ec != std::errc() || end != t.data() + t.size()) return NumberRefusal::OutOfRange;
    if (negative) {
        if (magnitude == 0) {
            out = 0;
            return NumberRefusal::None;
        }
        if constexpr (std::is_unsigned_v<T>) {
            return NumberRefusal::OutOfRange;
        } else {
            const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1;
            if (magnitude > limit) return NumberRefusal::OutOfRange;
            out = magnitude == limit ? std::numeric_limits<T>::min() : static_cast<T>(-static_cast<T>(magnitude));
            return NumberRefusal::None;
        }
    }
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return NumberRefusal::OutOfRange;
    out = static_cast<T>(magnitude);
    return NumberRefusal::None;
}

template <class T>
NumberRefusal parseReal(std::string_view t, T& out) {
    bool negative = false;
    std::string_view unsigned_ = t;
    if (!unsigned_.empty() && (unsigned_.front() == '+' || unsigned_.front() == '-')) {
        negative = unsigned_.front() == '-';
        unsigned_.remove_prefix(1);
    }
    for (std::string_view word : {"inf", "infinity", "nan"}) {
        if (equalsIgnoringCase(unsigned_, word)) return NumberRefusal::NotFinite;
    }
    // mantissa: digits [. digits], at least one digit; exponent: e [sign] digits
    std::size_t i = 0, digits = 0, intDigits = 0, firstNonZero = std::string_view::npos;
    auto digit = [&] {
        if (firstNonZero == std::string_view::npos && unsigned_[i] != '0') firstNonZero = digits;
        ++digits;
        ++i;
    };
    while (i < unsigned_.size() && isDigit(unsigned_[i])) digit();
    intDigits = digits;
    if (i < unsigned_.size() && unsigned_[i] == '.') {
        ++i;
        while (i < unsigned_.size() && isDigit(unsigned_[i])) digit();
    }
    if (digits == 0) return NumberRefusal::NotANumber;
    long long exponent = 0;
    if (i < unsigned_.size() && (unsigned_[i] == 'e' || unsigned_[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < unsigned_.size() && (unsigned_[i] == '+' || unsigned_[i] == '-')) negativeExponent = unsigned_[i++] == '-';
        std::size_t expDigits = 0;
        while (i < unsigned_.size() && isDigit(unsigned_[i])) {
            if (exponent < 100000) exponent = exponent * 10 + (unsigned_[i] - '0');
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) return NumberRefusal::NotANumber;
        if (negativeExponent) exponent = -exponent;
    }
    if (i != unsigned_.size()) return NumberRefusal::NotANumber;
    T value{};
    const auto [end, ec] = std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large, or too small to hold: the first is refused, the second rounds to zero.
        // The magnitude is 10 to the power of (digits before the point) - (first non-zero
        // digit's place) - 1 + exponent.
        const long long magnitude = static_cast<long long>(intDigits) - static_cast<long long>(firstNonZero) - 1 + exponent;
        if (firstNonZero == std::string_view::npos || magnitude < 0) {
            out = negative ? -T(0) : T(0);
            return NumberRefusal::None;
        }
        return NumberRefusal::OutOfRange;
    }
    if (ec != std::errc() || end != unsigned_.data() + unsigned_.size()) return NumberRefusal::NotANumber;
    if (!std::isfinite(value)) return NumberRefusal::OutOfRange;
    out = negative ? -value : value;
    return NumberRefusal::None;
}

// "a 16-bit integer", "an unsigned 16-bit integer", "a 32-bit float".
template <class T>
std::string typeName() {
    if constexpr (std::same_as<T, float>) return "a 32-bit float";
    else if constexpr (std::same_as<T, double>) return "a 64-bit float";
    else if constexpr (std::is_unsigned_v<T>) return "an unsigned " + std::to_string(std::numeric_limits<T>::digits) + "-bit integer";
    else return "a " + std::to_string(std::numeric_limits<T>::digits + 1) + "-bit integer";
}

}  // namespace numbers_detail

// Reads `text` by the rule above into `out`; says why not (and leaves `out`) when it cannot.
template <NumberType T>
NumberRefusal readNumber(std::string_view text, T& out) {
    const std::string_view t = numbers_detail::trim(text);
    if constexpr (std::floating_point<T>) return numbers_detail::parseReal(t, out);
    else return numbers_detail::parseInteger(t, out);
}

// The number `text` writes, by the rule above, as T; or the error saying why not.
template <NumberType T>
Result<T> parseNumber(std::string_view text) {
    T value{};
    const NumberRefusal refusal = readNumber(text, value);
    if (refusal == NumberRefusal::None) return value;
    std::string why = "\"" + std::string(text) + "\" ";
    if (refusal == NumberRefusal::NotANumber) why += std::floating_point<T> ? "is not a decimal number" : "is not a decimal integer";
    else if (refusal == NumberRefusal::NotFinite) why += "is not a finite number";
    else why += "is out of range for " + numbers_detail::typeName<T>();
    return Error::because(std::move(why));
}

// The integer a double stands for, or nothing for a fraction, infinity, NaN or a value past
// the 64-bit range.
inline std::optional<std::int64_t> wholeNumber(double d) {
    // 2^63 is the first double above the range; -2^63 is the last one in it.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(d);
}

// Whether the text is one or more ASCII digits and nothing else: for a grammar that narrows a
// number to its digits (a port, a version's part) before parseNumber reads it.
constexpr bool onlyDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!numbers_detail::isDigit(c)) return false;
    }
    return true;
}

// The value of one hex digit ("#rrggbb" colours, %-escapes), or -1.
constexpr int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace engine
