// GIF through giflib: the first frame, drawn onto the logical screen (the
// canvas is transparent where the frame does not reach). Frames are clipped
// to the screen, as browsers do.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/image_codecs.h"

namespace venno::codec {
namespace {

struct Source {
    std::string_view bytes;
    std::size_t offset = 0;
};

// Callback giflib uses to read input. It copies up to `length` bytes from the current offset, or
// fewer near the end of the view, and returns the count copied. A negative length copies nothing.
// For example, with 10 bytes, offset 8 and length 5, it copies 2 and returns 2.
int read_bytes(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<Source*>(gif->UserData);
    const std::size_t n = std::min(std::size_t(std::max(length, 0)), source->bytes.size() - source->offset);
    std::memcpy(out, source->bytes.data() + source->offset, n);
    source->offset += n;
    return int(n);
}

// Deleter for GifFile, so every early return in decode_gif closes the handle. The error code from
// closing is discarded.
struct CloseGif {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};
using GifFile = std::unique_ptr<GifFileType, CloseGif>;

// DGifOpen reads the header and logical screen descriptor through read_bytes. `source` is taken by
// reference because the handle keeps its address as UserData, so it must outlive the returned
// GifFile.
Result<GifFile> open_gif(Source& source) {
    int error = 0;
    GifFile gif(DGifOpen(&source, read_bytes, &error));
    if (!gif) return fail(decode_error(std::string("GIF: ") + GifErrorString(error)));
    return gif;
}

// Builds a message from the handle's last error code. If GifErrorString gives no text, a fixed
// phrase is used instead.
std::string gif_error(const GifFile& gif) {
    const char* text = GifErrorString(gif->Error);
    return decode_error(std::string("GIF: ") + (text != nullptr ? text : "datos dañados"));
}

// Interlaced frames send rows in four passes: every 8th from 0, every 8th
// from 4, every 4th from 2, every 2nd from 1.
std::vector<int> row_order(int height, bool interlaced) {
    std::vector<int> order;
    order.reserve(std::size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) order.push_back(y);
        return order;
    }
    // For height 10, interlaced, the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. Each row appears
    // exactly once.
    constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
    return order;
}

}  // namespace

// Only the screen descriptor is read, so the size is the canvas size, not any frame's size.
Result<ImageInfo> probe_gif(std::string_view bytes) {
    Source source{bytes};
    GifFile gif = VENNO_TRY(open_gif(source));
    return ImageInfo{ImageFormat::Gif, gif->SWidth, gif->SHeight};
}

// The file is reopened from the start. The canvas is zero-filled, which is transparent black.
// Records are walked until the first image descriptor, and the function returns after that frame.
Result<Image> decode_gif(std::string_view bytes, const ImageInfo& info, std::uint64_t max_pixels) {
    Source source{bytes};
    GifFile gif = VENNO_TRY(open_gif(source));
    if (gif->SWidth != info.width || gif->SHeight != info.height) return fail(decode_error("tamaño incoherente"));
    Image image{info.width, info.height,
                std::vector<std::uint8_t>(std::size_t(info.width) * std::size_t(info.height) * 4)};
    // If several graphics control extensions come before the frame, the last one sets the
    // transparent index.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return fail(gif_error(gif));
        if (type == TERMINATE_RECORD_TYPE) return fail(decode_error("GIF sin imágenes"));
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return fail(gif_error(gif));
            // block[0] is the sub-block length. A graphics control block needs at least 4 bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
            }
            // The remaining sub-blocks must be consumed so the next record type is read at the
            // right place.
            while (block != nullptr)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return fail(gif_error(gif));
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;

        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return fail(gif_error(gif));
        const GifImageDesc& frame = gif->Image;
        if (frame.Width <= 0 || frame.Height <= 0) return fail(decode_error("GIF: fotograma vacío"));
        // The frame's own size is declared apart from the screen's: its rows
        // are decoded even where they fall outside, so it is bounded too.
        if (std::uint64_t(frame.Width) * std::uint64_t(frame.Height) > max_pixels)
            return fail("Imagen demasiado grande (" + std::to_string(frame.Width) + " x " +
                        std::to_string(frame.Height) + " píxeles)");
        // The frame's local colour table is used if present, otherwise the global one.
        const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
        if (colours == nullptr) return fail(decode_error("GIF sin tabla de colores"));
        std::vector<GifPixelType> line(std::size_t(frame.Width));
        // Lines arrive in stream order; row_order maps each one to its row within the frame.
        for (int y : row_order(frame.Height, frame.Interlace)) {
            if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) return fail(gif_error(gif));
            const int cy = frame.Top + y;
            // Rows outside the screen are still read, to advance the stream, but are not drawn.
            if (cy < 0 || cy >= info.height) continue;
            for (int x = 0; x < frame.Width; ++x) {
                const int cx = frame.Left + x;
                // cx only grows as x grows, so the rest of the row is also off-screen.
                if (cx >= info.width) break;
                const int index = line[std::size_t(x)];
                // Transparent pixels are not written, so they keep alpha 0.
                if (index == transparent) continue;
                std::uint8_t* px =
                    image.rgba.data() + (std::size_t(cy) * std::size_t(info.width) + std::size_t(cx)) * 4;
                if (index < colours->ColorCount) {
                    const GifColorType& c = colours->Colors[index];
                    px[0] = c.Red, px[1] = c.Green, px[2] = c.Blue;
                }  // an index beyond the table is black
                px[3] = 255;
            }
        }
        // Only the first frame is decoded. The rest of the file is never read.
        return image;
    }
}

}  // namespace venno::codec
