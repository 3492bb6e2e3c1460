#include "kernel/unicode.h"

#include <gtest/gtest.h>

namespace venno {
namespace {

TEST(Unicode, PrefixCountsCharactersNotBytes) {
    EXPECT_EQ(utf8_prefix("ñandú", 4), "ñand");
    EXPECT_EQ(utf8_prefix("日本語", 2), "日本");
    EXPECT_EQ(utf8_prefix("a😀b", 2), "a😀");
    EXPECT_EQ(utf8_prefix("abc", 10), "abc");
    EXPECT_EQ(utf8_prefix("abc", 0), "");
}

TEST(Unicode, TrimTakesEveryWhiteSpaceCharacter) {
    EXPECT_EQ(trim_unicode(" \t\r\n Madrid \u00a0\u3000\u2009"), "Madrid");
    EXPECT_EQ(trim_unicode("\u200b x"), "\u200b x");  // a zero-width space is not white space
    EXPECT_EQ(trim_unicode("   "), "");
    EXPECT_EQ(trim_unicode("só lo"), "só lo");
}

TEST(Unicode, AlphanumericIsAlphabeticOrANumber) {
    for (char32_t c :
         {U'a', U'Z', U'7', U'ñ', U'ß', U'日', U'\u0663' /* Arabic-Indic 3, Nd */, U'\u216B' /* Roman XII, Nl */,
          U'\u00BD' /* one half, No */, U'\u0345' /* combining ypogegrammeni, Alphabetic */})
        EXPECT_TRUE(is_alphanumeric(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U'-', U'_', U'/', U' ', U'#', U'\u00A0', U'\U0001F600', U'\u0301' /* combining acute */})
        EXPECT_FALSE(is_alphanumeric(c)) << static_cast<unsigned>(c);
    EXPECT_EQ(trim_unicode_start("\u3000\t #x "), "#x ");
}

TEST(Unicode, LowerCaseUsesTheFullMapping) {
    EXPECT_EQ(unicode_lower("ÁNGEL Ñu"), "ángel ñu");
    EXPECT_EQ(unicode_lower("İstanbul"), "i\u0307stanbul");  // one letter becomes two
    EXPECT_EQ(unicode_lower("ΟΔΟΣ"), "οδος");                // final sigma
    EXPECT_EQ(unicode_lower("abc|123"), "abc|123");
}

TEST(Unicode, LossyDecodingReplacesEachMaximalInvalidPart) {
    struct Case {
        const char* name;
        std::string_view bytes, text;
    };
    const Case cases[] = {
        {"valid", "ok \xC3\xB1 \xE2\x82\xAC", "ok \xC3\xB1 \xE2\x82\xAC"},
        {"stray byte and cut sequence",
         "a\xff"
         "b\xe2\x82",
         "a\uFFFDb\uFFFD"},
        {"lead byte alone", "\xC3 ", "\uFFFD "},
        {"surrogate, byte by byte", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"overlong", "\xC0\xAF", "\uFFFD\uFFFD"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.name;
}

}  // namespace
}  // namespace venno
