// The screen renderer: filled bars, textures and tints, blending, texts, masks, the camera
// image, end-of-frame read-back, captures and PNG files.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <array>
#include <filesystem>
#include <limits>

#include "engine/device/Device.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/ScreenRenderer.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Time.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Text.h"
#include "tests/engine/UiFixture.h"

namespace enginetest {
namespace {

using engine::Color;
using engine::Image;
using glm::u8vec4;

// Draws small canvases with a screen renderer and compares the pixels of the frame that comes
// back. Tests either call compose() themselves or let the attached renderer draw while the engine
// runs a frame; both leave their result in frame(). The canvas is as large as the screen, so the
// rectangles in a test can be read directly as pixel ranges. Frames and textures store their top
// row first, while layout and at() count y from the bottom, and several expectations turn on that
// difference.
constexpr int kW = 108, kH = 192;

// An empty component, needed because a frame task is started on a component.
class Host : public engine::Component {};

class ScreenRendererTest : public UiTest {
protected:
    // The base has to run first: it provides the engine and the canvas that the next lines change.
    void SetUp() override {
        UiTest::SetUp();
        eng().device().screenSize(kW, kH);
        canvas->referenceResolution = {kW, kH};  // one canvas unit a pixel
        renderer.attach(eng());
    }
    // Undoes SetUp in reverse: the renderer member outlives this call, so it lets go of the engine
    // before the base tears it down.
    void TearDown() override {
        renderer.detach();
        UiTest::TearDown();
    }
    // x and y are the offset of the bottom-left corner from that of the parent, so negative values
    // reach out beyond the parent.
    Image* image(const std::string& name, engine::SceneObject* parent, float x, float y, float w, float h, Color c) {
        auto* i = rect(name, parent, x, y, w, h)->addComponent<Image>();
        i->color = c;
        return i;
    }
    // Pixels in screen coordinates (y from the bottom).
    u8vec4 at(int x, int y) const { return renderer.frame().screenPixel(x, y); }

