// The one rule for text to number (engine/core/Numbers.h), as a table of cases: white space,
// signs, digits and what is not a digit, decimal points and exponents, empty texts, words
// that are not finite, and the range of each type. Then the errors a refused text gets.
#include "engine/core/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace engine {
namespace {

using R = NumberRefusal;

// One row of a table. A row that expects a value can leave out the refusal, but a row with nullopt
// must name one, or check() would expect R::None for a refused text.
template <class T>
struct Case {
    const char* text;
    std::optional<T> value;  // nothing: refused
    R refusal = R::None;
};

// Puts each row through both entry points: readNumber for the value and the exact refusal, then
// parseNumber for whether it accepts the same texts. The text is streamed into every expectation
// because a failure's line number is the same for all rows.
template <class T>
void check(const std::vector<Case<T>>& cases) {
    for (const auto& c : cases) {
        T out{};
        const R got = readNumber(std::string_view(c.text), out);
        if (c.value) {
            EXPECT_EQ(got, R::None) << "\"" << c.text << "\"";
            EXPECT_EQ(out, *c.value) << "\"" << c.text << "\"";
            // Equality can't see the sign of zero, since -0.0 == 0.0. This is what tells the
            // "-1e-50" row's -0.0f from 0.0f; for integers, "-0" has to come out as plain zero.
            EXPECT_EQ(std::signbit(static_cast<double>(out)), std::signbit(static_cast<double>(*c.value))) << "\"" << c.text << "\"";
        } else {
            EXPECT_EQ(got, c.refusal) << "\"" << c.text << "\"";
        }
        EXPECT_EQ(parseNumber<T>(c.text).ok(), c.value.has_value()) << "\"" << c.text << "\"";
    }
}

TEST(NumbersTest, IntegersAreDecimalDigitsWithASignAndWhiteSpaceAround) {
    // The form of the text is judged apart from its size: "2147483648" is one past the largest
    // value and "99999999999999999999999" is too big even for 64 bits, yet both are OutOfRange,
    // while "4.0" is NotANumber although its value is whole.
    check<std::int32_t>({
        {"4", 4},
        {" 4", 4},
        {"4 ", 4},
        {"\t4\r\n", 4},
        {"+4", 4},
        {"-4", -4},
        {"007", 7},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"", std::nullopt, R::NotANumber},
        {"   ", std::nullopt, R::NotANumber},
        {"-", std::nullopt, R::NotANumber},
        {"+-4", std::nullopt, R::NotANumber},
        {"4.0", std::nullopt, R::NotANumber},
        {"4.", std::nullopt, R::NotANumber},
        {"1e3", std::nullopt, R::NotANumber},
        {"0x10", std::nullopt, R::NotANumber},
        {"1,000", std::nullopt, R::NotANumber},
        {"1 000", std::nullopt, R::NotANumber},
        {"1_000", std::nullopt, R::NotANumber},
        {"12a", std::nullopt, R::NotANumber},
        {"\xd9\xa4", std::nullopt, R::NotANumber},  // a digit of another script
        {"inf", std::nullopt, R::NotANumber},
        {"2147483648", std::nullopt, R::OutOfRange},
        {"-2147483649", std::nullopt, R::OutOfRange},
        {"99999999999999999999999", std::nullopt, R::OutOfRange},
    });
    check<std::int16_t>({{"32767", 32767}, {"-32768", -32768}, {"32768", std::nullopt, R::OutOfRange}});
    // A minus sign is valid form for an unsigned type too: "-0" is 0, and "-1" is refused for its
    // range, not as a malformed text.
    check<std::uint16_t>({{"65535", 65535}, {"-0", 0}, {"65536", std::nullopt, R::OutOfRange}, {"-1", std::nullopt, R::OutOfRange}});
    check<std::int64_t>({
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt, R::OutOfRange},
    });
}

