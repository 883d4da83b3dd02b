/*
 * Reads JSON text into DynValue trees, writes such trees back as JSON, and walks, logs or flattens
 * them. Reading takes two steps: Scan records the offsets of separators and openers outside
 * strings and pairs openers with their closers, then Reader cuts the text into members by binary
 * search in those lists. Since the offsets refer to the whole text, the recursion of Reader shares
 * one Scan. Writing recurses between writeTable and writeValue. Reading, writing and logging count
 * depth from 1 up to kMaxDepth; beyond it the first two raise JsonTableError, while logging
 * reports an error and drops that branch.
 */
#include "clientframe/table/JsonHandle.h"

#include <algorithm>
#include <limits>

#include "engine/core/Log.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {

// Means "no position". As the largest size_t it loses std::min against a real offset, which
// table() relies on when it picks the nearer of a brace and a bracket.
constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

// The structural characters of one root's inner text, found in a single scan that skips
// quoted strings. Positions are offsets into the whole input text. Every nested element is
// read from a range of the same text, so one scan serves the whole tree (a nested range
// always starts outside a string, where a fresh scan would agree with this one).
struct Scan {
    std::string_view text;
    // Filled from left to right, so each list is ascending, as the binary searches in next() and
    // closerOf() require.
    std::vector<std::size_t> commas, colons, braces, brackets;  // braces/brackets: openers only
    // Parallel to braces and brackets: entry k is the closer of opener k, so both must grow
    // together.
    std::vector<std::size_t> braceCloser, bracketCloser;       // the closer of each opener, or npos

    Scan(std::string_view all, std::size_t begin, std::size_t end) : text(all) {
        bool quoted = false;
        std::size_t quoteAt = 0;
        // Used as stacks. They hold indices rather than offsets, so that a closer can be written
        // straight into the slot of its opener.
        std::vector<std::size_t> openBraces, openBrackets;  // indices of unclosed openers
        for (std::size_t i = begin; i < end; ++i) {
            const char c = all[i];
            // A quote right after a backslash does not toggle the state: in "a\"b" only the outer
            // two count. Testing i == begin first keeps the look back inside the range.
            if (c == '"' && (i == begin || all[i - 1] != '\\')) {
                quoted = !quoted;
                quoteAt = i;
                continue;
            }
            // Separators inside a string must not be recorded: {"a,b":1} yields one colon and no
            // comma.
            if (quoted) continue;
            switch (c) {
                case ',': commas.push_back(i); break;
                case ':': colons.push_back(i); break;
                case '{':
                    openBraces.push_back(braces.size());
                    braces.push_back(i);
                    braceCloser.push_back(npos);
                    break;
                case '[':
                    openBrackets.push_back(brackets.size());
                    brackets.push_back(i);
                    bracketCloser.push_back(npos);
                    break;
                // A closer ends the innermost open bracket of its own kind (the other kind is
                // not counted); a closer with none open is left over.
                case '}':
                    if (!openBraces.empty()) braceCloser[openBraces.back()] = i, openBraces.pop_back();
                    break;
                case ']':
                    if (!openBrackets.empty()) bracketCloser[openBrackets.back()] = i, openBrackets.pop_back();
                    break;
                default: break;
            }
        }
        // quoteAt was last set by the quote that opened the unfinished string, so the message
        // points there.
        if (quoted) throw JsonTableError(fmt::format("JSON text has an unmatched double quote at character {}", quoteAt));
    }

    // The first recorded position >= from in `v`, or npos.
    static std::size_t next(const std::vector<std::size_t>& v, std::size_t from) {
        auto it = std::lower_bound(v.begin(), v.end(), from);
        return it == v.end() ? npos : *it;
    }
    // `opener` must be an offset recorded in this scan, because the search result is used without
    // checking that it matches. An opener that was never closed gives npos.
    std::size_t closerOf(std::size_t opener) const {
        const bool brace = text[opener] == '{';
        const auto& openers = brace ? braces : brackets;
        const auto& closers = brace ? braceCloser : bracketCloser;
        auto it = std::lower_bound(openers.begin(), openers.end(), opener);
        return closers[static_cast<std::size_t>(it - openers.begin())];
    }
};

// Strips every quote at each end, not just one. For a text of two quotes the first loop already
// leaves nothing.
std::string trimQuotes(std::string_view s) {
    while (!s.empty() && s.front() == '"') s.remove_prefix(1);
    while (!s.empty() && s.back() == '"') s.remove_suffix(1);
    return std::string(s);
}

DynValue scalarValue(std::string_view s) {
    if (!s.empty() && s.front() == '"') return DynValue(trimQuotes(s));
    return DynValue(std::string(s));
}

class Reader {
public:
    Reader(std::string_view text, const Scan& scan) : text_(text), scan_(scan) {}