    engine::ScreenRenderer renderer;
};

void expectNear(u8vec4 got, u8vec4 want, int tolerance = 1) {
    for (int c = 0; c < 4; ++c) {
        // The unary plus turns the 8-bit channels into ints; without it the stream would print
        // them as characters.
        EXPECT_NEAR(got[c], want[c], tolerance) << "channel " << c << " of (" << +got.r << "," << +got.g << "," << +got.b
                                                << "," << +got.a << ")";
    }
}

TEST_F(ScreenRendererTest, ComposesOnlyWhenAskedAndAtTheScreenSize) {
    EXPECT_EQ(engine::ScreenRenderer::current(), &renderer) << "the attached renderer draws the app's screen";
    eng().runFrame();
    EXPECT_FALSE(renderer.hasFrame()) << "attached but not asked: frames cost nothing";
    // Being attached does not make the renderer draw; a frame has to be requested, or
    // renderEveryFrame set.
    renderer.requestFrame();
    eng().runFrame();
    ASSERT_TRUE(renderer.hasFrame());
    EXPECT_EQ(renderer.composedFrame(), static_cast<long long>(engine::Time::frameCount()));
    EXPECT_EQ(renderer.frame().width, kW);
    EXPECT_EQ(renderer.frame().height, kH);
    // Four bytes a pixel without row padding: 108 × 192 × 4 = 82944. Widening kW first does the
    // product in size_t.
    EXPECT_EQ(renderer.frame().pixels.size(), std::size_t{kW} * kH * 4);
    expectNear(at(50, 50), {0, 0, 0, 255}, 0);
}

TEST_F(ScreenRendererTest, FilledBarShowsItsFillAmountFromTheLeft) {
    auto* window = image("Window", canvasObject, 0, 0, kW, kH, Color(0.5f, 0.5f, 0.5f, 1));
    auto* bar = image("Bar", &window->sceneObject(), 10, 100, 80, 20, Color(1, 0, 0, 1));
    bar->type = Image::Type::Filled;
    // The fill ends at x = 43.6. Column 43 has its centre at 43.5 and is filled; column 44,
    // centred at 44.5, is not.
    bar->fillAmount = 0.42f;  // 33.6 px: columns 10..43
    renderer.compose();
    for (int y = 100; y < 120; ++y) {
        for (int x = 10; x <= 43; ++x) ASSERT_EQ(at(x, y), u8vec4(255, 0, 0, 255)) << x << "," << y;
        for (int x = 44; x < 90; ++x) ASSERT_EQ(at(x, y), u8vec4(128, 128, 128, 255)) << x << "," << y;
    }
    // The rows just below and just above the bar, which covers rows 100 to 119.
    EXPECT_EQ(at(20, 99), u8vec4(128, 128, 128, 255));
    EXPECT_EQ(at(20, 120), u8vec4(128, 128, 128, 255));
}

TEST_F(ScreenRendererTest, TintedImageIsTheTextureTimesTheTint) {
    // Left half orange, right half white, stretched over 80 px.
    auto texture = std::make_shared<engine::Texture>(2, 1, std::vector<std::uint8_t>{200, 100, 50, 255, 255, 255, 255, 255});
    auto* pic = image("Pic", canvasObject, 10, 10, 80, 40, Color(1, 1, 1, 1));
    pic->sprite = engine::Sprite::whole(texture);
    pic->tint = Color(1, 0.5f, 0, 1);
    renderer.compose();
    // Channel by channel: 200 × 1, 100 × 0.5 and 50 × 0 give (200, 50, 0). This close to the edge
    // only the left texel counts.
    expectNear(at(12, 30), {200, 50, 0, 255});   // texture × tint
    expectNear(at(87, 30), {255, 128, 0, 255});  // white × tint
    // The centre of column 50 lies just right of the middle of the picture, so red falls about
    // half way between 200 and 255, near 228.
    const u8vec4 mid = at(50, 30);               // filtered between the two texels
    EXPECT_GT(mid.r, 200);
    EXPECT_LT(mid.r, 255);
    EXPECT_EQ(at(5, 30), u8vec4(0, 0, 0, 255)) << "outside the image";
}

TEST_F(ScreenRendererTest, TranslucentImagesBlendOverTheClearColour) {
    renderer.clearColor = Color(0, 0, 1, 1);
    image("Half", canvasObject, 0, 0, 50, 50, Color(1, 0, 0, 0.5f));
    image("Quarter", canvasObject, 25, 0, 50, 50, Color(0, 1, 0, 0.25f));
    renderer.compose();
    expectNear(at(10, 10), {128, 0, 127, 255});
    // Column 60 is past the end of Half, so green blends with blue alone: 0.25 × 255 is about 64
    // and 0.75 × 255 about 191.
    expectNear(at(60, 10), {0, 64, 191, 255});
    // Blending follows creation order: red over blue gives (128, 0, 127), then three quarters of
    // that plus a quarter of green gives about (96, 64, 95).
    expectNear(at(30, 10), {96, 64, 96, 255});  // green a quarter over the half red over blue
    expectNear(at(90, 10), {0, 0, 255, 255}, 0);
    // Two triangles of a quad never blend their shared diagonal twice.
    for (int x = 0; x < 25; ++x) ASSERT_EQ(at(x, x), at(10, 10)) << x;
}

TEST_F(ScreenRendererTest, TextInksOnlyInsideItsRectangle) {
    auto* t = rect("Label", canvasObject, 10, 60, 88, 60)->addComponent<engine::Text>();
    t->text = "HI";
    t->fontSize = 40;
    t->color = Color(1, 1, 0, 1);
    ASSERT_NE(t->fontFace(), nullptr) << "the default UI font is installed";
    renderer.compose();
    int inside = 0, full = 0, outside = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const u8vec4 p = at(x, y);
            if (p == u8vec4(0, 0, 0, 255)) continue;
            // Yellow ink over black scales red and green alike at a glyph's soft edges, so the two
            // stay equal and blue stays 0 at any coverage.
            EXPECT_EQ(p.r, p.g) << "only the text colour, by coverage";
            EXPECT_EQ(p.b, 0);
            // The label's rectangle: 10 + 88 = 98 and 60 + 60 = 120, upper ends excluded.
            const bool in = x >= 10 && x < 98 && y >= 60 && y < 120;
            (in ? inside : outside)++;
            if (p == u8vec4(255, 255, 0, 255)) ++full;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 100);
    EXPECT_GT(full, 50) << "glyph strokes are fully covered inside";
}

TEST_F(ScreenRendererTest, TextWithoutAFontFileDrawsBoxes) {
    auto* t = rect("Label", canvasObject, 0, 100, 100, 40)->addComponent<engine::Text>();
    t->text = "A";
    t->fontSize = 20;
    t->color = Color(0, 1, 0, 1);
    auto list = engine::collectDrawList();
    ASSERT_EQ(list.items.size(), 1u);
    // Only this collected list loses its font; the list is then passed to compose() directly,
    // since composing from the scene would collect a new one with the font in it.
    list.items[0].font.reset();
    renderer.compose(list, kW, kH);
    const engine::Rect b = list.items[0].mesh.bounds();
    // Guards the sample below: with an almost empty box, its centre would prove nothing.
    ASSERT_GT(b.width, 2);
    expectNear(at(static_cast<int>(b.x + b.width / 2), static_cast<int>(b.y + b.height / 2)), {0, 255, 0, 255}, 0);
}

TEST_F(ScreenRendererTest, MaskedImagesAreClippedToTheMask) {
    auto* view = rect("View", canvasObject, 20, 20, 40, 40);
    view->addComponent<engine::RectMask>();
    // Relative to the mask at (20, 20), this image starts at screen (0, 0) and covers the whole
    // area checked, so black outside the mask can only come from clipping.
    image("Big", view, -20, -20, 100, 100, Color(0, 0, 1, 1));
    renderer.compose();
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const bool in = x >= 20 && x < 60 && y >= 20 && y < 60;
            ASSERT_EQ(at(x, y), in ? u8vec4(0, 0, 255, 255) : u8vec4(0, 0, 0, 255)) << x << "," << y;
        }
    }
}

