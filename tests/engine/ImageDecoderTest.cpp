// Pictures from outside through the image decoder: damaged and hostile JPEGs end in an error
// naming the problem, every PNG form comes out as the RGBA it stores, CMYK JPEGs become RGB,
// and a header claiming too many pixels is refused before anything is decoded.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/assets/ImageDecoder.h"
#include "engine/assets/Texture.h"
#include "tests/engine/AssetFixtures.h"

using namespace engine;
using namespace enginetest;

namespace {

// A JPEG written by libjpeg in CMYK, each pixel the same four inks (as Adobe's programs store
// them: 255 is no ink).
Bytes writeCmykJpeg(int w, int h, const std::uint8_t ink[4]) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 4);
    for (int x = 0; x < w; ++x) std::memcpy(&row[static_cast<std::size_t>(x) * 4], ink, 4);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The offset of the first marker `code` (0xFF code) of a JPEG file.
std::size_t markerAt(const Bytes& jpeg, std::uint8_t code) {
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xff && jpeg[i + 1] == code) return i;
    }
    throw std::runtime_error("no such marker");
}

// `jpeg` with its scan's first component (Y) reading Huffman tables 3, and, with `define`,
// a second DHT segment that defines tables 3 as copies of tables 0.
Bytes withTable3(const Bytes& jpeg, bool define) {
    Bytes out = jpeg;
    const std::size_t sos = markerAt(out, 0xda);
    out[sos + 6] = 0x33;
    if (!define) return out;
    const std::size_t dht = markerAt(out, 0xc4);
    const std::size_t end = dht + 2 + (std::size_t{out[dht + 2]} << 8 | out[dht + 3]);
    Bytes tables;
    for (std::size_t at = dht + 4; at < end;) {
        std::size_t values = 0;
        for (int i = 0; i < 16; ++i) values += out[at + 1 + static_cast<std::size_t>(i)];
        const std::size_t length = 17 + values;
        if ((out[at] & 0x0f) == 0) {  // table 0 of its class: copied as table 3
            tables.push_back(static_cast<std::uint8_t>((out[at] & 0xf0) | 3));
            tables.insert(tables.end(), out.begin() + static_cast<long>(at + 1), out.begin() + static_cast<long>(at + length));
        }
        at += length;
    }
    Bytes segment{0xff, 0xc4, static_cast<std::uint8_t>((tables.size() + 2) >> 8), static_cast<std::uint8_t>(tables.size() + 2)};
    segment.insert(segment.end(), tables.begin(), tables.end());
    out.insert(out.begin() + static_cast<long>(sos), segment.begin(), segment.end());
    return out;
}

