/*
 * Checks a tree of C++ sources against project rules on include spelling, layer and area order,
 * and where libraries, threads and raw JSON reads may appear. readTree loads the files under
 * root-relative keys, and check runs a Checker over that map and a layout giving the areas of a
 * layer in order. The Checker first turns the texts into tokens and include lists, then its passes
 * append to one list of violations, sorted at the end. The rules look at neighbouring tokens and
 * know no types, so what tokenize keeps, joins or drops decides what they can see.
 */
#include "tests/engine/SourceRules.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

namespace sourcerules {

namespace fs = std::filesystem;
using Kind = Token::Kind;

namespace {

// ---- Reading the text ----

bool isNameStart(char c) {
    // The character tests of <cctype> are undefined for negative values, so a plain char goes
    // through unsigned char first. Bytes from 0x80 up count as letters, which keeps a UTF-8
    // identifier in one piece.
    const auto u = static_cast<unsigned char>(c);
    return std::isalpha(u) || c == '_' || u >= 0x80;
}
bool isNameChar(char c) { return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

// The text with every line splice (a backslash, blanks, a newline) taken out, as the compiler
// does first, and the line each kept character was written on.
struct Joined {
    // Both members have the same length: line[i] is the line of text[i], which is how tokenize
    // finds the line of a token from its offset.
    std::string text;
    std::vector<int> line;
};

Joined joinSplices(std::string_view raw) {
    Joined out;
    out.text.reserve(raw.size());
    out.line.reserve(raw.size());
    int line = 1;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\\') {
            // Looks ahead without moving i: a backslash that is not followed by blanks, an
            // optional carriage return and a newline is an ordinary character and must be kept.
            std::size_t j = i + 1;
            while (j < raw.size() && (raw[j] == ' ' || raw[j] == '\t')) ++j;
            if (j < raw.size() && raw[j] == '\r') ++j;
            if (j < raw.size() && raw[j] == '\n') {
                ++line;
                // i now stands on the newline and the loop's own ++i steps over it. The newline is
                // never copied, so its line has to be counted here.
                i = j;
                continue;
            }
        }
        out.text.push_back(c);
        out.line.push_back(line);
        // Counted after the push, so a newline belongs to the line it ends.
        if (c == '\n') ++line;
    }
    return out;
}

// Past the string or character literal whose opening quote is at `p`; an unterminated one
// ends with its line.
std::size_t pastQuoted(const std::string& s, std::size_t p) {
    // Serves both quote characters, since the literal ends at the same character that opened it.
    const char quote = s[p];
    std::size_t e = p + 1;
    while (e < s.size() && s[e] != quote && s[e] != '\n') {
        // A backslash takes the next character with it, so the escaped quote in "a\"b" does not
        // end the literal. A backslash right before a newline or at the end of the text steps by
        // one, which keeps the loop from running past the line or the text.
        e += (s[e] == '\\' && e + 1 < s.size() && s[e + 1] != '\n') ? 2 : 1;
    }
    // At a newline the position stays on it, because tokenize must still see the newline to start
    // a new line.
    return e < s.size() && s[e] == quote ? e + 1 : e;
}

// Past the raw string whose quote is at `p` (after its R prefix); nullopt when what follows is
// no raw string's delimiter.
std::optional<std::size_t> pastRaw(const std::string& s, std::size_t p) {
    const std::size_t open = s.find('(', p + 1);
    // A raw string delimiter has at most 16 characters, so a parenthesis further away belongs to
    // something else.
    if (open == std::string::npos || open - p - 1 > 16) return std::nullopt;
    const std::string delimiter = s.substr(p + 1, open - p - 1);
    if (delimiter.find_first_of(" \t\n\\)\"") != std::string::npos) return std::nullopt;
    // The closing sequence repeats the delimiter: for R"x(a)b)x" it is )x", so the first
    // parenthesis inside does not end the string.
    const std::string close = ")" + delimiter + "\"";
    const std::size_t end = s.find(close, open + 1);
    // An unclosed raw string runs to the end of the text, not to the end of its line as a quoted
    // one does.
    return end == std::string::npos ? s.size() : end + close.size();
}

// Longest first; the digraphs stand for the tokens they spell.
const std::vector<std::pair<std::string, std::string>> kPuncts{
    {"%:%:", "##"}, {"...", "..."}, {"<=>", "<=>"}, {"<<=", "<<="}, {">>=", ">>="}, {"->*", "->*"}, {"::", "::"},
    {"->", "->"},   {".*", ".*"},   {"++", "++"},   {"--", "--"},   {"<<", "<<"},   {">>", ">>"},   {"<=", "<="},
    {">=", ">="},   {"==", "=="},   {"!=", "!="},   {"&&", "&&"},   {"||", "||"},   {"+=", "+="},   {"-=", "-="},
    {"*=", "*="},   {"/=", "/="},   {"%=", "%="},   {"&=", "&="},   {"|=", "|="},   {"^=", "^="},   {"##", "##"},
    {"<:", "["},    {":>", "]"},    {"<%", "{"},    {"%>", "}"},    {"%:", "#"},
};

// Asked by tokenize, to know when a header name follows, and by includesOf, to find the directive
// again. Both must use the same list, or a directive would lose its Header token. Both also
// require a '#' that starts a line, so a variable called import is not affected.
bool isIncludeDirective(const std::string& name) {
    return name == "include" || name == "include_next" || name == "import";
}

}  // namespace

