/*
 * Turns a field list into a signed form, posts it in a frame task and passes the answer's text to
 * a handler. SendPostRequest builds the form, and startPost starts the coroutine SendPostFormData,
 * which awaits the transfer and sorts out failures and over-long answers. What is left reaches
 * HandleAnswer, which parses it and picks a callback by "state". Texts that may hold a token pass
 * through the hiding helpers on their way to the log; these also use the token held in AppConfig,
 * so they follow whatever login is current.
 */
#include "app/backend/AppNetManager.h"

#include <chrono>
#include <stdexcept>

#include "app/backend/AppConfig.h"
#include "clientframe/util/OstrelHandler.h"
#include "engine/assets/AssetJson.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"

namespace Com::Ostrel::App {

namespace {

using Json = AppNetManager::Json;

// Ticks from 0001-01-01 to the Unix epoch.
constexpr std::int64_t kEpochTicks = 621355968000000000LL;

// Token values shorter than this are not searched for in free text: they would match too much.
constexpr std::size_t kMinScrubbedToken = 8;

// Writes compact JSON on one line. The replace handler swaps invalid UTF-8 for a substitute
// character; the default handler would throw, and logging a malformed answer would then fail.
std::string dumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string scrubHeldToken(std::string text) { return AppNetManager::HideHeldToken(std::move(text)); }

// Hides every "token" member's value in a parsed document; true when there was one.
bool hideTokenMembers(Json& value) {
    bool found = false;
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            if (key == "token") {
                member = AppNetManager::kHidden;
                found = true;
            } else {
                // The recursive call stands left of || so that it runs even when a token was
                // already found; the other way round, later tokens would stay readable.
                found = hideTokenMembers(member) || found;
            }
        }
    } else if (value.is_array()) {
        for (auto& item : value) found = hideTokenMembers(item) || found;
    }
    return found;
}

// The same for a text that does not parse (cut off, say): the value after each "token" key,
// a string up to its closing quote or a bare value up to the next delimiter.
std::string hideTokenValuesInText(std::string text) {
    const std::string key = "\"token\"";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        std::size_t i = at + key.size();
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        // A "token" with no colon after it is a value, not a key, so the search moves on past it.
        if (i >= text.size() || text[i] != ':') {
            at += key.size();
            continue;
        }
        ++i;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        std::size_t begin = i, end = i;
        if (i < text.size() && text[i] == '"') {
            // Begin lies after the opening quote, so the quotes survive: {"token":"ab becomes
            // {"token":"***. A backslash advances by two, so an escaped quote does not end the
            // value.
            begin = end = i + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            // A backslash as the last character carries end one past the text; this brings it
            // back.
            end = std::min(end, text.size());
        } else {
            while (end < text.size() && std::string_view(",}] \t\r\n").find(text[end]) == std::string_view::npos) ++end;
        }
        text.replace(begin, end - begin, AppNetManager::kHidden);
        // Resumes behind the inserted mask, so each pass moves forward and the loop ends.
        at = begin + std::char_traits<char>::length(AppNetManager::kHidden);
    }
    return text;
}

}  // namespace

std::string AppNetManager::HideSecret(std::string text, const std::string& secret) {
    // This also covers an empty secret, which find would match at every position.
    if (secret.size() < kMinScrubbedToken) return text;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
        text.replace(at, secret.size(), kHidden);
        at += std::char_traits<char>::length(kHidden);
    }
    return text;
}

std::string AppNetManager::HideHeldToken(std::string text) {
    return AppConfig::AccountServerToken ? HideSecret(std::move(text), *AppConfig::AccountServerToken) : text;
}

std::string AppNetManager::ShortenForLog(std::string text) {
    if (text.size() <= kMaxLoggedAnswer) return text;
    const std::size_t total = text.size();
    // Looks at the first byte to be dropped and steps back while it is a UTF-8 continuation byte.
    // With a three-byte character at bytes 1022 to 1024, cut goes from 1024 to 1022 and the whole
    // character is left out.
    std::size_t cut = kMaxLoggedAnswer;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    text.resize(cut);
    return text + "…(" + std::to_string(total) + " bytes)";
}

std::int64_t AppNetManager::CurrentTimer() {
    // Falls back to the system clock when there is no current device. One second after the Unix
    // epoch adds 10,000,000 ticks to kEpochTicks.
    const auto now = engine::Device::hasCurrent() ? engine::Device::current().wallClock() : std::chrono::system_clock::now();
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() / 100;
    return kEpochTicks + ticks;
}

engine::Result<AppNetManager::Form> AppNetManager::BuildForm(const PostObjects& objects, std::int64_t timer) {
    if (objects.size() % 2 != 0) {
        return engine::Error("field list", "holds " + std::to_string(objects.size()) +
                                               " items; names and values must come in pairs");
    }
    Form form;
    // Two extra places, for "timer" and "sign".
    form.reserve(objects.size() / 2 + 2);
    std::string signed_;
    for (std::size_t i = 0; i < objects.size(); i += 2) {
        form.emplace_back(objects[i].text(), objects[i + 1].text());
        // Signs the texts exactly as they are sent. The fields type = 0 and deviceId = X at timer
        // 5 give "type0deviceIdXtimer5", so changing the order of a caller's list changes the
        // signature.
        signed_ += form.back().first;
        signed_ += form.back().second;
    }
    const std::string timerText = std::to_string(timer);
    signed_ += "timer" + timerText;
    form.emplace_back("timer", timerText);
    form.emplace_back("sign", OstrelClientFrame::OstrelHandler::MD5Encrypt(signed_));
    return form;
}

