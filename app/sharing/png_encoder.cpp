#include "png_encoder.h"

#include <spng.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace keyglide {

PngCompression cardCompression() {
    return {SPNG_FILTER_CHOICE_UP, 1, Z_RLE};
}

std::optional<QByteArray> encodePNG(const QImage& source, const PngCompression& compression) {
    if (source.isNull()) return std::nullopt;
    // Opaque pixels as 0xffRRGGBB, one 32-bit word each, whatever the image's format.
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return std::nullopt;

    const std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(SPNG_CTX_ENCODER),
                                                                 spng_ctx_free);
    if (!context) return std::nullopt;
    spng_ctx* ctx = context.get();
    spng_ihdr header{};
    header.width = static_cast<uint32_t>(image.width());
    header.height = static_cast<uint32_t>(image.height());
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    if (spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1) || spng_set_ihdr(ctx, &header) ||
        spng_set_option(ctx, SPNG_FILTER_CHOICE, compression.filters) ||
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, compression.level) ||
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, compression.strategy) ||
        spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE))
        return std::nullopt;

    // Row by row into one small buffer: no RGB copy of the whole picture.
    const int width = image.width();
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < image.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        unsigned char* out = row.data();
        for (int x = 0; x < width; ++x) {
            *out++ = static_cast<unsigned char>(qRed(pixels[x]));
            *out++ = static_cast<unsigned char>(qGreen(pixels[x]));
            *out++ = static_cast<unsigned char>(qBlue(pixels[x]));
        }
        const int status = spng_encode_row(ctx, row.data(), row.size());
        // The last row says that the image is complete.
        if (status != 0 && !(status == SPNG_EOI && y + 1 == image.height())) return std::nullopt;
    }

    size_t size = 0;
    int error = 0;
    void* png = spng_get_png_buffer(ctx, &size, &error);
    if (!png || error) {
        std::free(png);
        return std::nullopt;
    }
    QByteArray bytes(static_cast<const char*>(png), static_cast<qsizetype>(size));
    std::free(png);
    return bytes;
}

} // namespace keyglide