// Walks the joined text once, and each branch moves p forward, so the loop ends on malformed input
// too. Comments and blanks leave no token, and literals leave one without text, so words inside
// them cannot break a rule. The order of the branches matters: comments come before punctuation,
// header names before literals and operators, and prefixed literals before plain names.
std::vector<Token> tokenize(std::string_view source) {
    if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);  // a byte order mark
    const Joined joined = joinSplices(source);
    const std::string& s = joined.text;
    const std::size_t n = s.size();
    std::vector<Token> out;
    bool lineStart = true;
    bool wantHeader = false;  // just after "#include"
    // `at` is the offset of the token's first character, so a token that spans lines reports where
    // it begins. Clearing lineStart here means that blanks and comments before a '#' still leave
    // it first on its line.
    auto emit = [&](Kind kind, std::string text, std::size_t at, bool quoted = false) {
        out.push_back(Token{kind, std::move(text), joined.line[at], lineStart, quoted});
        lineStart = false;
    };
    std::size_t p = 0;
    while (p < n) {
        const char c = s[p];
        // The end of the line also ends the wait for a header name, so a bare #include does not
        // take the first token of the next line as its header.
        if (c == '\n') {
            lineStart = true;
            wantHeader = false;
            ++p;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            ++p;
            continue;
        }
        if (c == '/' && p + 1 < n && s[p + 1] == '/') {
            while (p < n && s[p] != '\n') ++p;
            continue;
        }
        if (c == '/' && p + 1 < n && s[p + 1] == '*') {
            const std::size_t end = s.find("*/", p + 2);
            p = end == std::string::npos ? n : end + 2;
            continue;
        }
        // Comments and blanks were skipped above, so a comment between #include and its header
        // does no harm. Anything but '<' or a quote falls through and becomes an ordinary token,
        // which includesOf then records as an unreadable include.
        if (wantHeader) {
            wantHeader = false;
            if (c == '<' || c == '"') {
                const char close = c == '<' ? '>' : '"';
                std::size_t e = p + 1;
                while (e < n && s[e] != close && s[e] != '\n') ++e;
                // The text is stored without its delimiters, and the quoted flag keeps the
                // difference between the two spellings. A name that is not closed ends with its
                // line.
                emit(Kind::Header, s.substr(p + 1, e - p - 1), p, c == '"');
                p = e < n && s[e] == close ? e + 1 : e;
                continue;
            }
        }
        if (isNameStart(c)) {
            std::size_t e = p;
            while (e < n && isNameChar(s[e])) ++e;
            std::string name = s.substr(p, e - p);
            // The prefix of a raw string reads like a name, so it must be tested before a Name
            // token is made; otherwise the string's content would be split into tokens.
            const bool rawPrefix = name == "R" || name == "u8R" || name == "uR" || name == "UR" || name == "LR";
            if (rawPrefix && e < n && s[e] == '"') {
                if (auto end = pastRaw(s, e)) {
                    emit(Kind::Literal, {}, p);
                    p = *end;
                    continue;
                }
            }
            // The raw prefixes are tested again here: when pastRaw finds no valid delimiter, the
            // text is skipped like an ordinary quoted literal.
            const bool prefix = rawPrefix || name == "u8" || name == "u" || name == "U" || name == "L";
            if (prefix && e < n && (s[e] == '"' || s[e] == '\'')) {
                emit(Kind::Literal, {}, p);
                p = pastQuoted(s, e);
                continue;
            }
            // Worked out before emit, because emit appends the name and out.back() would no longer
            // be the '#'. The name is also moved away by that call.
            const bool directive = !out.empty() && out.back().kind == Kind::Punct && out.back().text == "#" &&
                                   out.back().lineStart && isIncludeDirective(name);
            emit(Kind::Name, std::move(name), p);
            wantHeader = directive;
            p = e;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && p + 1 < n && std::isdigit(static_cast<unsigned char>(s[p + 1])))) {
            // A preprocessing number: digit separators, exponents with their signs, suffixes.
            std::size_t e = p + 1;
            // Starts one past the first character, so s[e - 1] exists. In 1e+5 the '+' follows an
            // 'e' and stays in the number, and in 1'000 the quote is followed by a digit and is
            // taken with it; otherwise that quote would open a character literal and swallow code.
            while (e < n) {
                const char d = s[e], before = s[e - 1];
                if ((d == '+' || d == '-') && (before == 'e' || before == 'E' || before == 'p' || before == 'P')) ++e;
                else if (d == '\'' && e + 1 < n && isNameChar(s[e + 1])) e += 2;
                else if (isNameChar(d) || d == '.') ++e;
                else break;
            }
            emit(Kind::Number, s.substr(p, e - p), p);
            p = e;
            continue;
        }
        if (c == '"' || c == '\'') {
            emit(Kind::Literal, {}, p);
            p = pastQuoted(s, p);
            continue;
        }
        // "<::" not followed by ':' or '>' is "<" then "::", never the digraph "<:".
        if (s.compare(p, 3, "<::") == 0 && !(p + 3 < n && (s[p + 3] == ':' || s[p + 3] == '>'))) {
            // Takes the '<' alone; the "::" after it is matched from the table in the next round.
            // So a<::b gives a, "<", "::" and b.
            emit(Kind::Punct, "<", p);
            ++p;
            continue;
        }
        bool matched = false;
        // The first match wins, so the order of the table decides: "<<=" must be tried before "<<"
        // and "<=". The comparison of the first character is only a quick filter.
        for (const auto& [spelling, token] : kPuncts) {
            if (spelling[0] == c && s.compare(p, spelling.size(), spelling) == 0) {
                emit(Kind::Punct, token, p);
                p += spelling.size();
                matched = true;
                break;
            }
        }
        if (!matched) {
            // Single characters such as ';' or '<' are not in the table and become a token of
            // their own here. So does a character that is unknown to C++, which keeps the loop
            // moving.
            emit(Kind::Punct, std::string(1, c), p);
            ++p;
        }
    }
    return out;
}

// Reads list entries that begin at the first column. For "3. `core`: text" there is 1 digit, the
// name starts at offset 4 and its closing backquote is at 8, which gives "core". The number itself
// is not evaluated: the names come out in the order of the lines, and lines of another shape are
// passed over.
std::vector<std::string> listedNames(std::string_view readme) {
    std::vector<std::string> names;
    std::istringstream in{std::string(readme)};
    for (std::string line; std::getline(in, line);) {
        std::size_t digits = 0;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
        if (digits == 0 || line.compare(digits, 3, ". `") != 0) continue;
        const std::size_t start = digits + 3, end = line.find('`', start);
        if (end == std::string::npos || line.compare(end, 2, "`:") != 0) continue;
        names.push_back(line.substr(start, end - start));
    }
    return names;
}

std::string describe(const Violation& v) {
    return v.file + (v.line ? ":" + std::to_string(v.line) : std::string()) + ": [" + v.rule + "] " + v.message;
}

// A folder that does not exist is skipped without an error. The keys are relative to the root and
// use forward slashes on each platform; the layer tests and the lookup of include paths compare
// against exactly this form.
Tree readTree(const fs::path& root, const std::vector<std::string>& folders) {
    // More extensions than the project accepts, so that checkKind gets to see the files it has to
    // report. The comparison is case-sensitive.
    static const std::set<std::string> kCppExtensions{".h",   ".cpp", ".hpp", ".hh",  ".hxx", ".h++", ".inl",
                                                      ".ipp", ".tpp", ".tcc", ".txx", ".cc",  ".cxx", ".c++",
                                                      ".c",   ".ixx", ".cppm", ".mpp", ".ii"};
    Tree tree;
    for (const auto& folder : folders) {
        if (!fs::is_directory(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || !kCppExtensions.count(entry.path().extension().string())) continue;
            // Binary mode leaves the text as it is on disk; joinSplices and tokenize deal with
            // carriage returns themselves.
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            tree[fs::relative(entry.path(), root).generic_string()] = text.str();
        }
    }
    return tree;
}