TEST_F(ScreenRendererTest, CameraImageCoversTheScreenUnderTheUi) {
    // 2 × 2: red, green over blue, white; the 108 × 192 screen shows its middle band.
    auto cam = std::make_shared<engine::Texture>(
        2, 2, std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    renderer.cameraImage(cam);
    image("Dot", canvasObject, 50, 90, 8, 8, Color(1, 1, 0, 1));
    renderer.compose();
    // pixel() counts rows from the top, so (0, 0) is the top-left corner. To cover 192 rows the
    // picture is scaled by 96 to 192 × 192, which cuts 42 columns from each side; the corners
    // still fall well inside the red and the white texel.
    expectNear(renderer.frame().pixel(0, 0), {255, 0, 0, 255}, 40);
    expectNear(renderer.frame().pixel(kW - 1, kH - 1), {255, 255, 255, 255}, 40);
    EXPECT_EQ(at(54, 94), u8vec4(255, 255, 0, 255));
    renderer.cameraImage(nullptr);
    renderer.compose();
    EXPECT_EQ(renderer.frame().pixel(0, 0), u8vec4(0, 0, 0, 255));
}

TEST_F(ScreenRendererTest, EndOfFrameTasksReadThisFramesScreen) {
    auto* pic = image("Pic", canvasObject, 0, 0, kW, kH, Color(1, 0, 0, 1));
    // Makes runFrame() compose without a request, so the task finds a frame that the Render phase
    // drew.
    renderer.renderEveryFrame = true;
    auto* host = engine::SceneObject::create("Host")->addComponent<Host>();
    u8vec4 seen{};
    long long seenFrame = -2;
    // The coroutine reaches its captures through the lambda object, so the lambda must stay alive
    // until the task has finished. Keeping it in a local that outlasts runFrame() ensures that; a
    // temporary lambda would be gone before the task resumed.
    auto task = [&]() -> engine::FrameTask<> {
        pic->color = Color(0, 1, 0, 1);  // changed before this frame renders
        co_await engine::EndOfFrame{};
        // Resumes after rendering, so the screen already shows the green set before the wait. Red
        // here would mean an older frame was read.
        seen = renderer.readScreenAtEndOfFrame().screenPixel(5, 5);
        seenFrame = renderer.composedFrame();
    };
    host->startTask(task());
    eng().runFrame();
    EXPECT_EQ(seen, u8vec4(0, 255, 0, 255));
    EXPECT_EQ(seenFrame, static_cast<long long>(engine::Time::frameCount())) << "the Render phase's frame";
}

TEST_F(ScreenRendererTest, DamagedItemsDrawNothingAndBreakNothing) {
    engine::UiDrawList list;
    engine::UiDrawItem item;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One corner is not a number, another is far off the screen with a broken texture coordinate;
    // the third is ordinary, so the triangle cannot be dismissed for lacking a usable vertex.
    item.mesh.addVertex({nan, 0, 0}, {255, 0, 0, 255}, {0, 0});
    item.mesh.addVertex({1e30f, -1e30f, 0}, {255, 0, 0, 255}, {nan, 0});
    item.mesh.addVertex({50, 50, 0}, {255, 0, 0, 255}, {0, 1});
    item.mesh.addTriangle(0, 1, 2);
    item.mesh.indices.insert(item.mesh.indices.end(), {7, 8, 9});  // names no vertex
    item.glyphs.push_back({U'A', 20, 40});                          // names no quad
    item.clipRect = engine::Rect{nan, 0, 10, 10};
    // push_back copies the item, so it can be altered and added again. The second copy has neither
    // clip rectangle nor glyphs, which puts the damaged mesh to the test without a clip that might
    // hide it.
    list.items.push_back(item);
    item.clipRect.reset();
    item.glyphs.clear();
    list.items.push_back(item);
    renderer.compose(list, kW, kH);
    // Steps one pixel at a time and looks at red alone: the vertices are pure red over black, so
    // anything drawn would show there.
    for (std::size_t i = 0; i < renderer.frame().pixels.size(); i += 4) {
        ASSERT_EQ(renderer.frame().pixels[i], 0) << "pixel " << i / 4;
    }
    // A frame exists from the call above, so this also shows that a refused size drops the earlier
    // picture.
    renderer.compose(list, 0, 10);
    EXPECT_FALSE(renderer.hasFrame()) << "a size that is not positive composes nothing";
    EXPECT_TRUE(log_.contains("cannot be composed"));
}

TEST_F(ScreenRendererTest, CapturesIntoTexturesOfAnySize) {
    image("Left", canvasObject, 0, 0, kW / 2, kH, Color(1, 0, 0, 1));
    engine::RenderTexture rt(kW, kH);
    // Nothing has been composed yet, so the capture reports an error instead of handing over an
    // empty picture.
    auto none = rt.captureScreen(renderer);
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.error().text().empty());
    renderer.compose();
    auto captured = rt.captureScreen(renderer);
    ASSERT_TRUE(captured) << captured.error().text();
    // At equal sizes the capture is byte for byte the frame, top row first.
    EXPECT_EQ(rt.texture()->pixels(), renderer.frame().pixels);
    engine::RenderTexture small(10, 10);
    captured = small.captureScreen(renderer);
    ASSERT_TRUE(captured) << captured.error().text();
    // Each column of the small texture stands for 10.8 screen columns: column 1 covers about 11 to
    // 22, inside the red half that ends at 54, and column 8 about 86 to 97, in the black.
    EXPECT_EQ(small.texture()->pixel(1, 5), u8vec4(255, 0, 0, 255));
    EXPECT_EQ(small.texture()->pixel(8, 5), u8vec4(0, 0, 0, 255));
    EXPECT_THROW(engine::RenderTexture(0, 4), std::invalid_argument);
}

