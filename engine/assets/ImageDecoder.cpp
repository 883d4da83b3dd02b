#include "engine/assets/ImageDecoder.h"

#include <png.h>
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace engine {

// Both libraries report a failure through a handler that must not return: it jumps back to the
// setjmp of the one function that drives the library (readPng, readJpeg). Those functions keep
// no object with a destructor of its own between their setjmp and the library calls, so the
// jump skips nothing; what they fill lives in their caller.

namespace {

constexpr std::size_t kMessage = 200;

// ---- PNG ----

struct PngInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    char problem[kMessage] = {};
};

[[noreturn]] void pngFail(png_structp png, png_const_charp text) {
    auto* in = static_cast<PngInput*>(png_get_error_ptr(png));
    std::snprintf(in->problem, sizeof in->problem, "%s", text ? text : "unknown error");
    png_longjmp(png, 1);
}

void pngWarn(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (length > in->size - in->at) png_error(png, "the file is cut short");
    std::memcpy(out, in->data + in->at, length);
    in->at += length;
}

// Reads the header into `size` and, with `image`, the pixels into image->rgba, which the
// caller sized for the header it measured before. False with in.problem set when libpng
// refuses the file.
bool readPng(PngInput& in, ImageDecoder::Size& size, ImageDecoder::Image* image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, pngFail, pngWarn);
    if (!png) {
        std::snprintf(in.problem, sizeof in.problem, "the PNG reader cannot be made");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(in.problem, sizeof in.problem, "the PNG reader cannot be made");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &in, pngRead);
    // Text and profile chunks are small in any real image: a large one is refused, not kept.
    png_set_chunk_cache_max(png, 256);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    size.width = static_cast<int>(png_get_image_width(png, info));
    size.height = static_cast<int>(png_get_image_height(png, info));
    if (image) {
        png_set_expand(png);  // palette to RGB, low bit depths to 8, transparency to alpha
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const std::size_t stride = static_cast<std::size_t>(size.width) * 4;
        if (png_get_rowbytes(png, info) != stride) png_error(png, "the rows do not come out as RGBA");
        if (image->rgba.size() != stride * static_cast<std::size_t>(size.height)) png_error(png, "the size changed");
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = 0; y < size.height; ++y) png_read_row(png, image->rgba.data() + stride * static_cast<std::size_t>(y), nullptr);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// ---- JPEG ----

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char problem[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void jpegFail(j_common_ptr c) {
    auto* failure = reinterpret_cast<JpegFailure*>(c->err);
    (*c->err->format_message)(c, failure->problem);
    std::longjmp(failure->jump, 1);
}

// A warning is damaged data (a bad Huffman code, a file cut short, ...): refused like an error,
// except stray bytes between markers, which lose nothing of the image.
void jpegMessage(j_common_ptr c, int level) {
    if (level < 0 && c->err->msg_code != JWRN_EXTRANEOUS_DATA) jpegFail(c);
}

[[noreturn]] void jpegRefuse(j_common_ptr c, const char* text) {
    auto* failure = reinterpret_cast<JpegFailure*>(c->err);
    std::snprintf(failure->problem, sizeof failure->problem, "%s", text);
    std::longjmp(failure->jump, 1);
}

// A progressive file may have any number of scans, each a pass over the whole image.
void jpegProgress(j_common_ptr c) {
    if (reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > ImageDecoder::kMaxScans) {
        jpegRefuse(c, "it has more scans than are read");
    }
}

bool readJpeg(std::span<const std::uint8_t> bytes, JpegFailure& failure, ImageDecoder::Size& size, ImageDecoder::Image* image) {
    jpeg_decompress_struct d{};
    jpeg_progress_mgr progress{};
    d.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegFail;
    failure.manager.emit_message = jpegMessage;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    progress.progress_monitor = jpegProgress;
    d.progress = &progress;
    // A bound on the library's own buffers (a progressive image keeps every coefficient).
    d.mem->max_memory_to_use = 768L << 20;
    jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d, TRUE);
    size.width = static_cast<int>(d.image_width);
    size.height = static_cast<int>(d.image_height);
    if (image) {
        const bool inks = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
        d.out_color_space = inks ? JCS_CMYK : JCS_EXT_RGBA;
        jpeg_start_decompress(&d);
        if (static_cast<int>(d.output_width) != size.width || static_cast<int>(d.output_height) != size.height ||
            d.output_components != 4) {
            jpegRefuse(reinterpret_cast<j_common_ptr>(&d), "its colours cannot be read as RGB");
        }
        const std::size_t stride = static_cast<std::size_t>(size.width) * 4;
        if (image->rgba.size() != stride * static_cast<std::size_t>(size.height)) jpegRefuse(reinterpret_cast<j_common_ptr>(&d), "the size changed");
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = image->rgba.data() + stride * d.output_scanline;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        if (inks) {
            for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
                std::uint8_t* p = image->rgba.data() + i;
                const unsigned k = p[3];
                p[0] = static_cast<std::uint8_t>(p[0] * k / 255);
                p[1] = static_cast<std::uint8_t>(p[1] * k / 255);
                p[2] = static_cast<std::uint8_t>(p[2] * k / 255);
                p[3] = 255;
            }
        }
    }
    jpeg_destroy_decompress(&d);
    return true;
}

Result<ImageDecoder::Size> readImage(std::span<const std::uint8_t> bytes, ImageDecoder::Image* image) {
    ImageDecoder::Size size;
    if (ImageDecoder::isPng(bytes)) {
        size.format = ImageDecoder::Format::Png;
        PngInput in{bytes.data(), bytes.size()};
        if (!readPng(in, size, image)) return Error::because(std::string("the PNG image is damaged: ") + in.problem);
    } else if (ImageDecoder::isJpeg(bytes)) {
        size.format = ImageDecoder::Format::Jpeg;
        JpegFailure failure;
        if (!readJpeg(bytes, failure, size, image)) return Error::because(std::string("the JPEG image is damaged: ") + failure.problem);
    } else {
        return Error::because("not a PNG or JPEG image");
    }
    return size;
}

}  // namespace

bool ImageDecoder::isPng(std::span<const std::uint8_t> b) {
    static constexpr std::uint8_t sig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return b.size() >= sizeof sig && std::memcmp(b.data(), sig, sizeof sig) == 0;
}

bool ImageDecoder::isJpeg(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff; }

const char* ImageDecoder::formatName(Format format) { return format == Format::Png ? "PNG" : "JPEG"; }

Result<ImageDecoder::Size> ImageDecoder::measure(std::span<const std::uint8_t> bytes) { return readImage(bytes, nullptr); }

Result<ImageDecoder::Image> ImageDecoder::decode(std::span<const std::uint8_t> bytes) {
    auto measured = measure(bytes);
    if (!measured) return measured.error();
    Image image;
    image.width = measured->width;
    image.height = measured->height;
    image.rgba.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4, 0);
    if (auto read = readImage(bytes, &image); !read) return read.error();
    return image;
}

}  // namespace engine