namespace {

// ---- Where a file sits ----

const std::vector<std::string> kLayers{"engine", "clientframe", "logicframe", "app"};
// The folders beside the layers that hold the project's own files.
const std::set<std::string> kProjectFolders{"engine", "clientframe", "logicframe", "app", "tools",   "tests",
                                            "bench",  "cmake",       "data",       "content", "scripts"};

// Keeps empty parts: "a//b" gives "a", "", "b", and a leading slash gives an empty first part,
// which checkInclude uses to refuse such paths. The result has at least one part even for an empty
// path, so callers may use front() without a test.
std::vector<std::string> partsOf(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::size_t length = slash == std::string_view::npos ? std::string_view::npos : slash - start;
        parts.emplace_back(path.substr(start, length));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

std::string topOf(std::string_view path) { return partsOf(path).front(); }
// The area of a file in a layer: its first folder, or "." for a file directly in the layer.
std::string areaOf(std::string_view path) {
    const auto parts = partsOf(path);
    // "engine/ui/text/A.h" has four parts and lies in "ui", while "engine/A.h" has two and lies in
    // ".". Folders below the first level do not count.
    return parts.size() >= 3 ? parts[1] : ".";
}
// The position in kLayers is the height of the layer, from 0 for engine to 3 for app, and -1
// stands for a file outside the layers. The order of that list is therefore a rule in itself: a
// file may include its own rank and lower ones.
int layerRank(std::string_view path) {
    const auto it = std::find(kLayers.begin(), kLayers.end(), topOf(path));
    return it == kLayers.end() ? -1 : static_cast<int>(it - kLayers.begin());
}
bool inLayers(std::string_view path) { return layerRank(path) >= 0; }
bool aboveEngine(std::string_view path) { return layerRank(path) >= 1; }
// A plain text prefix, so a folder has to be given with its closing slash: "engine/ar/" must not
// match "engine/art/A.h". An empty prefix matches any path.
bool under(std::string_view path, std::string_view prefix) { return path.starts_with(prefix); }

// `path` taken from folder `dir`, with "." and ".." resolved; empty when it climbs out of the
// root or is no plain relative path.
std::string resolved(const std::string& dir, const std::string& path) {
    // An empty result also means "no such file" to checkInclude, so refused paths need no separate
    // signal.
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return {};
    // partsOf("") would give one empty part and with it a leading slash in the result, so a file
    // in the root starts from an empty list.
    std::vector<std::string> out = dir.empty() ? std::vector<std::string>{} : partsOf(dir);
    for (const auto& part : partsOf(path)) {
        if (part.empty() || part == ".") continue;
        // From "engine/ui", the path "../core/A.h" removes "ui" and then adds two parts, giving
        // "engine/core/A.h". With nothing left to remove, the path leaves the tree.
        if (part == "..") {
            if (out.empty()) return {};
            out.pop_back();
        } else {
            out.push_back(part);
        }
    }
    std::string joined;
    for (const auto& part : out) joined += (joined.empty() ? "" : "/") + part;
    return joined;
}

// A file directly in the root has the empty folder, which resolved() accepts.
std::string folderOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

// ---- Headers of the standard library, the system and the libraries ----

const std::set<std::string> kStandardHeaders{
    "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "charconv", "chrono", "codecvt", "compare",
    "complex", "concepts", "condition_variable", "coroutine", "deque", "exception", "execution", "filesystem",
    "format", "forward_list", "fstream", "functional", "future", "initializer_list", "iomanip", "ios", "iosfwd",
    "iostream", "istream", "iterator", "latch", "limits", "list", "locale", "map", "memory", "memory_resource",
    "mutex", "new", "numbers", "numeric", "optional", "ostream", "queue", "random", "ranges", "ratio", "regex",
    "scoped_allocator", "semaphore", "set", "shared_mutex", "source_location", "span", "sstream", "stack",
    "stdexcept", "stop_token", "streambuf", "string", "string_view", "syncstream", "system_error", "thread",
    "tuple", "type_traits", "typeindex", "typeinfo", "unordered_map", "unordered_set", "utility", "valarray",
    "variant", "vector", "version",
    // The C library, in both spellings.
    "cassert", "cctype", "cerrno", "cfenv", "cfloat", "cinttypes", "climits", "clocale", "cmath", "csetjmp",
    "csignal", "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib", "cstring", "ctime", "cuchar", "cwchar",
    "cwctype", "assert.h", "ctype.h", "errno.h", "fenv.h", "float.h", "inttypes.h", "limits.h", "locale.h",
    "math.h", "setjmp.h", "signal.h", "stdarg.h", "stddef.h", "stdint.h", "stdio.h", "stdlib.h", "string.h",
    "time.h", "uchar.h", "wchar.h", "wctype.h", "stdatomic.h", "threads.h"};

// Threads, locks, atomics and what starts work elsewhere.
const std::set<std::string> kConcurrencyHeaders{"atomic",      "barrier", "condition_variable", "execution",
                                                "future",      "latch",   "mutex",              "semaphore",
                                                "shared_mutex", "stop_token", "thread",         "stdatomic.h",
                                                "threads.h",   "pthread.h"};

// One row of the table that the header and name rules share. A row without names is held to its
// areas by its headers alone, and a row whose area is "" is allowed wherever the file lies.
struct Library {
    std::string name;
    std::vector<std::string> headers;  // a pattern ending in '/' or '_' is a prefix
    // The library's own names in code (see nameMatches), so that a header that includes the
    // library does not carry it past its areas.
    std::vector<std::string> names;
    std::vector<std::string> areas;  // path prefixes; "" is everywhere
};

// The folders beside the layers: tests, benchmarks, tools and the build's precompiled header.
const std::vector<std::string> kFreeFolders{"tests/", "bench/", "tools/", "cmake/"};

// Takes the list by value, so the folders are appended to a copy and kFreeFolders stays as it is.
std::vector<std::string> plusFreeFolders(std::vector<std::string> areas) {
    areas.insert(areas.end(), kFreeFolders.begin(), kFreeFolders.end());
    return areas;
}

// Built on the first call and not changed afterwards, so the pointers that libraryOf and
// checkLibraryNames keep into it stay valid. Rows are searched from top to bottom and the first
// match wins. Rows that leave out plusFreeFolders do so to bar some of the free folders too:
// OpenCV, for one, may be used in bench/ but not in tests/.
const std::vector<Library>& libraries() {
    static const std::vector<Library> list{
        {"OpenCV", {"opencv2/", "opencv/"}, {"cv::", "CV_"}, {"engine/ar/", "bench/"}},
        {"OpenGL ES, EGL and GLFW",
         {"GLES/", "GLES2/", "GLES3/", "GL/", "EGL/", "KHR/", "GLFW/"},
         {"gl^", "egl^", "glfw^", "GL_", "EGL_", "GLFW_", "GL.", "EGL^", "EGL.", "GLFW."},
         plusFreeFolders({"engine/render/"})},
        {"OpenAL", {"AL/"}, {"al^", "alc^", "AL_", "ALC_", "AL.", "ALC."}, plusFreeFolders({"engine/audio/"})},
        {"libcurl", {"curl/"}, {"curl_", "CURL"}, plusFreeFolders({"engine/net/"})},
        {"OpenSSL", {"openssl/"}, {"EVP_", "OSSL_", "OPENSSL_"}, plusFreeFolders({"engine/core/"})},
        {"tinygltf", {"tiny_gltf.h"}, {"tinygltf::"}, plusFreeFolders({"engine/assets/"})},
        {"SQLite", {"sqlite3.h"}, {"sqlite3", "SQLITE_"}, {"tools/ostrel-backend/", "tests/", "bench/"}},
        {"cpp-httplib", {"httplib.h"}, {"httplib::"}, {"tools/ostrel-backend/", "tests/", "bench/"}},
        {"Boost.Beast and Boost.Asio", {"boost/"}, {"boost::"}, {"tools/ostrel-backend/", "bench/"}},
        {"libpq", {"libpq-fe.h", "libpq/"}, {"PQ", "PGconn", "PGresult", "PGRES_"}, {"tools/ostrel-backend/", "tests/", "bench/"}},
        {"pugixml",
         {"pugixml.hpp", "pugiconfig.hpp"},
         {"pugi::"},
         plusFreeFolders({"clientframe/table/", "clientframe/resources/", "clientframe/update/"})},
        {"nlohmann/json",
         {"nlohmann/"},
         {"nlohmann::"},
         plusFreeFolders({"engine/assets/", "engine/device/", "engine/scene/", "clientframe/update/",
                          "clientframe/util/", "app/backend/"})},
        // stb writes the screenshots; pictures and fonts from outside go through the libraries
        // below, made for hostile input.
        {"stb", {"stb/", "stb_"}, {"stbi_", "stbtt_"}, plusFreeFolders({"engine/render/"})},
        {"libpng", {"png.h", "pngconf.h", "pnglibconf.h"}, {"png_", "PNG_"}, plusFreeFolders({"engine/assets/"})},
        {"libjpeg-turbo",
         {"jpeglib.h", "jerror.h", "jconfig.h", "jmorecfg.h", "turbojpeg.h"},
         {"jpeg_", "JCS_", "JWRN_", "JERR_", "JSAMP", "JMSG_"},
         plusFreeFolders({"engine/assets/"})},
        {"FreeType", {"ft2build.h", "freetype/"}, {"FT_"}, plusFreeFolders({"engine/ui/"})},
        {"libsndfile", {"sndfile.h", "sndfile.hh"}, {"sf_", "SF_", "SNDFILE"}, plusFreeFolders({"engine/assets/"})},
        {"libopusfile", {"opusfile.h", "opus.h", "opus_"}, {"op_", "OP_", "OggOpus", "opus_"}, plusFreeFolders({"engine/assets/"})},
        // The sanitizers' own interface (a sanitizer build only): told about what a library keeps.
        {"the sanitizers' interface", {"sanitizer/"}, {"__lsan::", "__asan", "__lsan_"}, plusFreeFolders({"engine/assets/"})},
        {"Ogg Vorbis",
         {"vorbis/", "ogg/"},
         {"ov_", "OV_", "vorbis_", "OggVorbis_", "ogg_"},
         plusFreeFolders({"engine/assets/"})},
        {"libzip", {"zip.h", "zipconf.h"}, {"zip_", "ZIP_"}, plusFreeFolders({"engine/assets/"})},
        {"fmt", {"fmt/"}, {}, {""}},
        {"GLM", {"glm/"}, {}, {""}},
        {"GoogleTest", {"gtest/", "gmock/"}, {}, kFreeFolders},
        {"Google Benchmark", {"benchmark/"}, {}, kFreeFolders},
        {"the operating system",
         {"unistd.h", "fcntl.h", "poll.h",  "spawn.h", "dirent.h", "dlfcn.h", "pthread.h", "sched.h",
          "termios.h", "pwd.h", "grp.h",  "syslog.h", "netdb.h", "semaphore.h", "libgen.h", "glob.h",
          "fnmatch.h", "ifaddrs.h", "strings.h", "execinfo.h", "malloc.h", "sys/", "netinet/", "arpa/", "linux/", "net/"},
         {},
         plusFreeFolders({"engine/"})},
    };
    return list;
}

// "stb_" covers stb_image.h, while "zip.h" matches that one header only. The pattern must not be
// empty, because its last character is read.
bool headerMatches(const std::string& header, const std::string& pattern) {
    const char last = pattern.back();
    return (last == '/' || last == '_') ? header.starts_with(pattern) : header == pattern;
}

// A library's name pattern: "x::" is the namespace x (before "::" or after "namespace");
// "x^" is x then a capital and no second capital (glDrawArrays, not glTF); "x." is x then a
// small letter (GLuint, ALCdevice); anything else is a prefix.
bool nameMatches(const std::vector<Token>& t, std::size_t i, const std::string& pattern);

// Returns nullptr for a header that no row claims. checkLibraryHeader reports that as unknown, so
// a new library needs a row before its headers pass.
const Library* libraryOf(const std::string& header) {
    for (const auto& library : libraries()) {
        for (const auto& pattern : library.headers) {
            if (headerMatches(header, pattern)) return &library;
        }
    }
    return nullptr;
}

bool allowedIn(const Library& library, const std::string& file) {
    const auto& areas = library.areas;
    return std::any_of(areas.begin(), areas.end(), [&](const std::string& a) { return under(file, a); });
}

// Builds the text for a message only. The free folders are left out when listed by exactly their
// own path, so the OpenGL row reads "engine/render/". GoogleTest lists nothing else and would come
// out empty, which is why there is a fixed text for that case.
std::string areasOf(const Library& library) {
    std::string out;
    for (const auto& a : library.areas) {
        if (std::find(kFreeFolders.begin(), kFreeFolders.end(), a) != kFreeFolders.end()) continue;
        out += (out.empty() ? "" : ", ") + (a.empty() ? std::string("everywhere") : a);
    }
    return out.empty() ? std::string("tests/, bench/ and tools/") : out;
}

// ---- Tokens ----

bool isPunct(const Token& t, std::string_view text) { return t.kind == Kind::Punct && t.text == text; }
bool isName(const Token& t, std::string_view text) { return t.kind == Kind::Name && t.text == text; }

bool nameMatches(const std::vector<Token>& t, std::size_t i, const std::string& pattern) {
    const std::string& n = t[i].text;
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    if (pattern.ends_with("::")) {
        // Compares the whole name without the two colons, so "cv::" does not match a name such as
        // cvtColor.
        if (n != std::string_view(pattern).substr(0, pattern.size() - 2)) return false;
        // The neighbours decide: cv in cv::Mat or in "namespace cv" counts, while a variable that
        // happens to be called cv does not.
        return (i + 1 < t.size() && isPunct(t[i + 1], "::")) || (i > 0 && isName(t[i - 1], "namespace"));
    }
    const char kind = pattern.back();
    if (kind == '^' || kind == '.') {
        const std::size_t k = pattern.size() - 1;
        // k is the length of the stem and also the index of the first character after it. A name
        // no longer than the stem is refused, so n[k] below exists.
        if (n.size() <= k || n.compare(0, k, pattern, 0, k) != 0) return false;
        if (kind == '.') return lower(n[k]);
        // For "gl^", k is 2: glDrawArrays has 'D' then 'r' and matches, while glTF has 'T' then
        // 'F' and does not.
        return upper(n[k]) && !(k + 1 < n.size() && upper(n[k + 1]));
    }
    return n.starts_with(pattern);
}

// The std:: names of threads, locks, atomics and work started elsewhere (any name beginning
// with "atomic" too).
const std::set<std::string> kConcurrencyNames{
    "thread", "jthread", "this_thread", "async", "launch", "future", "shared_future", "promise", "packaged_task",
    "mutex", "recursive_mutex", "timed_mutex", "recursive_timed_mutex", "shared_mutex", "shared_timed_mutex",
    "lock_guard", "unique_lock", "scoped_lock", "shared_lock", "condition_variable", "condition_variable_any",
    "notify_all_at_thread_exit", "counting_semaphore", "binary_semaphore", "latch", "barrier", "call_once",
    "once_flag", "execution", "kill_dependency"};

// The entry points of nlohmann/json that read a document.
const std::set<std::string> kJsonReaders{"parse",      "accept",   "sax_parse", "from_cbor",
                                         "from_msgpack", "from_ubjson", "from_bson", "from_bjdata"};

// Index past the '>' that closes the '<' at `open` (or the end).
std::size_t pastAngles(const std::vector<Token>& t, std::size_t open) {
    // Counts angle brackets only. A ";" or "{" ends the search early, since the '<' was then no
    // template list that closes in this statement.
    int depth = 0;
    for (std::size_t k = open; k < t.size(); ++k) {
        if (isPunct(t[k], "<")) ++depth;
        else if (isPunct(t[k], ">")) --depth;
        else if (isPunct(t[k], ">>")) depth -= 2;
        else if (isPunct(t[k], ";") || isPunct(t[k], "{")) return k;
        // The test is for zero or less because ">>" takes two levels at once: starting from the
        // inner '<' of a<b<int>>, the depth goes from 1 to -1 and the index after ">>" is
        // returned.
        if (depth <= 0) return k + 1;
    }
    return t.size();
}

// Index past the bracket that closes the one at `open` ("(" or "[").
std::size_t pastBrackets(const std::vector<Token>& t, std::size_t open) {
    // Round and square brackets share one counter, which is enough for code that compiles. The
    // result is greater than `open` whenever `open` is a valid index, so jsonOperand moves forward
    // when it skips a subscript.
    int depth = 0;
    for (std::size_t k = open; k < t.size(); ++k) {
        if (isPunct(t[k], "(") || isPunct(t[k], "[")) ++depth;
        else if (isPunct(t[k], ")") || isPunct(t[k], "]")) --depth;
        if (depth == 0) return k + 1;
    }
    return t.size();
}

// For each ">>" token, whether it closes template argument lists: a '<' right after a name
// opened one earlier in the same statement and the same brackets.
std::vector<bool> templateCloses(const std::vector<Token>& t) {
    // The tokenizer joins ">>" whatever it means, so checkJsonReads needs this table to tell the
    // end of nested template lists from a stream read or shift. The result has one entry per
    // token, and entries of other tokens stay false.
    std::vector<bool> closes(t.size(), false);
    std::vector<int> opens;  // the bracket depth of each open '<'
    int depth = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // In operator< and operator>> the sign is part of a name. Without this test the '<' after
        // the word operator would count as an opened template list.
        if (t[i].kind != Kind::Punct || (i > 0 && isName(t[i - 1], "operator"))) continue;
        const std::string& p = t[i].text;
        if (p == "(" || p == "[") {
            ++depth;
        } else if (p == ")" || p == "]") {
            // A '<' that was opened inside the bracket now ending was a comparison, so it is
            // dropped. After (a < b), a later ">>" is not taken for a closing one.
            --depth;
            while (!opens.empty() && opens.back() > depth) opens.pop_back();
        } else if (p == ";" || p == "{" || p == "}") {
            opens.clear();
        } else if (p == "<" && i > 0 && t[i - 1].kind == Kind::Name) {
            // The '<' must follow a name, so 1 < x opens nothing.
            opens.push_back(depth);
        } else if (p == ">" || p == ">>") {
            // Removes up to two opened '<' of the same bracket depth. In map<int, vector<int>>
            // both were opened at depth 0, so the ">>" closes them and is marked. In array<int, (8
            // >> 1)> the ">>" stands at depth 1 and the '<' at depth 0, so it remains a shift.
            for (int k = p == ">" ? 1 : 2; k > 0 && !opens.empty() && opens.back() == depth; --k) {
                opens.pop_back();
                if (p == ">>") closes[i] = true;
            }
        }
    }
    return closes;
}

struct Include {
    int line = 0;
    std::string path;
    bool quoted = false;
    bool readable = true;  // false: "#include" followed by no header name (a macro)
};

// Finds the directives again from the tokens, which means that an #include in a comment or a
// string is not seen. The line is that of the '#'. A directive without a Header token is kept with
// an empty path, so that checkInclude can report it instead of losing it.
std::vector<Include> includesOf(const std::vector<Token>& t) {
    std::vector<Include> out;
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        if (!isPunct(t[i], "#") || !t[i].lineStart || t[i + 1].kind != Kind::Name) continue;
        if (!isIncludeDirective(t[i + 1].text)) continue;
        if (i + 2 < t.size() && t[i + 2].kind == Kind::Header) {
            out.push_back({t[i].line, t[i + 2].text, t[i + 2].quoted, true});
        } else {
            out.push_back({t[i].line, {}, false, false});
        }
    }
    return out;
}