// Reading a rectangle of the screen into an RGB texture, as a screen capture at the end of a
// frame does: the rows land the right way up, at the place asked for, in three bytes a pixel;
// an RGB texture draws the same as the RGBA one it came from; rectangles that leave the screen
// or the texture change nothing.
TEST_F(ScreenRendererTest, ReadsScreenRectanglesIntoRgbTexturesTheRightWayUp) {
    auto* bottom = image("Bottom", canvasObject, 0, 0, kW, 20, Color(1, 0, 0, 1));     // screen rows 0..19
    auto* top = image("Top", canvasObject, 0, kH - 20, kW, 20, Color(0, 0, 1, 1));     // rows kH-20..kH-1
    // Created after Bottom, so it is drawn over it, and the screen's bottom-left corner is green,
    // not red. That one odd corner reveals a picture flipped either way.
    auto* corner = image("Corner", canvasObject, 0, 0, 10, 10, Color(0, 1, 0, 1));     // the bottom-left corner
    auto* host = engine::SceneObject::create("Host")->addComponent<Host>();
    auto shot = std::make_shared<engine::Texture>(kW, kH, std::vector<std::uint8_t>{}, engine::Texture::Format::RGB24);
    // Starts as an error, so a task that never got to its read fails the check below.
    engine::Status read = engine::Error::because("not run");
    auto task = [&]() -> engine::FrameTask<> {
        co_await engine::EndOfFrame{};
        read = renderer.readPixels(0, 0, kW, kH, *shot);
    };
    host->startTask(task());
    const auto revision = shot->revision();
    eng().runFrame();  // nothing asked for a frame: the read draws this frame's screen itself
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_GT(shot->revision(), revision) << "applied, so renderers upload it";
    EXPECT_EQ(shot->pixels().size(), std::size_t{kW} * kH * 3);
    // Texture row 187 counted from the top is screen row 4, inside the red bar. Likewise texture
    // row 5 is screen row 186, inside the blue one.
    EXPECT_EQ(shot->pixel(50, kH - 5), u8vec4(255, 0, 0, 255)) << "the screen's bottom is the texture's last rows";
    EXPECT_EQ(shot->pixel(50, 5), u8vec4(0, 0, 255, 255));
    EXPECT_EQ(shot->pixel(5, kH - 5), u8vec4(0, 255, 0, 255));
    EXPECT_EQ(shot->pixel(50, kH / 2), u8vec4(0, 0, 0, 255));

    // Read from the frame already read back, the same pixels come out.
    renderer.compose();
    auto again = std::make_shared<engine::Texture>(kW, kH, std::vector<std::uint8_t>{}, engine::Texture::Format::RGB24);
    ASSERT_TRUE(renderer.readPixels(0, 0, kW, kH, *again));
    EXPECT_EQ(again->pixels(), shot->pixels());

    // A rectangle placed inside a larger texture: its bottom-left at column 4, row 6 from the
    // texture's bottom.
    auto part = std::make_shared<engine::Texture>(40, 40, std::vector<std::uint8_t>{}, engine::Texture::Format::RGB24);
    ASSERT_TRUE(renderer.readPixels(0, 0, 20, 20, *part, 4, 6));
    // Screen pixel (0, 0) goes to column 4, row 6 from the bottom, which is row 33 from the top.
    // Fifteen columns on, the source is past the 10-pixel green corner and red again.
    EXPECT_EQ(part->pixel(4, 40 - 1 - 6), u8vec4(0, 255, 0, 255));
    EXPECT_EQ(part->pixel(4 + 15, 40 - 1 - 6), u8vec4(255, 0, 0, 255));
    EXPECT_EQ(part->pixel(3, 40 - 1 - 6), u8vec4(0, 0, 0, 255)) << "outside the rectangle: untouched";

    // Outside the screen or the texture: refused, the texture as it was.
    const auto before = part->pixels();
    // Each case breaks one bound: x below 0, a width of 109 on 108 columns, rows 187 to 196 on a
    // screen of 192, columns 31 to 40 in a texture 40 wide, a negative target row, and an empty
    // width.
    for (auto [x, y, w, h, dx, dy] : {std::array{-1, 0, 10, 10, 0, 0}, std::array{0, 0, kW + 1, 10, 0, 0},
                                      std::array{0, kH - 5, 10, 10, 0, 0}, std::array{0, 0, 10, 10, 31, 0},
                                      std::array{0, 0, 10, 10, 0, -1}, std::array{0, 0, 0, 10, 0, 0}}) {
        auto refused = renderer.readPixels(x, y, w, h, *part, dx, dy);
        EXPECT_FALSE(refused) << x << "," << y << " " << w << "x" << h << " at " << dx << "," << dy;
    }
    EXPECT_EQ(part->pixels(), before);

    // The RGB screenshot shows on screen as the screen was (uploaded by the renderer, rows of
    // an odd number of bytes included).
    ASSERT_TRUE(renderer.upload(shot));
    // The three bars are hidden so that the colours checked below can come only from the
    // screenshot.
    for (Image* shown : {bottom, top, corner}) shown->sceneObject().setActive(false);
    auto* raw = rect("Shot", canvasObject, 0, 0, kW, kH)->addComponent<engine::RawImage>();
    raw->texture = shot;
    renderer.compose();
    expectNear(at(50, 5), {255, 0, 0, 255}, 1);
    expectNear(at(50, kH - 5), {0, 0, 255, 255}, 1);
    expectNear(at(5, 5), {0, 255, 0, 255}, 1);
}

