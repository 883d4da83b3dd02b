#pragma once
// A text whose source may hold link spans, <a href=NAME>shown text</a>. It shows the text
// without the link tags, keeps for each link the boxes its characters cover (one a line),
// and on a click inside a box runs what the link names:
//   "Name"            the one-part handler OnHrefClickEvent;
//   "Class.Operation" a parameterless operation of the component of that class on the same
//                     object, taken from the registry of link operations (unregistered
//                     classes or operations do nothing).
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/RectTransform.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/Text.h"

namespace Com::Ostrel::OstrelClientFrame {

class LinkText : public engine::Text, public engine::PointerClickHandler {
public:
    struct HrefInfo {
        int startIndex = 0;  // first vertex of the link's characters (rich text tags have none)
        int endIndex = 0;    // last vertex
        std::string name;
        std::vector<engine::Rect> boxes;  // local space, one a line
    };
    using LinkOperation = std::function<void(engine::Component&)>;

    std::string m_OutputText;
    std::vector<HrefInfo> m_HrefInfos;
    std::vector<std::string> funcNames;
    inline static std::string s_TextBuilder;
    // The link pattern, with "." matching line breaks too. strip() matches it directly (the
    // shortest span up to the first closing tag), without a regular expression engine.
    inline static constexpr std::string_view s_HrefRegex = R"(<a href=([^>\n\s]+)>(.*?)(</a>))";

    const std::function<void()>& OnHrefClickEvent() const { return m_OnHrefClilck; }
    void OnHrefClickEvent(std::function<void()> value) { m_OnHrefClilck = std::move(value); }
    // Runs the one-part handler (a link can name this operation as "LinkText.OnHrefClick").
    void OnHrefClick();

    // The shown text for a source text; rebuilds m_HrefInfos (without boxes). A link's vertex
    // range counts the characters that are drawn before it and in it (four vertices each):
    // rich text tags draw none.
    std::string GetOutputText(const std::string& outputText);

    template <class C>
    C* ReflexGetComponent() const {
        return getComponent<C>();
    }
    // The component of the registered class `className` on the same object, or nullptr.
    engine::Component* ReflexGetComponent(const std::string& className) const;

    // The link operations by class name and operation name.
    static void RegisterLinkOperation(const std::string& className, const std::string& operation, LinkOperation op);
    template <class C>
    static void RegisterLinkOperation(const std::string& className, const std::string& operation, void (C::*method)()) {
        RegisterLinkOperation(className, operation, [method](engine::Component& c) {
            if (auto* target = dynamic_cast<C*>(&c)) (target->*method)();
        });
    }

    void onPointerClick(engine::PointerEventData& eventData) override;

protected:
    void populateMesh(engine::UiMesh& mesh) override;
    std::string textToLayOut() const override;

private:
    // A link's shown text as a byte range of the text without link tags.
    struct LinkSpan {
        std::size_t begin = 0, end = 0;
        std::string name;
    };
    static std::string strip(const std::string& source, std::vector<LinkSpan>* spans);
    static std::map<std::pair<std::string, std::string>, LinkOperation>& linkOperations();
    void runLink(const std::string& linkName);

    std::function<void()> m_OnHrefClilck;
};

}  // namespace Com::Ostrel::OstrelClientFrame