// The names that stand for a JSON type or a JSON value in a file.
struct JsonNames {
    // Starts with the library's own type names; collectJsonNames adds aliases and declared names.
    // The sets know no scopes: a name declared as JSON in one function counts for the whole file,
    // and for the files that include it.
    std::set<std::string> types{"json", "ordered_json", "basic_json"};
    std::set<std::string> values;
    bool names(const std::string& n) const { return types.count(n) || values.count(n) || n == "nlohmann"; }
};

const std::set<std::string> kDeclarationWords{"const", "volatile", "constexpr", "static", "inline", "mutable"};

// The tokens that may stand between a type and the name it declares, as in "json const& doc" or
// "auto* item".
bool isQualifier(const Token& t) {
    return (t.kind == Kind::Name && kDeclarationWords.count(t.text)) || isPunct(t, "&") || isPunct(t, "&&") ||
           isPunct(t, "*");
}

// Adds what `t` declares: type aliases of a JSON type, names declared with one, and `auto`
// names initialised from an expression that names one.
void collectJsonNames(const std::vector<Token>& t, JsonNames& names) {
    // Makes one pass from front to back, so an alias is known for the declarations after it.
    // `names` must already hold what the included headers declare, because an alias or a type from
    // there is recognised by looking it up in the same sets.
    const std::size_t n = t.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (isName(t[i], "using") && i + 2 < n && t[i + 1].kind == Kind::Name && isPunct(t[i + 2], "=")) {
            bool json = false;
            // One JSON name anywhere on the right side is enough: both "using Doc =
            // nlohmann::json;" and an alias for a map of json values make the new name a JSON
            // type.
            for (std::size_t e = i + 3; e < n && !isPunct(t[e], ";"); ++e) {
                json = json || (t[e].kind == Kind::Name && names.names(t[e].text));
            }
            if (json) names.types.insert(t[i + 1].text);
            continue;
        }
        if (isName(t[i], "typedef")) {
            bool json = false;
            // A typedef puts the new name at the end, so the last name before the ";" is the
            // alias.
            std::string last;
            for (std::size_t e = i + 1; e < n && !isPunct(t[e], ";"); ++e) {
                if (t[e].kind != Kind::Name) continue;
                json = json || names.names(t[e].text);
                last = t[e].text;
            }
            if (json && !last.empty()) names.types.insert(last);
            continue;
        }
        // A type followed by "::" is a qualifier, as in json::parse, and declares nothing.
        if (t[i].kind == Kind::Name && names.types.count(t[i].text) && !(i + 1 < n && isPunct(t[i + 1], "::"))) {
            std::size_t k = i + 1;
            if (k < n && isPunct(t[k], "<")) k = pastAngles(t, k);
            while (k < n && isQualifier(t[k])) ++k;
            // In "json& doc" this adds doc. A function that returns json is added in the same way,
            // so that "auto x = load(file);" marks x through the auto branch below. After the word
            // operator no usable name would follow.
            if (k < n && t[k].kind == Kind::Name && t[k].text != "operator") names.values.insert(t[k].text);
            continue;
        }
        if (isName(t[i], "auto")) {
            std::size_t k = i + 1;
            while (k < n && isQualifier(t[k])) ++k;
            // A structured binding has a "[" here instead of a name and is passed over. The token
            // after the name is read next, so it has to exist.
            if (k + 1 >= n || t[k].kind != Kind::Name) continue;
            const Token& after = t[k + 1];
            if (!isPunct(after, "=") && !isPunct(after, ":") && !isPunct(after, "{") && !isPunct(after, "(")) continue;
            bool json = false;
            // After "{" or "(" the scan starts inside a bracket that is already open, hence depth
            // 1; after "=" or ":" it starts at 0.
            int depth = isPunct(after, "=") || isPunct(after, ":") ? 0 : 1;
            for (std::size_t e = k + 2; e < n; ++e) {
                if (isPunct(t[e], "(") || isPunct(t[e], "[") || isPunct(t[e], "{")) {
                    ++depth;
                } else if (isPunct(t[e], ")") || isPunct(t[e], "]") || isPunct(t[e], "}")) {
                    // A closing bracket at depth 0 was opened before the declaration, like the ")"
                    // that ends "for (auto& e : doc)", so the initialiser stops there.
                    if (depth-- == 0) break;
                } else if (depth == 0 && (isPunct(t[e], ";") || isPunct(t[e], ","))) {
                    break;
                }
                json = json || (t[e].kind == Kind::Name && names.names(t[e].text));
            }
            if (json) names.values.insert(t[k].text);
        }
    }
}

