/*
 * Checks that image_of_pixbuf turns a GdkPixbuf into tightly packed RGBA bytes, and gives nothing
 * for a null pixbuf. The helper's pixels encode their own position, so the expected bytes follow
 * directly and any copied row padding, shifted pixel or missing alpha shows up.
 */
#include "platform/pixbuf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/glib.h"

namespace venno {
namespace {

// A 3 x 2 pixbuf whose every byte tells where it sits: red = x, green = y,
// blue = 100 + x + y, alpha = 200 + x.
glib::Ref<GdkPixbuf> numbered(bool alpha) {
    glib::Ref<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, 3, 2));
    const int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Rows are reached through the rowstride, not width times channels, so the padding
            // bytes at each row's end stay untouched.
            guchar* p = pixels + y * stride + x * channels;
            p[0] = static_cast<guchar>(x);
            p[1] = static_cast<guchar>(y);
            p[2] = static_cast<guchar>(100 + x + y);
            // Only a four-channel pixbuf has an alpha byte; with three channels p[3] would be the
            // next pixel's red or the padding.
            if (alpha) p[3] = static_cast<guchar>(200 + x);
        }
    return pixbuf;
}

TEST(ImageOfPixbuf, CopiesRowsPastTheirPaddingWithAlphaOrOpaque) {
    for (bool alpha : {false, true}) {
        auto pixbuf = numbered(alpha);
        // Three RGB pixels take 9 bytes; GdkPixbuf pads each row to 12.
        if (!alpha) {
            ASSERT_GT(gdk_pixbuf_get_rowstride(pixbuf.get()), 9);
        }
        auto image = image_of_pixbuf(pixbuf.get());
        ASSERT_TRUE(image) << alpha;
        EXPECT_EQ(image->width, 3);
        EXPECT_EQ(image->height, 2);
        std::vector<std::uint8_t> expected;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                expected.insert(expected.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                                 static_cast<std::uint8_t>(100 + x + y),
                                                 static_cast<std::uint8_t>(alpha ? 200 + x : 255)});
        EXPECT_EQ(image->rgba, expected) << alpha;
    }
}

TEST(ImageOfPixbuf, NoneForNoPicture) { EXPECT_FALSE(image_of_pixbuf(nullptr)); }

}  // namespace
}  // namespace venno
