#pragma once
// The signed-form client of the backend. A request is a flat list of names and values; the
// form sent is those fields in order, then "timer" (now, in ticks of 100 ns since 0001-01-01
// UTC) and "sign" (the lowercase MD5 of every name and value in order, "timer" included,
// with nothing between them). The answer is a JSON object whose "state" is 0 on success.
//
// Nothing waits for these requests: each one is a frame task on this component, and every
// failure ends in the log. The token the backend hands out never reaches the log: the
// logged form shows "***" for a "token" field, a logged answer shows "***" for the value of
// any "token" member, and a line that would hold the token held in AppConfig has it replaced.
#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Result.h"
#include "engine/net/HttpRequest.h"

namespace Com::Ostrel::App {

// One item of a request's field list: a text, an integer (sent in decimal) or absent (sent
// as empty text).
class PostValue {
public:
    PostValue(std::nullopt_t) {}
    PostValue(const char* text) : text_(text ? std::optional<std::string>(text) : std::nullopt) {}
    PostValue(std::string text) : text_(std::move(text)) {}
    PostValue(std::optional<std::string> text) : text_(std::move(text)) {}
    template <std::integral I>
        requires(!std::same_as<I, bool> && !std::same_as<I, char>)
    PostValue(I number) : text_(std::to_string(number)) {}

    const std::optional<std::string>& value() const { return text_; }
    // The text sent: empty for an absent value.
    std::string text() const { return text_.value_or(std::string()); }

private:
    std::optional<std::string> text_;
};

using PostObjects = std::vector<PostValue>;

class AppNetManager : public engine::Component {
public:
    using Json = nlohmann::ordered_json;
    using Form = engine::HttpRequest::Fields;
    using AnswerHandler = std::function<void(const Json& answer)>;
    using ErrorHandler = std::function<void(const std::string& url, const Json& answer)>;

    // What the log shows in place of a token.
    static constexpr const char* kHidden = "***";
    // An answer is read up to this size; a longer one is not an answer (it ends as an answer
    // that is not JSON would). Posts follow no redirect: the form, token and all, goes to the
    // address it was meant for or nowhere.
    static constexpr std::size_t kMaxAnswer = 64 * 1024;
    // The log shows at most this much of an answer.
    static constexpr std::size_t kMaxLoggedAnswer = 1024;

    // Now, in ticks (100 ns) since 0001-01-01 00:00:00 UTC, from the device's clock.
    static std::int64_t CurrentTimer();
    // The form for `objects` (names and values, alternating) signed at `timer`. An odd-length
    // list is refused.
    static engine::Result<Form> BuildForm(const PostObjects& objects, std::int64_t timer);
    // The form as the log shows it: a JSON object of its fields, the token hidden.
    static std::string FormForLog(const Form& form);
    // `text` (an answer) with the value of every "token" member hidden, and the token held in
    // AppConfig hidden wherever it appears.
    static std::string HideToken(std::string_view text);
    // `text` with `secret` replaced wherever it appears (secrets under 8 characters are left:
    // they would match too much); HideHeldToken hides the token held in AppConfig.
    static std::string HideSecret(std::string text, const std::string& secret);
    static std::string HideHeldToken(std::string text);
    // `text` as the log shows it: at most kMaxLoggedAnswer bytes (cut at a character's
    // boundary), followed by "…(N bytes)" when it was longer.
    static std::string ShortenForLog(std::string text);
    // The answer's "state": true for 0 or a missing one; throws for a "state" that is not an
    // integer.
    static bool Succeeded(const Json& answer);
    // A member as text: a string as it is, another value as JSON, `fallback` when missing.
    static std::string MemberText(const Json& answer, const char* name, const std::string& fallback = {});

    // Builds the signed form, logs it and posts it in a frame task; the answer goes to
    // `Callback` (state 0) or `ErrorCallBack` (any other state). Either may be empty. An
    // odd-length field list is logged and nothing is sent.
    void SendPostRequest(const std::string& url, AnswerHandler Callback, ErrorHandler ErrorCallBack,
                         const PostObjects& objects);
    // The same form and post, without a log line of the form and without answer handling.
    void SendPostRequest(const std::string& url, const PostObjects& objects);
    // Posts one form and hands the answer text to `handleBack` (when it is set); a transport
    // failure, an HTTP error status or a redirect is logged and calls nothing, and so is an
    // answer longer than kMaxAnswer (logged shortened, as one that is not a JSON object).
    engine::FrameTask<> SendPostFormData(std::string url, Form formData, std::function<void(const std::string&)> handleBack);
    // What is done with an answer's text: logged with its token hidden, read as a JSON object,
    // then `Callback` on success or `ErrorCallBack` (and an error line) otherwise; an answer
    // that is no JSON object, or whose handler raises, is logged and goes no further. (Public
    // for the fuzz target of backend answers.)
    static void HandleAnswer(const std::string& url, const std::string& text, const AnswerHandler& Callback,
                             const ErrorHandler& ErrorCallBack);

private:
    void startPost(const std::string& url, Form form, std::function<void(const std::string&)> handleBack);
};

}  // namespace Com::Ostrel::App