// Holds the state of one check: the tokens and includes of the whole tree, the JSON names worked
// out so far and the violations found. The methods report through add and do not stop at a
// finding, so one run shows all that the passes detect.
class Checker {
public:
    // The whole tree is read into tokens before a rule runs, because jsonNames follows includes
    // into files that come later in the tree. includesOf works on tokens, so it has to come
    // second.
    Checker(const Tree& tree, const Layout& layout) : tree_(tree), layout_(layout) {
        for (const auto& [file, text] : tree_) {
            tokens_[file] = tokenize(text);
            includes_[file] = includesOf(tokens_[file]);
        }
    }

    std::vector<Violation> run() {
        // The findings about areas come first here but end up beside their files through the sort
        // below.
        checkAreaLists();
        for (const auto& [file, text] : tree_) {
            checkKind(file);
            for (const auto& inc : includes_[file]) checkInclude(file, inc);
            if (aboveEngine(file)) checkThreads(file);
            checkLibraryNames(file);
            // The folder engine/assets/ is exempt because the bounded reader named in the message
            // lives there. Files outside the layers, such as tests and tools, may read JSON
            // directly.
            if (inLayers(file) && !under(file, "engine/assets/")) checkJsonReads(file);
        }
        std::stable_sort(out_.begin(), out_.end(), [](const Violation& a, const Violation& b) {
            return std::tie(a.file, a.line) < std::tie(b.file, b.line);
        });
        // Hands the list over and leaves out_ without it, so a Checker is meant for one run;
        // check() makes a new one for each call.
        return std::move(out_);
    }

private:
    void add(const std::string& file, int line, const char* rule, std::string message) {
        out_.push_back({file, line, rule, std::move(message)});
    }