    // Reads the table text[begin, end): text[begin] is "{" or "[", text[end - 1] its closer.
    DynValue table(std::size_t begin, std::size_t end, int depth) {
        // The root is level 1, so 256 nested levels pass and the next one raises. This also bounds
        // the recursion.
        if (depth > JsonHandle::kMaxDepth) {
            throw JsonTableError(fmt::format("JSON text is nested deeper than {} levels (at character {})",
                                             JsonHandle::kMaxDepth, begin));
        }
        const bool isArray = text_[begin] == '[';
        DynValue result = isArray ? DynValue(DynValue::List{}) : DynValue(DynValue::Map{});
        const std::size_t last = end - 1;  // the closer, not part of the contents
        std::size_t p = begin + 1;
        // Handles {} and []. Without it the loop would store an empty element in the list, or
        // complain about a member without a colon.
        if (p >= last) return result;
        for (;;) {
            // The lists cover the whole text, so below() hides positions at or after this table's
            // closer, which belong to the tables around it.
            const std::size_t brace = below(Scan::next(scan_.braces, p), last);
            const std::size_t bracket = below(Scan::next(scan_.brackets, p), last);
            const std::size_t comma = below(Scan::next(scan_.commas, p), last);
            const std::size_t opener = std::min(brace, bracket);
            // The next member is a nested table when an opener comes before the next comma. In
            // {"a":[1,2],"b":3} the bracket at 5 precedes the comma at 7, so 5 to 9 is read as a
            // table and p moves to 11; from there no opener or comma is left and "b":3 is the
            // final scalar.
            if (opener != npos && (comma == npos || opener < comma)) {
                // A nested table.
                const std::size_t closer = scan_.closerOf(opener);
                // Braces and brackets are paired separately, so a closer can lie beyond the end of
                // this table. Rejecting that keeps each recursive call inside the range of its
                // parent.
                if (closer == npos || closer >= last) {
                    throw JsonTableError(fmt::format("JSON text: \"{}\" at character {} is not closed", text_[opener], opener));
                }
                if (isArray) {
                    // Nothing may stand between the separator and the opener, so [x[1]] is
                    // refused.
                    if (opener != p) junk(p, opener);
                    result.push_back(table(opener, closer + 1, depth + 1));
                } else {
                    const std::size_t colon = Scan::next(scan_.colons, p);
                    if (colon == npos || colon > opener) {
                        throw JsonTableError(fmt::format("JSON text: the object member at character {} has no name", p));
                    }
                    if (colon + 1 != opener) junk(colon + 1, opener);
                    result.asMap().insert_or_assign(trimQuotes(text_.substr(p, colon - p)),
                                                    table(opener, closer + 1, depth + 1));
                }
                // When the nested closer is not the final character of the contents, closer + 1 is
                // below last and can be read below.
                if (closer + 1 == last) return result;
                if (text_[closer + 1] != ',') {
                    throw JsonTableError(fmt::format("JSON text: \"{}\" at character {} where \",\" should follow a value",
                                                     text_[closer + 1], closer + 1));
                }
                p = closer + 2;
                continue;
            }
            // A scalar up to the next comma, or up to the end.
            const std::size_t stop = comma == npos ? last : comma;
            // After a trailing comma p equals last and the element is empty: [1,] gives the list
            // "1", "", while in an object the missing colon raises.
            store(result, p, stop);
            if (comma == npos) return result;
            p = comma + 1;
        }
    }

private:
    static std::size_t below(std::size_t pos, std::size_t limit) { return pos < limit ? pos : npos; }

    [[noreturn]] void junk(std::size_t from, std::size_t to) const {
        throw JsonTableError(fmt::format("JSON text: \"{}\" at character {} before a nested value",
                                         text_.substr(from, std::min<std::size_t>(to - from, 40)), from));
    }

    void store(DynValue& result, std::size_t from, std::size_t to) {
        std::string_view element = text_.substr(from, to - from);
        if (result.isList()) {
            result.push_back(scalarValue(element));
            return;
        }
        // Only the first colon splits the member, so a:b:c gives the name a and the value b:c.
        const std::size_t colon = Scan::next(scan_.colons, from);
        if (colon == npos || colon >= to) {
            throw JsonTableError(fmt::format("JSON text: the object member \"{}\" at character {} has no \":\"",
                                             element.substr(0, 40), from));
        }
        result.asMap().insert_or_assign(trimQuotes(text_.substr(from, colon - from)),
                                        scalarValue(text_.substr(colon + 1, to - colon - 1)));
    }

    std::string_view text_;
    // Held by reference: the Scan must outlive the Reader.
    const Scan& scan_;
};

std::string quoted(const DynValue& v) { return "\"" + v.asText() + "\""; }

void writeValue(std::string& out, const DynValue& v, int depth);

