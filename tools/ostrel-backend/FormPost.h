#pragma once
// The signed form posts the app sends: an application/x-www-form-urlencoded body whose
// fields end with "timer" (ticks of 100 ns since 0001-01-01 UTC) and "sign" (the lowercase
// MD5 of every name and value before it, in order, with nothing between them).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Result.h"

namespace ostrel::backend {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct FormLimits {
    static constexpr std::size_t kMaxBody = 64 * 1024;
    static constexpr std::size_t kMaxFields = 32;
};

// What is wrong with a body that is over the limits (kMaxBody bytes, kMaxFields fields).
std::optional<std::string> formLimitError(std::string_view body);

// The fields of a form body, in order. Refused: a body over kMaxBody, more than kMaxFields
// fields, a broken %-escape, a name or value that is not UTF-8 text or holds a NUL. Empty
// pieces ("a=1&&b=2") are skipped; a piece without "=" is a name with an empty value.
engine::Result<Fields> parseForm(std::string_view body);

// The sign the fields before "sign" call for (all of them, "timer" included, in order).
std::string expectedSign(const Fields& fields);

// The value of the one field `name`; nullopt when there is none.
std::optional<std::string> fieldValue(const Fields& fields, std::string_view name);
// The first name that occurs twice; empty when every name is unique.
std::string duplicateName(const Fields& fields);

// Decimal integers without sign or spaces (a leading "-" for signed ones) that fit.
std::optional<std::int64_t> parseTimer(std::string_view text);
std::optional<std::int32_t> parseInt32(std::string_view text);

// Ticks (100 ns since 0001-01-01 UTC) of the system clock now, and of a given time.
std::int64_t ticksNow();
std::int64_t ticksAt(std::chrono::system_clock::time_point at);

bool isUtf8Text(std::string_view text);

}  // namespace ostrel::backend