    // Every folder (and the files directly in the layer, ".") of a layer with an order is in it.
    void checkAreaLists() {
        // Holds keys such as "engine/ui", so an area missing from the order is reported once, at
        // the first of its files in the tree, and not for each file in it.
        std::set<std::string> reported;
        for (const auto& [file, text] : tree_) {
            const auto it = layout_.find(topOf(file));
            // A layer without an entry in the layout has no order to keep, and neither do the
            // folders outside the layers.
            if (it == layout_.end()) continue;
            const std::string area = areaOf(file);
            if (std::find(it->second.begin(), it->second.end(), area) != it->second.end()) continue;
            if (!reported.insert(it->first + "/" + area).second) continue;
            add(file, 0, "area-list",
                (area == "." ? "the files directly in " + it->first + "/ (\".\")" : it->first + "/" + area + "/") +
                    ": not in the order of " + it->first + "/README.md");
        }
    }

    // Looks at the ending of the path only. The finding does not exclude the file: the other rules
    // still run on it.
    void checkKind(const std::string& file) {
        if (file.ends_with(".h") || file.ends_with(".cpp")) return;
        add(file, 0, "source-kind",
            "the tree's C++ is .h headers and .cpp sources: no " + fs::path(file).extension().string() + " files");
    }

    // Decides first whether the path names a file of the tree, from the root or from the including
    // file's folder, and then judges the spelling. An include that is spelled wrongly gets that
    // finding alone; only a well spelled one goes on to the library or layer rules.
    void checkInclude(const std::string& file, const Include& inc) {
        auto bad = [&](std::string why) { add(file, inc.line, "include-spelling", std::move(why)); };
        if (!inc.readable) return bad("an #include without a header name (a macro): the check cannot resolve it");
        const std::string& path = inc.path;
        const auto parts = partsOf(path);
        const auto dotted = [](const std::string& p) { return p.empty() || p == "." || p == ".."; };
        // Plain means written from the root without detours: no leading slash, no backslash, and
        // no empty, "." or ".." part. Only such a path is looked up in the tree as it stands.
        const bool plain = !path.empty() && path.front() != '/' && path.find('\\') == std::string::npos &&
                           std::none_of(parts.begin(), parts.end(), dotted);
        const bool atRoot = plain && tree_.count(path);
        const std::string nearby = resolved(folderOf(file), path);
        // In engine/ui/A.cpp, "B.h" is found as engine/ui/B.h. The comparison with path excludes
        // the case in which both readings are the same, since that include is already correct.
        const bool found = !nearby.empty() && nearby != path && tree_.count(nearby);
        if (!inc.quoted) {
            // The last condition also catches <engine/Missing.h>: the file is not in the tree, but
            // its first folder belongs to the project, so it must not be reported as an unknown
            // library.
            if (atRoot || found || kProjectFolders.count(parts.front())) {
                const std::string& root = found ? nearby : path;
                return bad("<" + path + "> is the project's own header: include it as \"" + root + "\"");
            }
            return checkLibraryHeader(file, inc.line, path);
        }
        // The path from the root is tried before the relative one, so an include that can be read
        // both ways counts as spelled correctly.
        if (atRoot) return checkProjectInclude(file, inc.line, path);
        if (found) return bad("\"" + path + "\" is relative: include it by its path from the root, \"" + nearby + "\"");
        // Nothing in the tree matches from here on; the remaining tests only choose the message
        // that explains why.
        if (!plain) return bad("\"" + path + "\" is no path from the repository root");
        if (kStandardHeaders.count(path) || libraryOf(path)) {
            return bad("\"" + path + "\" is a library header: write <" + path + ">");
        }
        bad("\"" + path + "\" names no source file of the tree");
    }

