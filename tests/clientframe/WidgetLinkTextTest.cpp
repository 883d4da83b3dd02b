// Link texts: tags removed from the display, the vertex range and boxes of each link, and
// clicks that run the one-part handler or a registered component operation.
#include <gtest/gtest.h>

#include <string>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/ui/LinkText.h"
#include "engine/core/TypeRegistry.h"
#include "tests/engine/UiFixture.h"

using namespace Com::Ostrel::OstrelClientFrame;

namespace {

// A component with one observable effect, used as the target of two-part link names such as
// LinkProbe.Ping.
class LinkProbe : public engine::Component {
public:
    int pings = 0;
    void Ping() { ++pings; }
};

// Checks how a link text turns its source into shown text plus a list of links, and how a tap is
// led back to a link's handler. linkText() builds a text whose own click handler counts in clicks,
// while LinkProbe counts the operations reached through the registry. generateMesh() fills in the
// vertex ranges and boxes, and middleOf() gives the point to tap for a shown character.
class WidgetLinkTextTest : public enginetest::UiTest {
protected:
    void SetUp() override {
        enginetest::UiTest::SetUp();
        registerClientFrameTypes();
        // The probe is registered twice: as a component type under its name, and with the
        // operation that a link may run on it. The names must match the two halves of the href.
        engine::TypeRegistry::instance().component<LinkProbe>("LinkProbe");
        LinkText::RegisterLinkOperation<LinkProbe>("LinkProbe", "Ping", &LinkProbe::Ping);
    }
    // A text on a rectangle at the screen's origin, so local and screen points agree.
    LinkText* linkText(const std::string& source, float width = 1000) {
        // The width decides where the text wraps; the default of 1000 keeps the short test strings
        // on one line.
        auto* o = rect("Link", canvasObject, 0, 0, width, 400);
        auto* t = o->addComponent<LinkText>();
        t->fontSize = 40;
        t->text = source;
        t->OnHrefClickEvent([this] { ++clicks; });
        return t;
    }
    // The screen point at the middle of the ink box of shown character i.
    static glm::vec2 middleOf(LinkText* t, int i) { return t->characters().at(i).quad.center(); }

    // Runs of the text's own click handler; operations of LinkProbe do not count here.
    int clicks = 0;
};

TEST_F(WidgetLinkTextTest, TheTagsDisappearAndTheLinkCoversItsCharactersVertices) {
    LinkText* t = linkText("Hello <a href=OnHrefClick>click me</a> end");
    EXPECT_EQ(t->GetOutputText(t->text), "Hello click me end");
    EXPECT_EQ(t->displayText(), "Hello click me end");
    const engine::UiMesh mesh = t->generateMesh();
    // Spaces get four vertices as well, so 18 shown characters give 72.
    EXPECT_EQ(mesh.vertexCount(), 18 * 4);
    EXPECT_EQ(t->m_OutputText, "Hello click me end");
    EXPECT_EQ(t->text, "Hello <a href=OnHrefClick>click me</a> end") << "the source stays the text";
    ASSERT_EQ(t->m_HrefInfos.size(), 1u);
    const auto& info = t->m_HrefInfos[0];
    // Six characters, "Hello " with its space, come before the link: 6 × 4 = 24. The last
    // character of "click me" is number 13, and the end is inclusive: 13 × 4 + 3 = 55.
    EXPECT_EQ(info.startIndex, 24);
    EXPECT_EQ(info.endIndex, 55);
    EXPECT_EQ(info.name, "OnHrefClick");
    ASSERT_EQ(info.boxes.size(), 1u);

    tap(middleOf(t, 8));
    EXPECT_EQ(clicks, 1);
    tap(middleOf(t, 2));   // "l" of Hello
    tap(middleOf(t, 16));  // "n" of end
    EXPECT_EQ(clicks, 1);
}

// A first text on one line is measured to find the width at which the second one must wrap. Its
// own link would otherwise lie under the same points, so it is destroyed before the second is
// built.
TEST_F(WidgetLinkTextTest, AWrappedLinkHasABoxOnEachLineAndEitherRunsIt) {
    LinkText* wide = linkText("ab <a href=OnHrefClick>cdef ghij</a>");
    const float wrapAt = wide->characters().at(6).cell.max().x + 1;  // just after "ab cdef"
    engine::destroy(&wide->sceneObject());
    LinkText* t = linkText("ab <a href=OnHrefClick>cdef ghij</a>", wrapAt);
    ASSERT_EQ(t->lines().size(), 2u);
    t->generateMesh();
    ASSERT_EQ(t->m_HrefInfos.size(), 1u);
    // One box around both lines would also cover "ab", which is no link; a box for each line
    // avoids that.
    ASSERT_EQ(t->m_HrefInfos[0].boxes.size(), 2u);
    tap(middleOf(t, 4));  // "d", first line
    EXPECT_EQ(clicks, 1);
    tap(middleOf(t, 10));  // "i", second line
    EXPECT_EQ(clicks, 2);
    tap(middleOf(t, 0));  // "a" is no link
    EXPECT_EQ(clicks, 2);
}

// The name is split at the dot into component and operation. An operation that is not registered
// is skipped without a log entry, and the text's own click handler does not step in.
TEST_F(WidgetLinkTextTest, ATwoPartNameRunsTheRegisteredOperationOfTheComponent) {
    LinkText* t = linkText("<a href=LinkProbe.Ping>ping</a> <a href=LinkProbe.Nope>nope</a>");
    auto* probe = t->addComponent<LinkProbe>();
    EXPECT_EQ(t->ReflexGetComponent<LinkProbe>(), probe);
    tap(middleOf(t, 1));
    EXPECT_EQ(probe->pings, 1);
    EXPECT_EQ(t->funcNames, (std::vector<std::string>{"LinkProbe", "Ping"}));
    tap(middleOf(t, 6));  // an operation not in the registry: nothing
    EXPECT_EQ(probe->pings, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(log_.texts().empty());
}

TEST_F(WidgetLinkTextTest, ALinkCanNameTheTextsOwnClickHandlerThroughTheRegistry) {
    // The two-part form reaches the same handler as the plain name OnHrefClick, so clicks goes up.
    LinkText* t = linkText("<a href=LinkText.OnHrefClick>go</a>");
    tap(middleOf(t, 0));
    EXPECT_EQ(clicks, 1);
}

// The first two parts name a registered operation, but it must not run: the number of parts is
// checked and the error logged instead.
TEST_F(WidgetLinkTextTest, AThreePartNameLogsAndRunsNothing) {
    LinkText* t = linkText("<a href=LinkProbe.Ping.Now>ping</a>");
    auto* probe = t->addComponent<LinkProbe>();
    tap(middleOf(t, 1));
    EXPECT_EQ(probe->pings, 0);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "\"Class.Operation\""));
}

