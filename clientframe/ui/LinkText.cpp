/*
 * Turns link markup into clickable areas of a text. strip() removes the tags and notes where each
 * link's text landed, GetOutputText turns those byte ranges into vertex ranges, and populateMesh
 * reads the built mesh to get boxes from them. A click rebuilds that geometry, finds the box under
 * the pointer and hands the link's name to runLink, which calls the click handler or looks up a
 * registered operation.
 */
#include "clientframe/ui/LinkText.h"

#include <algorithm>
#include <optional>

#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/TextGenerator.h"
#include "engine/ui/UiGeometry.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct HrefMatch {
    std::size_t begin = 0, end = 0;  // the whole span
    std::string name, shown;
};

// The first span of the link pattern at or after `from`.
std::optional<HrefMatch> findHref(const std::string& s, std::size_t from) {
    static constexpr std::string_view open = "<a href=", close = "</a>";
    for (std::size_t at = s.find(open, from); at != std::string::npos; at = s.find(open, at + 1)) {
        std::size_t p = at + open.size();
        const std::size_t nameBegin = p;
        while (p < s.size() && s[p] != '>' && !isSpace(s[p])) ++p;
        // An empty name, or one ended by white space or by the end of the text, makes no link; the
        // search goes on one character later and the tag stays in the shown text.
        if (p == nameBegin || p >= s.size() || s[p] != '>') continue;
        const std::size_t shownBegin = p + 1;
        const std::size_t closeAt = s.find(close, shownBegin);
        if (closeAt == std::string::npos) return std::nullopt;  // no later span can close either
        return HrefMatch{at, closeAt + close.size(), s.substr(nameBegin, p - nameBegin),
                         s.substr(shownBegin, closeAt - shownBegin)};
    }
    return std::nullopt;
}

}  // namespace

// A function-local static is built on first use, so operations can be registered from other static
// initialisers.
std::map<std::pair<std::string, std::string>, LinkText::LinkOperation>& LinkText::linkOperations() {
    static std::map<std::pair<std::string, std::string>, LinkOperation> ops;
    return ops;
}

void LinkText::RegisterLinkOperation(const std::string& className, const std::string& operation, LinkOperation op) {
    // A second registration under the same pair replaces the first.
    linkOperations().insert_or_assign({className, operation}, std::move(op));
}

std::string LinkText::strip(const std::string& source, std::vector<LinkSpan>* spans) {
    std::string out;
    std::size_t last = 0;
    while (auto m = findHref(source, last)) {
        out.append(source, last, m->begin - last);
        // Spans count bytes of the output: with "Go " before a link showing "here", begin is 3 and
        // end is 7, one past its last byte.
        const std::size_t begin = out.size();
        out += m->shown;
        if (spans) spans->push_back({begin, out.size(), m->name});
        last = m->end;
    }
    out.append(source, last);
    return out;
}

std::string LinkText::GetOutputText(const std::string& outputText) {
    s_TextBuilder.clear();
    m_HrefInfos.clear();
    std::vector<LinkSpan> spans;
    s_TextBuilder = strip(outputText, &spans);
    if (spans.empty()) return s_TextBuilder;
    // Vertices belong to the characters that are drawn: rich text tags (<color>, <size>, <b>,
    // <i>) draw none, so a link counts only the characters the layout makes before it and in it.
    engine::TextSettings plain;
    plain.richText = richText;
    plain.wrap = false;
    const std::vector<engine::TextCharacter> drawn = engine::TextGenerator::generate(s_TextBuilder, plain).characters;
    // The binary search needs drawn to be in rising sourceIndex order. A byte that draws nothing
    // maps to the next drawn character.
    auto firstAtOrAfter = [&drawn](std::size_t byte) {
        auto it = std::lower_bound(drawn.begin(), drawn.end(), byte, [](const engine::TextCharacter& c, std::size_t b) {
            return static_cast<std::size_t>(c.sourceIndex) < b;
        });
        return static_cast<int>(it - drawn.begin());
    };
    for (const LinkSpan& span : spans) {
        const int first = firstAtOrAfter(span.begin);
        const int end = firstAtOrAfter(span.end);
        // Four vertices a character: characters 3 up to 7 give vertices 12 to 27. A link that
        // draws nothing gets an end one below its start.
        m_HrefInfos.push_back({first * 4, end * 4 - 1, span.name, {}});
    }
    return s_TextBuilder;
}

// No spans are collected, so this const path leaves m_HrefInfos alone.
std::string LinkText::textToLayOut() const { return strip(text, nullptr); }

void LinkText::populateMesh(engine::UiMesh& mesh) {
    m_OutputText = GetOutputText(text);
    engine::Text::populateMesh(mesh);
    const int count = mesh.vertexCount();
    for (HrefInfo& info : m_HrefInfos) {
        info.boxes.clear();
        // A link that starts past the end of the mesh gets no boxes, so it cannot be clicked.
        if (info.startIndex >= count) continue;
        glm::vec2 pos(mesh.vertices[info.startIndex].position);
        glm::vec2 lo = pos, hi = pos;
        for (int i = info.startIndex, stop = std::min(info.endIndex, count); i < stop; ++i) {
            pos = glm::vec2(mesh.vertices[i].position);
            if (pos.x < lo.x) {
                // The link wrapped onto a new line.
                info.boxes.push_back({lo.x, lo.y, hi.x - lo.x, hi.y - lo.y});
                // The new box starts from this vertex alone, so the old line's extent does not
                // stretch it.
                lo = hi = pos;
            } else {
                lo = glm::min(lo, pos);
                hi = glm::max(hi, pos);
            }
        }
        info.boxes.push_back({lo.x, lo.y, hi.x - lo.x, hi.y - lo.y});
    }
}

void LinkText::OnHrefClick() {
    if (m_OnHrefClilck) m_OnHrefClilck();
}

engine::Component* LinkText::ReflexGetComponent(const std::string& className) const {
    const engine::ClassInfo* info = engine::TypeRegistry::instance().find(className);
    if (!info || !info->findOn) return nullptr;
    return info->findOn(sceneObject());
}

void LinkText::onPointerClick(engine::PointerEventData& eventData) {
    // The boxes come from the geometry: build it for the current text (without touching
    // the graphic's rebuild state).
    engine::UiMesh current;
    populateMesh(current);
    const auto local = engine::UiGeometry::screenToLocal(transform(), eventData.position);
    if (!local) return;
    for (const HrefInfo& info : m_HrefInfos) {
        for (const engine::Rect& box : info.boxes) {
            if (box.contains(*local)) {
                runLink(info.name);
                // Leaving at once matters: the operation just run may have rebuilt m_HrefInfos,
                // which these loops walk.
                return;
            }
        }
    }
}

void LinkText::runLink(const std::string& linkName) {
    funcNames.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = linkName.find('.', start);
        // "Shop.Open" gives "Shop" and "Open"; a name without a dot gives one part, and a trailing
        // dot gives an empty last part.
        funcNames.push_back(linkName.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (funcNames.size() == 1) {
        // The name itself is not passed on, so every one-part link has the same effect.
        OnHrefClick();
    } else if (funcNames.size() == 2) {
        engine::Component* target = ReflexGetComponent(funcNames[0]);
        if (!target) return;
        auto it = linkOperations().find({funcNames[0], funcNames[1]});
        if (it != linkOperations().end()) it->second(*target);
    } else {
        engine::Log::Error("LinkText: link \"{0}\" must be \"Name\" (the click handler) or \"Class.Operation\" (an operation of a component)",
                           linkName);
    }
}

}  // namespace Com::Ostrel::OstrelClientFrame