void writeTable(std::string& out, const DynValue& t, bool asArray, int depth) {
    if (depth > JsonHandle::kMaxDepth) {
        throw JsonTableError(fmt::format("Hashtabletojson: the table is nested deeper than {} levels", JsonHandle::kMaxDepth));
    }
    if (asArray && t.isMap()) {
        engine::Log::Warning("Hashtabletojson: a table with named members is written as an object, not an array");
        asArray = false;
    }
    out += asArray ? '[' : '{';
    bool first = true;
    auto separator = [&] {
        if (!first) out += ',';
        first = false;
    };
    if (t.isList()) {
        const auto& list = t.asList();
        for (std::size_t i = 0; i < list.size(); ++i) {
            separator();
            // A list written as an object gets its indices as names: x, y becomes
            // {"0":"x","1":"y"}. This happens only at the root, since writeValue asks for an array
            // for nested lists.
            if (!asArray) out += "\"" + std::to_string(i) + "\":";
            writeValue(out, list[i], depth);
        }
    } else {
        for (const auto& [key, value] : t.asMap()) {
            separator();
            out += "\"" + key + "\":";
            writeValue(out, value, depth);
        }
    }
    out += asArray ? ']' : '}';
}

// The depth grows here, on entering a nested table, and not in writeTable's loops, so siblings
// share one level.
void writeValue(std::string& out, const DynValue& v, int depth) {
    if (v.isList()) writeTable(out, v, true, depth + 1);
    else if (v.isMap()) writeTable(out, v, false, depth + 1);
    else if (v.isInt()) out += std::to_string(v.asInt());
    else out += quoted(v);
}

// `keybefore` already ends in a dot for nested calls, so {"a":{"b":1}} logs the path a.b. A root
// that is neither list nor map logs nothing.
void debugTable(const DynValue& t, const std::string& keybefore, int depth) {
    if (depth > JsonHandle::kMaxDepth) {
        engine::Log::Error("debughashtable: {0} is nested deeper than {1} levels", keybefore, JsonHandle::kMaxDepth);
        return;
    }
    auto leaf = [&](const std::string& key, const DynValue& v) {
        if (v.isMap() || v.isList()) debugTable(v, keybefore + key + ".", depth + 1);
        else engine::Log::Info("{0}{1}    {2}", keybefore, key, v.asText());
    };
    if (t.isList()) {
        const auto& list = t.asList();
        for (std::size_t i = 0; i < list.size(); ++i) leaf(std::to_string(i), list[i]);
    } else if (t.isMap()) {
        for (const auto& [key, value] : t.asMap()) leaf(key, value);
    }
}

}  // namespace

std::string JsonHandle::ClearExtraJson(std::string_view tjsonstr) {
    std::string out;
    out.reserve(tjsonstr.size());
    for (char c : tjsonstr) {
        if (c != '\t' && c != '\r' && c != '\n' && c != ' ') out += c;
    }
    return out;
}

DynValue JsonHandle::parsejson(std::string_view json) {
    if (json.empty() || (json.front() != '{' && json.front() != '[')) return {};
    // A lone opener would otherwise pass as an empty table, because table() would find its start
    // already past the closer.
    if (json.size() < 2) throw JsonTableError(fmt::format("JSON text \"{}\" has no closer", json));
    // The root's own pair is left out of the scan; table() gets it as its range instead.
    Scan scan(json, 1, json.size() - 1);
    Reader reader(json, scan);
    return reader.table(0, json.size(), 1);
}

std::string JsonHandle::Hashtabletojson(const DynValue& thash, int type) {
    if (!thash.isMap() && !thash.isList()) {
        throw JsonTableError("Hashtabletojson: the value is " + thash.kindName() + ", not a table");
    }
    std::string out;
    // Any type other than 1 selects the object form.
    writeTable(out, thash, type == 1, 1);
    return out;
}

// The result points into `tmptable` and is valid only while that tree stays alive and unchanged.
// An empty key list returns the tree itself.
const DynValue* JsonHandle::getstrlist(const DynValue& tmptable, const std::vector<std::string>& strlistid) {
    const DynValue* at = &tmptable;
    for (const std::string& key : strlistid) {
        if (at->isMap()) {
            at = at->find(key);
        } else if (at->isList()) {
            std::int64_t index = -1;
            try {
                index = DynValue::parseInteger(key);
            } catch (const std::exception&) {
                // A key that is no integer cannot name a list element, so it counts as missing
                // instead of raising.
                return nullptr;
            }
            if (index < 0 || static_cast<std::uint64_t>(index) >= at->size()) return nullptr;
            at = &(*at)[static_cast<std::size_t>(index)];
        } else {
            return nullptr;
        }
        // find() may have come back empty, and the next round would dereference it.
        if (!at) return nullptr;
    }
    return at;
}

void JsonHandle::debughashtable(const DynValue& strlist, const std::string& keybefore) {
    debugTable(strlist, keybefore, 1);
}

std::string JsonHandle::dictoKVstring(const DynValue& dic) {
    if (dic.isMap()) return dictoKVstring(dic.asMap());
    // Lists use their indices as keys: x, y becomes [{0,x},{1,y}]. A scalar or null gives [].
    std::string out = "[";
    if (dic.isList()) {
        const auto& list = dic.asList();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ",";
            out += "{" + std::to_string(i) + "," + list[i].asText() + "}";
        }
    }
    return out + "]";
}

std::string JsonHandle::listToArrayString(const DynValue& list) {
    if (list.isList()) return listToArrayString(list.asList());
    return "[]";
}

}  // namespace Com::Ostrel::OstrelClientFrame