TEST(NumbersTest, RealsUseAPointAndAnExponentAndAreFinite) {
    // Too large and too small are treated differently. The largest float is about 3.4e38, so
    // "3.5e38" is refused, but "1e-50" is accepted as zero and keeps its sign. Spelled-out
    // infinities and NaN get their own refusal, NotFinite, which the integer table doesn't use for
    // "inf".
    check<float>({
        {"1.5", 1.5f},
        {" 1.5\t", 1.5f},
        {"+2.5", 2.5f},
        {"-0.25", -0.25f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"4", 4.0f},
        {"1e3", 1000.0f},
        {"2.5E-2", 0.025f},
        {"1e+2", 100.0f},
        {"1e-50", 0.0f},  // too small: rounds to zero
        {"-1e-50", -0.0f},
        {"0.0", 0.0f},
        {".", std::nullopt, R::NotANumber},
        {"", std::nullopt, R::NotANumber},
        {"e3", std::nullopt, R::NotANumber},
        {"1e", std::nullopt, R::NotANumber},
        {"1e+", std::nullopt, R::NotANumber},
        {"1,5", std::nullopt, R::NotANumber},
        {"1.5.2", std::nullopt, R::NotANumber},
        {"1 .5", std::nullopt, R::NotANumber},
        {"0x1p3", std::nullopt, R::NotANumber},
        {"1.5f", std::nullopt, R::NotANumber},
        {"inf", std::nullopt, R::NotFinite},
        {"-Infinity", std::nullopt, R::NotFinite},
        {"NaN", std::nullopt, R::NotFinite},
        {"1e39", std::nullopt, R::OutOfRange},
        {"3.5e38", std::nullopt, R::OutOfRange},
        {"-1e39", std::nullopt, R::OutOfRange},
    });
    // Range depends on the whole value, not on the exponent alone: "1000e306" is 1e309 and is
    // refused though 306 by itself would fit, and "0.000001e-400" is 1e-406, which rounds to zero.
    check<double>({
        {"1e308", 1e308},
        {"1e-310", 1e-310},  // a subnormal
        {"1e-400", 0.0},
        {"0.000001e-400", 0.0},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"1e309", std::nullopt, R::OutOfRange},
        {"1000e306", std::nullopt, R::OutOfRange},
    });
}

TEST(NumbersTest, TheDevicesLanguageChangesNothing) {
    // A language whose decimal point is ",", where the machine has one.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // The current locale's name was copied into a string first, because later setlocale calls may
    // overwrite the buffer it returns.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C"}) {
        // setlocale returns null and changes nothing when the machine lacks that locale. "C"
        // always exists, so the checks run at least once.
        if (!std::setlocale(LC_ALL, name)) continue;
        // A refused text would give the fallback 0, which differs from 1.5, so this also fails on
        // a refusal.
        EXPECT_EQ(parseNumber<double>("1.5").valueOr(0), 1.5) << name;
        EXPECT_FALSE(parseNumber<double>("1,5")) << name;
    }
    // The locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    std::setlocale(LC_ALL, before.c_str());
}

// The text is quoted exactly as given, even when empty. Only the range errors name the type's
// width and whether it is unsigned; the others speak just of an integer or a number.
TEST(NumbersTest, ARefusedTextGetsAnErrorNamingItAndWhy) {
    EXPECT_EQ(parseNumber<std::int32_t>("12a").error().text(), "\"12a\" is not a decimal integer");
    EXPECT_EQ(parseNumber<std::int16_t>("40000").error().text(), "\"40000\" is out of range for a 16-bit integer");
    EXPECT_EQ(parseNumber<std::uint16_t>("-1").error().text(), "\"-1\" is out of range for an unsigned 16-bit integer");
    EXPECT_EQ(parseNumber<float>("1,5").error().text(), "\"1,5\" is not a decimal number");
    EXPECT_EQ(parseNumber<double>("inf").error().text(), "\"inf\" is not a finite number");
    EXPECT_EQ(parseNumber<float>("1e39").error().text(), "\"1e39\" is out of range for a 32-bit float");
    EXPECT_EQ(parseNumber<std::int64_t>("").error().text(), "\"\" is not a decimal integer");
}

TEST(NumbersTest, BetweenKindsOnlyWholeNumbersBecomeIntegers) {
    EXPECT_EQ(wholeNumber(7.0), 7);
    EXPECT_EQ(wholeNumber(-7.0), -7);
    EXPECT_EQ(wholeNumber(7.5), std::nullopt);
    EXPECT_EQ(wholeNumber(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(wholeNumber(std::nan("")), std::nullopt);
    // This is 2 to the 63rd, which a double holds exactly and which is one more than the largest
    // int64. The negative of it is the smallest int64, so the lower bound is included and the
    // upper one is not.
    EXPECT_EQ(wholeNumber(9223372036854775808.0), std::nullopt);
    EXPECT_EQ(wholeNumber(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    // Stricter than parsing: the white space and signs that readNumber accepts around digits are
    // refused here, and so is an empty text.
    EXPECT_TRUE(onlyDigits("0123"));
    EXPECT_FALSE(onlyDigits(""));
    EXPECT_FALSE(onlyDigits(" 1"));
    EXPECT_FALSE(onlyDigits("-1"));
    EXPECT_EQ(hexDigit('a'), 10);
    EXPECT_EQ(hexDigit('F'), 15);
    // The mark for a non-digit is -1 because 0 is the value of a real digit.
    EXPECT_EQ(hexDigit('g'), -1);
}

}  // namespace
}  // namespace engine
