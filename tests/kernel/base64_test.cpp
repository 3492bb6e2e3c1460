/*
 * Checks that the encoder always pads its output to a multiple of four characters, and that the
 * decoder accepts only strict, padded, standard-alphabet text, answering nullopt for anything
 * else.
 */
#include "kernel/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace venno {
namespace {

TEST(Base64, EncodesWithPaddingAndRoundTripsEveryByte) {
    EXPECT_EQ(base64_encode(""), "");
    // One byte is 8 bits, which fill two characters (12 bits, the last 4 zero), so two '=' pad the
    // group out to four.
    EXPECT_EQ(base64_encode("h"), "aA==");
    EXPECT_EQ(base64_encode("ho"), "aG8=");
    EXPECT_EQ(base64_encode("hola"), "aG9sYQ==");
    std::string all;
    // Every byte value from 0 to 255, so the round trip also covers the zero byte and the high
    // bytes.
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(base64_decode(base64_encode(all)), all);
}

TEST(Base64, DecoderRefusesAnythingButStrictStandardBase64) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case refused[] = {
        {"aG9sYQ", "padding missing"},          {"aG9sYQ=", "padding short"},
        {"aG9sYQ===", "padding too long"},      {"aG9s YQ==", "space inside"},
        {"aG9sYQ==\n", "line break after"},     {"aG9s-Q==", "URL-safe alphabet"},
        {"aG9s_Q==", "URL-safe alphabet"},      {"aG9sYR==", "left-over bits not zero"},
        {"aG=sYQ==", "padding inside"},         {"@@@@", "outside the alphabet"},
        {"aG9sYQ==aG8=", "data after padding"},
    };
    for (const auto& c : refused) EXPECT_EQ(base64_decode(c.text), std::nullopt) << c.text << ": " << c.why;
    EXPECT_EQ(base64_decode(""), "");
    EXPECT_EQ(base64_decode("aG9sYQ=="), "hola");
    EXPECT_EQ(base64_decode("+/+/"), "\xfb\xff\xbf");
}

}  // namespace
}  // namespace venno
