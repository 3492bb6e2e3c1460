#include <gtest/gtest.h>

#include "kernel/unicode.h"

namespace venno {
namespace {

TEST(UnicodeValidity, AcceptsWellFormedTextOnly) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ascii", "venno.db", true},
        {"two to four bytes", "\xC3\xB1\xE2\x82\xAC\xF0\x9F\x8E\xB5", true},
        {"last scalar", "\xF4\x8F\xBF\xBF", true},
        {"stray continuation", "a\x80", false},
        {"cut short", "\xE2\x82", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"latin-1", "datos\xff", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
}

}  // namespace
}  // namespace venno