TEST_F(WidgetLinkTextTest, ATagWithoutItsClosingTagIsShownAsWrittenAndIsNoLink) {
    // With no closing tag there is no end for the link, so the opening tag stays in the output,
    // character for character.
    LinkText* t = linkText("see <a href=X>here");
    EXPECT_EQ(t->GetOutputText(t->text), "see <a href=X>here");
    EXPECT_TRUE(t->m_HrefInfos.empty());
}

TEST_F(WidgetLinkTextTest, MalformedOpeningTagsAreText) {
    struct Case {
        const char* source;
        const char* shown;
        std::vector<std::string> names;
    };
    // An empty name or one with a space makes the tag plain text, without stopping a good tag
    // after it from being found. An opening tag pairs with the nearest closing tag, so a second
    // opening tag in between is shown as text. A link with no content is still listed.
    const Case cases[] = {
        {"<a href=>x</a>", "<a href=>x</a>", {}},
        {"<a href=a b>x</a>", "<a href=a b>x</a>", {}},
        {"<a href=a b>x</a><a href=c>y</a>", "<a href=a b>x</a>y", {"c"}},
        {"<a href=n>x<a href=m>y</a>", "x<a href=m>y", {"n"}},
        {"<a href=n></a>", "", {"n"}},
    };
    // One text serves all the cases, which works because GetOutputText() rebuilds m_HrefInfos on
    // each call instead of adding to it.
    LinkText* t = linkText("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(t->GetOutputText(c.source), c.shown);
        std::vector<std::string> names;
        for (const auto& info : t->m_HrefInfos) names.push_back(info.name);
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(WidgetLinkTextTest, LinksAreFoundInTextOrderAcrossLineBreaks) {
    LinkText* t = linkText("<a href=A>x\ny</a>z<a href=B>w</a>");
    EXPECT_EQ(t->GetOutputText(t->text), "x\nyzw");
    ASSERT_EQ(t->m_HrefInfos.size(), 2u);
    EXPECT_EQ(t->m_HrefInfos[0].name, "A");
    // The line break takes four places too: x, the break and y are characters 0 to 2, so the end
    // is 2 × 4 + 3 = 11. After z, w is character 4 and covers 16 to 19.
    EXPECT_EQ(t->m_HrefInfos[0].endIndex, 11);
    EXPECT_EQ(t->m_HrefInfos[1].startIndex, 16);
    EXPECT_EQ(t->m_HrefInfos[1].endIndex, 19);
}

TEST_F(WidgetLinkTextTest, RichTextTagsDrawNoVerticesSoLinksAfterThemKeepTheirBoxes) {
    struct Case {
        const char* source;
        int start, end;  // the link's vertex range
        int tapped;      // a shown character of the link
    };
    // Ranges count shown characters only. In the second case "a b c" is five characters, so the
    // link starts at 5 × 4 = 20 and its two characters end at 27. The tags may stand before,
    // inside or around the link.
    const Case cases[] = {
        {"<color=red>ab</color><a href=OnHrefClick>cd</a>", 8, 15, 2},
        {"<b>a</b> <i>b</i> <size=50>c</size><a href=OnHrefClick>de</a>", 20, 27, 6},
        {"x<a href=OnHrefClick><color=#00FF00>yz</color></a>!", 4, 11, 2},
        {"<color=blue>ab<a href=OnHrefClick>cd</a></color>", 8, 15, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        clicks = 0;
        LinkText* t = linkText(c.source);
        t->generateMesh();
        ASSERT_EQ(t->m_HrefInfos.size(), 1u);
        EXPECT_EQ(t->m_HrefInfos[0].startIndex, c.start);
        EXPECT_EQ(t->m_HrefInfos[0].endIndex, c.end);
        EXPECT_EQ(t->m_HrefInfos[0].boxes.size(), 1u);
        tap(middleOf(t, c.tapped));
        EXPECT_EQ(clicks, 1);
        tap(middleOf(t, 0));  // the first shown character is no link
        EXPECT_EQ(clicks, 1);
        // The texts lie at the same place, so an old one left behind could take the next case's
        // tap.
        engine::destroy(&t->sceneObject());
    }
    // Without rich text the tags are shown, and counted.
    clicks = 0;
    LinkText* t = linkText("<b>a</b><a href=OnHrefClick>c</a>");
    // With rich text off, "<b>a</b>" is shown as eight characters, so the link starts at vertex 32
    // and "c" is character 8. The link tag itself is still removed.
    t->richText = false;
    t->generateMesh();
    EXPECT_EQ(t->m_HrefInfos.at(0).startIndex, 8 * 4);
    tap(middleOf(t, 8));
    EXPECT_EQ(clicks, 1);
}

}  // namespace