TEST_F(ScreenRendererTest, SavesPngsThatReadBackTheSame) {
    image("Half", canvasObject, 10, 10, 60, 90, Color(1, 0.5f, 0.25f, 0.5f));
    const auto path = root_ / "shot.png";
    EXPECT_FALSE(renderer.savePNG(path)) << "nothing composed yet";
    renderer.compose();
    auto saved = renderer.savePNG(path);
    ASSERT_TRUE(saved) << saved.error().text();
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels gives RGBA whatever the file holds, so the bytes compare directly with
    // the frame's.
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    // Copied out before the buffer goes back to stb_image, which allocated it.
    const std::vector<std::uint8_t> back(data, data + std::size_t{kW} * kH * 4);
    stbi_image_free(data);
    EXPECT_EQ(back, renderer.frame().pixels);
    for (const auto& e : std::filesystem::directory_iterator(root_)) {
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << "no temporary file is left";
    }

    // Saving does not create folders: it fails, names the path in its error and leaves the disk as
    // it was.
    saved = renderer.savePNG(root_ / "missing" / "shot.png");
    EXPECT_FALSE(saved);
    EXPECT_NE(saved.error().text().find("missing"), std::string::npos) << saved.error().text();
    EXPECT_FALSE(std::filesystem::exists(root_ / "missing"));
    // The target is an existing folder; the save must fail without replacing it.
    EXPECT_FALSE(renderer.savePNG(root_)) << "a folder";
    EXPECT_TRUE(std::filesystem::is_directory(root_));
}

}  // namespace
}  // namespace enginetest
