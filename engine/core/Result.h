#pragma once
// The one shape of "it failed, here is where and why", in every layer.
//
//   engine::Result<Bytes> read(const fs::path& file);         // the bytes, or an Error
//   engine::Status write(const fs::path& file, ...);          // nothing, or an Error
//
//   auto bytes = read(file);
//   if (!bytes) { Log::Error("Cannot read: {0}", bytes.error().text()); return; }
//   use(*bytes);
//
//   return engine::Error{file.string(), "the file is empty"};  // from a function returning Result or Status
//
// `where` names the place (a file, a URL, "line 3, column 7", a step); `why` says what went
// wrong in words a reader can act on. text() joins them: "where: why" (or just why).
// Exceptions stay for the errors the system raises for a guard to catch; everything else
// that can fail returns one of these.
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace engine {

struct Error {
    std::string where;
    std::string why;

    Error() = default;
    Error(std::string where_, std::string why_) : where(std::move(where_)), why(std::move(why_)) {}
    // An error whose text says everything by itself.
    static Error because(std::string why_) { return Error({}, std::move(why_)); }

    std::string text() const { return where.empty() ? why : why.empty() ? where : where + ": " + why; }
    // The same error seen from further out: "outer: where: why".
    Error within(const std::string& outer) const {
        if (outer.empty()) return *this;
        return Error(where.empty() ? outer : outer + ": " + where, why);
    }
};

// Thrown by value() on a failed result: using a value that is not there is a programming
// error, never a way to report one.
struct BadResultAccess : std::logic_error {
    explicit BadResultAccess(const Error& e) : std::logic_error("no value: " + e.text()) {}
};

template <class T = void>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}
    template <class U>
        requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
                 !std::is_same_v<std::remove_cvref_t<U>, Error> && !std::is_same_v<std::remove_cvref_t<U>, Result>)
    Result(U&& value) : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        check();
        return std::get<0>(state_);
    }
    const T& value() const& {
        check();
        return std::get<0>(state_);
    }
    T&& value() && {
        check();
        return std::move(std::get<0>(state_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    template <class U>
    T valueOr(U&& fallback) const& {
        return ok() ? std::get<0>(state_) : T(std::forward<U>(fallback));
    }

    // The error of a failed result (an empty Error for a successful one).
    const Error& error() const {
        static const Error none;
        return ok() ? none : std::get<1>(state_);
    }

private:
    void check() const {
        if (!ok()) throw BadResultAccess(std::get<1>(state_));
    }
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_; }

private:
    Error error_;
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace engine