TEST(ImageDecoderTest, DamagedAndHostileJpegsEndInAnError) {
    const Bytes good = jpegBytes(16, 16, [](int x, int y) { return glm::u8vec4(x * 16, y * 16, 90, 255); });
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // A table whose code counts add up to more than its 256 values (the file ends inside it).
    cases.push_back({"Huffman counts past 256", {0xff, 0xd8, 0xff, 0xc4, 0x00, 0x13, 0x00, 0xff, 0xff, 0xff, 0xff}});
    Bytes undefined = good;  // every component of the scan names table 3, which the file never defines
    const std::size_t sos = markerAt(undefined, 0xda);
    for (std::size_t k = 0; k < undefined[sos + 4]; ++k) undefined[sos + 5 + 2 * k + 1] = 0x33;
    cases.push_back({"a scan naming an undefined table", undefined});
    cases.push_back({"cut inside the scan", Bytes(good.begin(), good.begin() + static_cast<long>(sos + 40))});
    Bytes noFrame = good;  // the frame header's marker turned into an unknown one
    noFrame[markerAt(noFrame, 0xc0) + 1] = 0xc8;
    cases.push_back({"no frame before the scan", noFrame});
    Bytes noise = good;
    for (std::size_t i = sos + 20; i < noise.size() - 2; i += 3) noise[i] = 0xff;
    cases.push_back({"markers in the scan data", noise});
    cases.push_back({"the start marker alone", {0xff, 0xd8, 0xff}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = Texture::decode(c.bytes, "x");
        ASSERT_FALSE(decoded) << "decoded to " << (*decoded)->width() << " × " << (*decoded)->height();
        EXPECT_NE(decoded.error().text().find("the JPEG image is damaged: "), std::string::npos) << decoded.error().text();
    }
    EXPECT_TRUE(Texture::decode(good, "good"));

    // A table a scan names is the file's own, never one a decode before it left behind.
    auto defined = Texture::decode(withTable3(good, true), "defined");
    ASSERT_TRUE(defined) << defined.error().text();
    EXPECT_NEAR((*defined)->pixel(5, 5).r, 80, 12);
    auto left = Texture::decode(withTable3(good, false), "undefined");
    ASSERT_FALSE(left) << "decoded with the tables of the image before";
    EXPECT_NE(left.error().text().find("the JPEG image is damaged: "), std::string::npos) << left.error().text();
}

TEST(ImageDecoderTest, EveryPngFormComesOutAsTheRgbaItStores) {
    struct Case {
        const char* what;
        PngForm form;
        std::vector<std::vector<std::uint8_t>> rows;  // 2 × 2 pixels
        std::vector<glm::u8vec4> expected;            // top-left, top-right, bottom-left, bottom-right
    };
    const std::vector<png_color> palette{{255, 0, 0}, {0, 0, 255}};
    const std::vector<Case> cases = {
        {"palette with transparency",
         {PNG_COLOR_TYPE_PALETTE, 8, false, palette, {255, 64}},
         {{0, 1}, {1, 0}},
         {{255, 0, 0, 255}, {0, 0, 255, 64}, {0, 0, 255, 64}, {255, 0, 0, 255}}},
        {"1-bit grey", {PNG_COLOR_TYPE_GRAY, 1}, {{0x40}, {0x80}}, {{0, 0, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}},
        {"grey and alpha", {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, {{10, 20, 30, 40}, {50, 60, 70, 80}},
         {{10, 10, 10, 20}, {30, 30, 30, 40}, {50, 50, 50, 60}, {70, 70, 70, 80}}},
        {"16-bit RGB keeps the high bytes",
         {PNG_COLOR_TYPE_RGB, 16},
         {{0x12, 0xff, 0x34, 0x00, 0x56, 0x80, 0, 0, 0, 0, 0xff, 0xff}, {0xab, 0x01, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}},
         {{0x12, 0x34, 0x56, 255}, {0, 0, 0xff, 255}, {0xab, 0, 0, 255}, {1, 3, 5, 255}}},
        {"interlaced RGBA",
         {PNG_COLOR_TYPE_RGBA, 8, true},
         {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}},
         {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = Texture::decode(writePng(2, 2, c.form, c.rows), "x");
        ASSERT_TRUE(decoded) << decoded.error().text();
        const Texture& t = **decoded;
        ASSERT_EQ(t.width(), 2);
        ASSERT_EQ(t.height(), 2);
        EXPECT_EQ(t.pixel(0, 0), c.expected[0]);
        EXPECT_EQ(t.pixel(1, 0), c.expected[1]);
        EXPECT_EQ(t.pixel(0, 1), c.expected[2]);
        EXPECT_EQ(t.pixel(1, 1), c.expected[3]);
    }
    // A checksum that does not match its chunk is damage: the image data's last byte of check.
    Bytes png = testPng();
    png[png.size() - 12 - 1] ^= 1;
    auto damaged = Texture::decode(png, "x");
    ASSERT_FALSE(damaged);
    EXPECT_NE(damaged.error().text().find("the PNG image is damaged: "), std::string::npos) << damaged.error().text();
}

TEST(ImageDecoderTest, CmykJpegsBecomeRgb) {
    const std::uint8_t ink[4] = {255, 128, 0, 255};  // no cyan, half magenta, full yellow, no black
    auto decoded = Texture::decode(writeCmykJpeg(8, 8, ink), "print");
    ASSERT_TRUE(decoded) << decoded.error().text();
    const glm::u8vec4 p = (*decoded)->pixel(3, 3);
    EXPECT_NEAR(p.r, 255, 4);
    EXPECT_NEAR(p.g, 128, 4);
    EXPECT_NEAR(p.b, 0, 4);
    EXPECT_EQ(p.a, 255);
}

TEST(ImageDecoderTest, AHeaderClaimingTooManyPixelsIsRefusedBeforeDecoding) {
    Bytes jpeg = jpegBytes(8, 8, [](int, int) { return glm::u8vec4(1, 2, 3, 255); });
    const std::size_t sof = markerAt(jpeg, 0xc0);
    jpeg[sof + 5] = 0x4e, jpeg[sof + 6] = 0x20;  // height 20000
    jpeg[sof + 7] = 0x4e, jpeg[sof + 8] = 0x20;  // width 20000
    auto size = ImageDecoder::measure(jpeg);
    ASSERT_TRUE(size) << size.error().text();
    EXPECT_EQ(size->width, 20000);
    auto decoded = Texture::decode(jpeg, "x");
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().text().find("20000 × 20000 pixels, more than the"), std::string::npos) << decoded.error().text();
}

}  // namespace