    void checkLibraryHeader(const std::string& file, int line, const std::string& header) {
        // Must come before the test for standard headers, because <mutex> or <thread> would return
        // there without a finding. <pthread.h> is not on that list and goes on, so above the
        // engine it gets a second finding for its library area.
        if (kConcurrencyHeaders.count(header) && aboveEngine(file)) {
            add(file, line, "threads", "<" + header + ">: threads, locks and atomics stay in the engine");
        }
        if (kStandardHeaders.count(header)) return;
        const Library* library = libraryOf(header);
        if (!library) {
            add(file, line, "unknown-header",
                "<" + header + "> is no standard header and belongs to no library of the tree's list");
        } else if (!allowedIn(*library, file)) {
            add(file, line, "library-area", "<" + header + ">: " + library->name + " belongs to " + areasOf(*library));
        }
    }

    // Called for paths that checkInclude has found in the tree. The rules go from coarse to fine:
    // kind of file, layer, AR engine, then the order of areas inside one layer.
    void checkProjectInclude(const std::string& file, int line, const std::string& target) {
        if (!target.ends_with(".h")) {
            add(file, line, "include-spelling", "\"" + target + "\": the project includes only its .h headers");
        }
        const int from = layerRank(file), to = layerRank(target);
        if (from < 0) return;  // tests, benchmarks and tools use every layer
        if (to < 0) {
            add(file, line, "layer-order", "\"" + target + "\": the layers never include " + topOf(target) + "/");
            return;
        }
        // A file in engine, rank 0, that includes one of app, rank 3, is reported here. Going down
        // any number of layers is fine.
        if (to > from) {
            add(file, line, "layer-order", "\"" + target + "\": " + topOf(target) + " is a layer above " + topOf(file));
            return;
        }
        // Needs a rule of its own, because engine is below both layers and the rank test lets the
        // include pass.
        if ((topOf(file) == "clientframe" || topOf(file) == "logicframe") && under(target, "engine/ar/")) {
            add(file, line, "ar-outside-app", "\"" + target + "\": only the app touches the AR engine");
        }
        const auto order = layout_.find(topOf(file));
        // Areas are ordered within one layer only, and only if the layout lists that layer.
        if (to != from || order == layout_.end()) return;
        const auto& areas = order->second;
        const auto a = std::find(areas.begin(), areas.end(), areaOf(file));
        const auto b = std::find(areas.begin(), areas.end(), areaOf(target));
        if (a == areas.end() || b == areas.end()) return;  // reported by the area list
        // The iterators point into the same list, so comparing them compares positions. With the
        // order core, render, ui, a file in render may include core and render, but ui is
        // reported.
        if (b > a) {
            add(file, line, "area-order",
                "\"" + target + "\": " + areaOf(target) + " comes after " + areaOf(file) + " in " + topOf(file) +
                    "/README.md");
        }
    }

