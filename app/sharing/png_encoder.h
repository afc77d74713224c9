#pragma once

// PNG files of opaque pictures, such as the share card, written with libspng: 8-bit RGB with only
// the IHDR, IDAT and IEND chunks, no physical size, gamma or text.

#include <QByteArray>
#include <QImage>

#include <optional>

namespace keyglide {

// How the rows are filtered and the pixels deflated.
struct PngCompression {
    int filters;  // the filters each row may use (a set of SPNG_FILTER_CHOICE_* bits)
    int level;    // zlib's level, 0 to 9
    int strategy; // zlib's strategy (Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, …)
};

// For the share card: a dark gradient under large flat areas and antialiased text. Every row
// "Up" (the gradient changes slowly from row to row, so most bytes become zero or nearly so) and
// zlib's run-length strategy at level 1 (runs of those bytes are nearly all there is to find):
// several times faster than Qt's encoder, and the file about as small (see bench/sharing).
PngCompression cardCompression();

// The image's pixels as a PNG; alpha is dropped (the image is taken as opaque). Nothing when the
// image is null or the encoder fails.
std::optional<QByteArray> encodePNG(const QImage& image,
                                    const PngCompression& compression = cardCompression());

} // namespace keyglide
