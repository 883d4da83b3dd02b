/*
 * Turns a form body into decoded name and value pairs and provides the checks on them: limits,
 * text validity, sign, repeated names and number formats. parseForm applies the limits before
 * decoding anything. The pairs keep body order and repeats, since expectedSign hashes them in
 * sequence and duplicateName looks for repeats. fieldValue returns the first match, so a caller
 * that needs a field to be unique must also ask duplicateName.
 */
#include "tools/ostrel-backend/FormPost.h"

#include <chrono>
#include <set>

#include "engine/core/Crypto.h"
#include "engine/core/Numbers.h"

namespace ostrel::backend {

namespace {

// The ticks from 0001-01-01 to 1970-01-01, where the system clock's count starts: 719162 days of
// 864000000000 ticks.
constexpr std::int64_t kEpochTicks = 621355968000000000LL;

// Works on one piece already split at "&" and "=", so an escaped "%26" or "%3D" becomes data and
// not a separator.
engine::Result<std::string> decode(std::string_view piece) {
    std::string out;
    out.reserve(piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the piece. "%41" gives 4 * 16 + 1 = 65, "A"; for "%4"
            // the test 2 < 2 fails and the escape is refused.
            const int a = i + 2 < piece.size() ? engine::hexDigit(piece[i + 1]) : -1;
            const int b = i + 2 < piece.size() ? engine::hexDigit(piece[i + 2]) : -1;
            if (a < 0 || b < 0) return engine::Error::because("a broken %-escape");
            out += static_cast<char>(a * 16 + b);
            i += 2;
        } else {
            out += c;
        }
    }
    // Checked only once everything is decoded, because one character may span several escapes, as
    // in "%C3%A9".
    if (!isUtf8Text(out)) return engine::Error::because("a name or value that is not UTF-8 text");
    return out;
}

}  // namespace

// The lead byte tells how many continuation bytes follow and gives the top bits; each of those
// adds six more. C3 A9 starts with 3 and becomes (3 << 6) | 0x29 = 0xE9. Empty text passes.
bool isUtf8Text(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0) return false;
        std::size_t more = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before the loop below would
        // read past it.
        if (i + more >= text.size()) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        if ((more == 1 && cp < 0x80) || (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

std::optional<std::string> formLimitError(std::string_view body) {
    if (body.size() > FormLimits::kMaxBody) {
        return "a body of " + std::to_string(body.size()) + " bytes (at most " + std::to_string(FormLimits::kMaxBody) + ")";
    }
    std::size_t pieces = 0;
    // The last piece sets `to` to the body's size, so `from` ends one past it and the loop stops.
    // Empty pieces are not counted, in step with parseForm: "a=1&&b=2" has two fields.
    for (std::size_t from = 0; from <= body.size();) {
        std::size_t to = body.find('&', from);
        if (to == std::string_view::npos) to = body.size();
        if (to > from) ++pieces;
        from = to + 1;
    }
    if (pieces > FormLimits::kMaxFields) {
        return std::to_string(pieces) + " fields (at most " + std::to_string(FormLimits::kMaxFields) + ")";
    }
    return std::nullopt;
}

engine::Result<Fields> parseForm(std::string_view body) {
    if (auto over = formLimitError(body)) return engine::Error::because(*over);
    Fields fields;
    std::size_t from = 0;
    while (from <= body.size()) {
        std::size_t to = body.find('&', from);
        if (to == std::string_view::npos) to = body.size();
        const std::string_view piece = body.substr(from, to - from);
        from = to + 1;
        if (piece.empty()) continue;
        // Only the first "=" splits, so "a=b=c" is the name "a" with the value "b=c". Without one,
        // substr(0, npos) takes the whole piece as the name.
        const std::size_t eq = piece.find('=');
        auto name = decode(piece.substr(0, eq));
        if (!name) return name.error();
        auto value = decode(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
        if (!value) return value.error();
        fields.emplace_back(std::move(*name), std::move(*value));
    }
    return fields;
}

// Hashes decoded text and skips "sign" wherever it stands; fields after it still count. For
// a=1&b=2&sign=x the input is "a1b2".
std::string expectedSign(const Fields& fields) {
    engine::Md5 md5;
    for (const auto& [name, value] : fields) {
        if (name == "sign") continue;
        md5.update(name);
        md5.update(value);
    }
    return md5.hexDigest();
}

std::optional<std::string> fieldValue(const Fields& fields, std::string_view name) {
    for (const auto& [n, v] : fields) {
        if (n == name) return v;
    }
    return std::nullopt;
}

std::string duplicateName(const Fields& fields) {
    // The views point into `fields`, which outlives the set, so no name is copied until one is
    // returned.
    std::set<std::string_view> seen;
    for (const auto& [name, value] : fields) {
        if (!seen.insert(name).second) return name;
    }
    return {};
}

namespace {
// A form field's grammar narrows the number: digits only, a leading "-" where allowed,
// nothing around them; the digits are then read by the one rule (engine/core/Numbers.h).
template <class T>
std::optional<T> parseDecimal(std::string_view text, bool allowMinus) {
    // Twenty characters hold any 64-bit signed value, 19 digits and a minus. The empty check must
    // come before text[0] is read.
    if (text.empty() || text.size() > 20) return std::nullopt;
    const std::string_view digits = allowMinus && text[0] == '-' ? text.substr(1) : text;
    if (!engine::onlyDigits(digits)) return std::nullopt;
    // Parses `text` with its minus, not `digits`: -2147483648 fits 32 bits, but 2147483648 does
    // not.
    const auto value = engine::parseNumber<T>(text);
    return value ? std::optional<T>(*value) : std::nullopt;
}
}  // namespace

std::optional<std::int64_t> parseTimer(std::string_view text) { return parseDecimal<std::int64_t>(text, false); }
std::optional<std::int32_t> parseInt32(std::string_view text) { return parseDecimal<std::int32_t>(text, true); }

std::int64_t ticksNow() { return ticksAt(std::chrono::system_clock::now()); }

std::int64_t ticksAt(std::chrono::system_clock::time_point at) {
    // One second after 1970 is 1000000000 ns / 100 = 10000000 ticks, added to kEpochTicks.
    return kEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count() / 100;
}

}  // namespace ostrel::backend
