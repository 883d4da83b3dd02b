#pragma once
// Small asset files made by code for the asset and resource pack tests: PNG and JPEG images
// (stb_image_write; libpng for the PNG forms it does not write), WAV, Ogg and AIFF audio (libsndfile), a font header, and raw zip
// archives written with libzip for packs that the pack writer would refuse to make.
#include <glm/vec4.hpp>
#include <png.h>
#include <sndfile.h>
#include <stb_image_write.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/AudioFixtures.h"

namespace enginetest {

using Bytes = std::vector<std::uint8_t>;
using PixelFn = std::function<glm::u8vec4(int x, int y)>;

inline Bytes imageBytes(bool jpeg, int w, int h, const PixelFn& pixel) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            glm::u8vec4 p = pixel(x, y);
            std::memcpy(&rgba[(static_cast<std::size_t>(y) * w + x) * 4], &p[0], 4);
        }
    }
    Bytes out;
    auto sink = [](void* ctx, void* data, int size) {
        auto* o = static_cast<Bytes*>(ctx);
        o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    int ok = jpeg ? stbi_write_jpg_to_func(sink, &out, w, h, 4, rgba.data(), 95)
                  : stbi_write_png_to_func(sink, &out, w, h, 4, rgba.data(), w * 4);
    if (!ok) throw std::runtime_error("cannot encode the test image");
    return out;
}
inline Bytes pngBytes(int w, int h, const PixelFn& pixel) { return imageBytes(false, w, h, pixel); }
inline Bytes jpegBytes(int w, int h, const PixelFn& pixel) { return imageBytes(true, w, h, pixel); }
// A 4 × 2 image: red, green, blue, white on top; half-transparent greys below.
inline glm::u8vec4 testPixel(int x, int y) {
    static const glm::u8vec4 top[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    return y == 0 ? top[x % 4] : glm::u8vec4(static_cast<std::uint8_t>(x * 60), static_cast<std::uint8_t>(x * 60),
                                             static_cast<std::uint8_t>(x * 60), 128);
}
inline Bytes testPng() { return pngBytes(4, 2, testPixel); }

// libpng's writer appends to a Bytes.
inline void pngSink(png_structp p, png_bytep data, png_size_t n) {
    auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
    o->insert(o->end(), data, data + n);
}

// A PNG written by libpng itself, in the colour type, bit depth and interlacing asked for.
// `rows` holds the samples as the format stores them (bytes; 16-bit samples big-endian).
struct PngForm {
    int colorType;
    int bitDepth;
    bool interlaced = false;
    std::vector<png_color> palette = {};
    std::vector<png_byte> transparency = {};  // tRNS of a palette image
};

// A PNG written by libpng row by row: `row(y)` gives row y's samples as the format stores
// them. Compression level 0 to 9.
inline Bytes writePngRows(int w, int h, const PngForm& form, const std::function<const png_byte*(int y)>& row, int level = 6) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write the test PNG");
    }
    png_set_write_fn(png, &out, pngSink, nullptr);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), form.bitDepth, form.colorType,
                 form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!form.palette.empty()) png_set_PLTE(png, info, form.palette.data(), static_cast<int>(form.palette.size()));
    if (!form.transparency.empty()) {
        png_set_tRNS(png, info, form.transparency.data(), static_cast<int>(form.transparency.size()), nullptr);
    }
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y) png_write_row(png, row(y));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
inline Bytes writePng(int w, int h, const PngForm& form, const std::vector<std::vector<std::uint8_t>>& rows) {
    return writePngRows(w, h, form, [&](int y) { return rows[static_cast<std::size_t>(y)].data(); });
}
// A large transparent black RGBA image, quickly written and small (rows of zeros).
inline Bytes blankPng(int w, int h) {
    const std::vector<png_byte> zeros(static_cast<std::size_t>(w) * 4, 0);
    return writePngRows(w, h, {PNG_COLOR_TYPE_RGBA, 8}, [&](int) { return zeros.data(); }, 9);
}

// The CRC-32 a PNG chunk carries over its type and data.
inline std::uint32_t pngCrc(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
// A PNG whose header claims another size, its checksum made right (the pixels stay as they were).
inline Bytes pngClaiming(Bytes png, std::uint32_t w, std::uint32_t h) {
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(16, w);
    put(20, h);
    put(29, pngCrc(png.data() + 12, 17));  // IHDR: its type and 13 bytes of data
    return png;
}

// Audio written through libsndfile into memory: `frames` frames of a 440 Hz sine at half
// amplitude on every channel.
inline Bytes audioBytes(int format, int channels, int rate, int frames) {
    std::vector<float> samples(static_cast<std::size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) samples[static_cast<std::size_t>(f) * channels + c] = 0.5f * std::sin(6.2831853f * 440.0f * f / rate);
    }
    return encodeAudio(format, channels, rate, samples);
}
inline Bytes wavBytes(int channels, int rate, int frames) { return audioBytes(SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, rate, frames); }
inline Bytes oggBytes(int channels, int rate, int frames) { return audioBytes(SF_FORMAT_OGG | SF_FORMAT_VORBIS, channels, rate, frames); }

// The start of a TrueType file: its version and an empty table directory.
inline Bytes fontBytes() { return {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'g', 'l', 'y', 'f'}; }

inline Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline void writeFile(const std::filesystem::path& p, const Bytes& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline Bytes readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A zip archive with exactly these entries (name, contents), stored or deflated.
inline void writeZip(const std::filesystem::path& p, const std::vector<std::pair<std::string, Bytes>>& entries,
                     bool deflate = false) {
    std::filesystem::create_directories(p.parent_path());
    std::filesystem::remove(p);
    int code = 0;
    zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!za) throw std::runtime_error("cannot create the test zip");
    for (const auto& [name, data] : entries) {
        zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
        zip_int64_t i = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (i < 0) throw std::runtime_error("cannot add to the test zip: " + name);
        zip_set_file_compression(za, static_cast<zip_uint64_t>(i), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0) throw std::runtime_error("cannot write the test zip");
}

// Every file below `root`, as relative paths (to show that nothing was written).
inline std::vector<std::string> filesBelow(const std::filesystem::path& root) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), root).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace enginetest