std::string AppNetManager::FormForLog(const Form& form) {
    Json shown = Json::object();
    // An empty token stays visible as empty, so the log tells a request without a token from one
    // with it. A repeated name shows its last value only.
    for (const auto& [name, value] : form) shown[name] = name == "token" && !value.empty() ? std::string(kHidden) : value;
    return scrubHeldToken(dumpJson(shown));
}

std::string AppNetManager::HideToken(std::string_view text) {
    if (auto parsed = engine::AssetJson::read(text)) {
        if (hideTokenMembers(*parsed)) return scrubHeldToken(dumpJson(*parsed));
        // Without a "token" member the original text is kept, not a re-serialised copy, so the log
        // shows the answer's own formatting.
        return scrubHeldToken(std::string(text));
    }
    return scrubHeldToken(hideTokenValuesInText(std::string(text)));
}

bool AppNetManager::Succeeded(const Json& answer) {
    const auto state = answer.find("state");
    if (state == answer.end()) return true;
    // Unsigned values are read first as such, since is_number_integer is true for them too. A
    // "state" of 0.0 or "0" is no integer and reaches the throw, which HandleAnswer catches.
    if (state->is_number_unsigned()) return state->get<std::uint64_t>() == 0;
    if (state->is_number_integer()) return state->get<std::int64_t>() == 0;
    throw std::runtime_error("\"state\" is not an integer: " + dumpJson(*state));
}

std::string AppNetManager::MemberText(const Json& answer, const char* name, const std::string& fallback) {
    const auto member = answer.find(name);
    if (member == answer.end()) return fallback;
    // A string comes back without quotes; the number 5 gives "5" and null gives "null".
    return member->is_string() ? member->get<std::string>() : dumpJson(*member);
}

void AppNetManager::SendPostRequest(const std::string& url, AnswerHandler Callback, ErrorHandler ErrorCallBack,
                                    const PostObjects& objects) {
    auto form = BuildForm(objects, CurrentTimer());
    if (!form) {
        engine::Log::Error("SendPostRequest {0}: {1}; nothing sent", url, form.error().text());
        return;
    }
    // Must come before the form is moved into startPost.
    engine::Log::Info("SendPostRequest:\r\n" + url + "，\r\n" + FormForLog(*form) + "\r\n");
    // The handler owns copies of the URL and callbacks, because it runs after this call has
    // returned.
    startPost(url, std::move(*form), [url, Callback = std::move(Callback), ErrorCallBack = std::move(ErrorCallBack)](const std::string& text) {
        HandleAnswer(url, text, Callback, ErrorCallBack);
    });
}

void AppNetManager::SendPostRequest(const std::string& url, const PostObjects& objects) {
    auto form = BuildForm(objects, CurrentTimer());
    if (!form) {
        engine::Log::Error("SendPostRequest {0}: {1}; nothing sent", url, form.error().text());
        return;
    }
    // The empty handler means a successful answer is dropped, while a failed transfer is still
    // logged.
    startPost(url, std::move(*form), {});
}

void AppNetManager::startPost(const std::string& url, Form form, std::function<void(const std::string&)> handleBack) {
    startTask("SendPostFormData", SendPostFormData(url, std::move(form), std::move(handleBack)));
}

// URL, form and handler are taken by value so that they live in the coroutine across the co_await;
// references to a caller's locals could dangle.
engine::FrameTask<> AppNetManager::SendPostFormData(std::string url, Form formData,
                                                    std::function<void(const std::string&)> handleBack) {
    auto request = engine::HttpRequest::postForm(url, std::move(formData));
    request->followRedirects(false).maxBody(kMaxAnswer).send();
    engine::Result<engine::HttpResponse> answer = co_await request;
    request.reset();
    if (!answer) {
        engine::Log::Error(scrubHeldToken("登录服务器失败" + url + "," + answer.error().why));
    } else if (answer->truncated) {
        // A cut answer is kept from handleBack.
        if (handleBack) {
            engine::Log::Info(ShortenForLog(HideToken(answer->text())) + " (cut at " + std::to_string(kMaxAnswer) + " bytes)");
            engine::Log::Error("The answer of {0} is not a JSON object ({1}); nothing more is done with it", url,
                               "it is longer than " + std::to_string(kMaxAnswer) + " bytes");
        }
    } else if (handleBack) {
        handleBack(answer->text());
    }
}

void AppNetManager::HandleAnswer(const std::string& url, const std::string& text, const AnswerHandler& Callback,
                                 const ErrorHandler& ErrorCallBack) {
    // Hiding comes before shortening: a token split by the cut would no longer match the held one.
    engine::Log::Info(ShortenForLog(HideToken(text)));
    auto parsed = engine::AssetJson::read(text);
    std::string why = parsed ? std::string() : parsed.error().why;
    if (parsed && !parsed->is_object()) why = std::string("a JSON ") + parsed->type_name() + ", not an object";
    if (!parsed || !parsed->is_object()) {
        engine::Log::Error("The answer of {0} is not a JSON object ({1}); nothing more is done with it", url,
                           scrubHeldToken(why));
        return;
    }
    const Json& answer = *parsed;
    // The handlers run inside this try too, so what they throw ends here as a log line. If
    // ErrorCallBack throws, the "msg" line below it is skipped.
    try {
        if (!Succeeded(answer)) {
            if (ErrorCallBack) ErrorCallBack(url, answer);
            engine::Log::Error("Post请求请求失败：{0}", scrubHeldToken(MemberText(answer, "msg", "未知服务器异常")));
        } else if (Callback) {
            Callback(answer);
        }
    } catch (const std::exception& e) {
        engine::Log::Error("Post请求返回数据解析错误：{0},{1}", url, scrubHeldToken(e.what()));
    } catch (...) {
        engine::Log::Error("Post请求返回数据解析错误：{0},{1}", url, "unknown error");
    }
}

}  // namespace Com::Ostrel::App