    // Run for files above the engine. The rule for headers does not cover everything, since a name
    // can also arrive through another header, so the names themselves are searched. Names are
    // recognised after a literal std::, which is why the ways around that prefix are reported as
    // well.
    void checkThreads(const std::string& file) {
        const auto& t = tokens_[file];
        const std::string why =
            ": threads, locks and atomics stay in the engine (its workers run work off the main thread)";
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i].kind != Kind::Name) continue;
            const std::string& n = t[i].text;
            if (n.starts_with("pthread_") || n.starts_with("thrd_")) add(file, t[i].line, "threads", n + why);
            if (n == "std" && i + 2 < t.size() && isPunct(t[i + 1], "::") && t[i + 2].kind == Kind::Name &&
                (kConcurrencyNames.count(t[i + 2].text) || t[i + 2].text.starts_with("atomic"))) {
                add(file, t[i].line, "threads", "std::" + t[i + 2].text + why);
            }
            // The type of the object is not known here, so a call to any member named detach
            // counts, whether through "." or "->".
            if (n == "detach" && i > 0 && (isPunct(t[i - 1], ".") || isPunct(t[i - 1], "->")) && i + 1 < t.size() &&
                isPunct(t[i + 1], "(")) {
                add(file, t[i].line, "threads", t[i - 1].text + "detach()" + why);
            }
            if (n == "using" && i + 3 < t.size() && isName(t[i + 1], "namespace") && isName(t[i + 2], "std") &&
                isPunct(t[i + 3], ";")) {
                add(file, t[i].line, "threads", "using namespace std: it would let a bare thread, mutex or async pass");
            }
            if (n == "namespace" && i + 3 < t.size() && t[i + 1].kind == Kind::Name && isPunct(t[i + 2], "=")) {
                // Allows for the spelling "namespace x = ::std;", where std stands one token
                // further on.
                const std::size_t k = isPunct(t[i + 3], "::") ? i + 4 : i + 3;
                if (k + 1 < t.size() && isName(t[k], "std") && isPunct(t[k + 1], ";")) {
                    const std::string& alias = t[i + 1].text;
                    add(file, t[i].line, "threads",
                        "namespace " + alias + " = std: it would let " + alias + "::thread pass");
                }
            }
        }
    }

    // A library's own names outside its areas (reached through a header that includes it, or
    // the precompiled header).
    void checkLibraryNames(const std::string& file) {
        // Collects the libraries this file may not use and that have name patterns to look for.
        // The work per token then depends on these rows alone.
        std::vector<const Library*> barred;
        for (const auto& library : libraries()) {
            if (!library.names.empty() && !allowedIn(library, file)) barred.push_back(&library);
        }
        if (barred.empty()) return;
        std::set<char> firsts;  // a quick test before the patterns
        for (const Library* library : barred) {
            for (const auto& p : library->names) firsts.insert(p.front());
        }
        const auto& t = tokens_[file];
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i].kind != Kind::Name || !firsts.count(t[i].text.front())) continue;
            const auto named = [&](const std::string& p) { return nameMatches(t, i, p); };
            for (const Library* library : barred) {
                if (std::none_of(library->names.begin(), library->names.end(), named)) continue;
                add(file, t[i].line, "library-area",
                    t[i].text + ": " + library->name + " belongs to " + areasOf(*library));
                // One finding per token is enough, even if the patterns of a second library would
                // match it too.
                break;
            }
        }
    }

    // What names a JSON type or value in `file` and the project headers it includes.
    const JsonNames& jsonNames(const std::string& file) {
        // Each file is worked out once and kept, as a common header is reached from many files.
        if (auto it = json_.find(file); it != json_.end()) return it->second;
        // The reference must survive the recursive calls, which add entries to the same container.
        // std::map guarantees that; a container that moves its elements would not.
        JsonNames& names = json_[file];  // an include cycle sees what is known so far
        JsonNames gathered;
        for (const auto& inc : includes_[file]) {
            // Follows the includes written from the root that are in the tree. Library headers
            // have no tokens here and add nothing.
            if (!inc.quoted || !tree_.count(inc.path)) continue;
            const JsonNames& more = jsonNames(inc.path);
            gathered.types.insert(more.types.begin(), more.types.end());
            gathered.values.insert(more.values.begin(), more.values.end());
        }
        // Runs after the names of the included headers are gathered, so that a type alias from a
        // header is recognised in this file's declarations.
        collectJsonNames(tokens_[file], gathered);
        names = std::move(gathered);
        return names;
    }

    // Looks for four ways past the bounded reader: a qualified call such as json::parse, a _json
    // literal, an operator>> that takes a JSON value, and a ">>" that reads into one.
    void checkJsonReads(const std::string& file) {
        const auto& t = tokens_[file];
        const JsonNames& names = jsonNames(file);
        const std::vector<bool> closes = templateCloses(t);
        const std::string why = ": JSON documents are read through the bounded reader (engine/assets/AssetJson.h)";
        for (std::size_t i = 0; i < t.size(); ++i) {
            // json::parse, nlohmann::ordered_json::parse, basic_json<...>::accept, ...
            if (t[i].kind == Kind::Name && kJsonReaders.count(t[i].text) && i > 0 && isPunct(t[i - 1], "::")) {
                if (qualifierNamesJson(t, i - 1, names)) add(file, t[i].line, "raw-json", t[i].text + "()" + why);
            }
            // The tokenizer gives a literal and its suffix as two tokens, so "{}"_json is a
            // Literal followed by the name _json.
            if (isName(t[i], "_json") && i > 0 && t[i - 1].kind == Kind::Literal) {
                add(file, t[i].line, "raw-json", "a _json literal" + why);
            }
            if (isName(t[i], "operator") && i + 2 < t.size() && isPunct(t[i + 1], ">>") && isPunct(t[i + 2], "(")) {
                // The search stays within the parameter list, so a JSON name in the function's
                // body does not count.
                const std::size_t end = pastBrackets(t, i + 2);
                for (std::size_t k = i + 3; k < end; ++k) {
                    if (t[k].kind == Kind::Name && names.names(t[k].text)) {
                        add(file, t[i].line, "raw-json", "operator>> on a JSON value" + why);
                        break;
                    }
                }
            }
            // Closing template lists are left out, and so is the sign in operator>>, which was
            // handled above. In "in >> a >> doc" each ">>" is tested with its own operand, so the
            // second one is reported.
            if (isPunct(t[i], ">>") && !closes[i] && !(i > 0 && isName(t[i - 1], "operator"))) {
                if (auto target = jsonOperand(t, i + 1, names)) {
                    add(file, t[i].line, "raw-json", ">> into " + *target + why);
                }
            }
        }
    }

    // Whether the qualifier before the "::" at `colons` names a JSON type (or nlohmann).
    static bool qualifierNamesJson(const std::vector<Token>& t, std::size_t colons, const JsonNames& names) {
        // Walks backwards over the qualifiers, with k on a "::" and q on what stands before it.
        // For nlohmann::detail::parse, detail is no JSON type, so k moves to the "::" before it
        // and nlohmann is found.
        std::size_t k = colons;
        while (k > 0) {
            std::size_t q = k - 1;
            // For basic_json<A, B>::accept the walk goes back from '>' to its '<' and then one
            // further, to the name basic_json.
            if (isPunct(t[q], ">")) {  // back over template arguments
                int depth = 0;
                for (;; --q) {
                    if (isPunct(t[q], ">")) ++depth;
                    else if (isPunct(t[q], "<") && --depth == 0) break;
                    // Tested before the loop's --q, since q is unsigned and would wrap around
                    // below zero.
                    if (q == 0) return false;
                }
                if (q == 0) return false;
                --q;
            }
            if (t[q].kind != Kind::Name) return false;
            if (names.types.count(t[q].text) || t[q].text == "nlohmann") return true;
            if (q == 0 || !isPunct(t[q - 1], "::")) return false;
            k = q - 1;
        }
        return false;
    }

    // The JSON name in the operand that begins at `k` (a chain of names, ".", "->", "::" and
    // subscripts, after any "(", "*" or "&"), if it has one.
    static std::optional<std::string> jsonOperand(const std::vector<Token>& t, std::size_t k, const JsonNames& names) {
        while (k < t.size() && (isPunct(t[k], "(") || isPunct(t[k], "*") || isPunct(t[k], "&"))) ++k;
        // Keeps the first JSON name in the chain, and the message shows that one.
        std::optional<std::string> found;
        while (k < t.size()) {
            if (t[k].kind == Kind::Name) {
                if (!found && names.names(t[k].text)) found = t[k].text;
                ++k;
            } else if (isPunct(t[k], ".") || isPunct(t[k], "->") || isPunct(t[k], "::")) {
                ++k;
            } else if (isPunct(t[k], "[")) {
                // Skips a subscript as a whole: in ">> table[doc]" the name doc is only an index,
                // and the target is table.
                k = pastBrackets(t, k);
            } else {
                // Any other token ends the operand. That includes the "(" of a call, so the
                // arguments of a function are not taken for the target.
                break;
            }
        }
        return found;
    }

    // Tree and layout are held by reference and not copied, so both must outlive the Checker.
    const Tree& tree_;
    const Layout& layout_;
    std::map<std::string, std::vector<Token>> tokens_;
    std::map<std::string, std::vector<Include>> includes_;
    // Filled by jsonNames on demand. An entry exists from the moment its file is begun, and that
    // ends the recursion when headers include each other.
    std::map<std::string, JsonNames> json_;
    std::vector<Violation> out_;
};

}  // namespace

// The Checker is a temporary that lives until the result has been moved out, so nothing is kept
// between calls and the references to the arguments stay valid throughout.
std::vector<Violation> check(const Tree& tree, const Layout& layout) { return Checker(tree, layout).run(); }

}  // namespace sourcerules
