#pragma once
// The checker behind IncludeOrderTest.cpp, which writes down the rules it applies. It reads
// C++ source text the way the compiler does before it checks anything: line splices joined,
// comments dropped, string and character literals (raw strings and prefixes too) kept as
// opaque tokens, every #include directive taken apart in both spellings (digraph "%:" too).
// So a "//" or a quote inside a literal hides nothing after it, and a name in a comment or a
// literal is never taken for code.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sourcerules {

struct Token {
    enum class Kind { Name, Number, Literal, Punct, Header };
    Kind kind;
    std::string text;     // the name, the punctuator (digraphs spelt as their tokens), a header's path
    int line = 0;         // in the file as written
    bool lineStart = false;
    bool quoted = false;  // a Header written "..." rather than <...>
};

// The tokens of one source file; a literal's text is dropped.
std::vector<Token> tokenize(std::string_view source);

// The names of a README's numbered list "1. `name`: ...", top to bottom.
std::vector<std::string> listedNames(std::string_view readme);

// Each layer's areas in order, for the layers that have an order ("." is the files directly
// in the layer's folder).
using Layout = std::map<std::string, std::vector<std::string>>;

// Source files by path relative to the repository root ("engine/core/Log.h") and text.
using Tree = std::map<std::string, std::string>;

struct Violation {
    std::string file;
    int line = 0;  // 0: the file as a whole
    std::string rule;
    std::string message;
};
std::string describe(const Violation& v);

std::vector<Violation> check(const Tree& tree, const Layout& layout);

// Every C++ file (any of the usual extensions) below the named folders of `root`.
Tree readTree(const std::filesystem::path& root, const std::vector<std::string>& folders);

}  // namespace sourcerules
