/*
 * Checks that the ASCII helpers do not depend on the C locale. The fixture compiles an ISO-8859-1
 * locale into a temporary folder with localedef, points LOCPATH at it and selects it for LC_CTYPE,
 * so that isalnum() counts high bytes as letters. The tests then show that the encoders,
 * ascii_lower and is_ascii_alnum still treat every byte above 0x7F as non-ASCII. TearDown restores
 * the C locale and removes the folder.
 */
#include "kernel/ascii.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cctype>
#include <clocale>
#include <filesystem>
#include <string>

#include "kernel/http.h"

namespace venno {
namespace {

namespace fs = std::filesystem;

// A single-byte locale in which bytes above 0x7F are letters ("é" is 0xE9),
// built into a private folder: the encoders must not care.
class Latin1Locale : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, which is why it gets the string's writable buffer.
        std::string pattern = (fs::temp_directory_path() / "venno-locale-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        const std::string command =
            "localedef -i es_ES -f ISO-8859-1 '" + (dir_ / "es_ES.ISO-8859-1").string() + "' >/dev/null 2>&1";
        int rc = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) <= 1) << "localedef: " << rc;  // 1: warnings only
        setenv("LOCPATH", dir_.c_str(), 1);
        ASSERT_NE(std::setlocale(LC_CTYPE, "es_ES.ISO-8859-1"), nullptr);
        // Unless this holds, the tests below could not tell a locale-aware helper from an
        // ASCII-only one.
        ASSERT_TRUE(std::isalnum(0xE9)) << "the locale should count 0xE9 as a letter";
    }
    void TearDown() override {
        std::setlocale(LC_CTYPE, "C");
        unsetenv("LOCPATH");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    fs::path dir_;
};

// form_encode writes a space as '+', escapes '~' as %7E and keeps '*'. percent_encode with "-._~"
// kept writes a space as %20, keeps '~' and escapes '*' as %2A. Both escape each byte of 0x80 or
// above, one %XX per byte.
TEST_F(Latin1Locale, EncodersEscapeEveryByteAboveAscii) {
    struct Case {
        std::string text, form, segment;
    } cases[] = {
        {"\xE9", "%E9", "%E9"},                                // é in Latin-1
        {"\xAA\xB5\xDF", "%AA%B5%DF", "%AA%B5%DF"},            // ª µ ß: letters in this locale
        {"caf\xC3\xA9 ya", "caf%C3%A9+ya", "caf%C3%A9%20ya"},  // UTF-8 é between ASCII
        {"a-b.c_d~e*", "a-b.c_d%7Ee*", "a-b.c_d~e%2A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(form_encode(c.text), c.form) << c.form;
        EXPECT_EQ(percent_encode(c.text, "-._~"), c.segment) << c.segment;
    }
}

// Only A–Z change; the UTF-8 bytes of "É" and the Latin-1 bytes 0xC9 0xD1 pass through untouched.
TEST_F(Latin1Locale, CaseAndClassesCoverAsciiAlone) {
    EXPECT_EQ(ascii_lower("HTTPS://ÉL.Example/\xC9\xD1"), "https://Él.example/\xC9\xD1");
    for (int c = 0x80; c < 0x100; ++c) {
        EXPECT_FALSE(is_ascii_alnum(static_cast<unsigned char>(c))) << c;
        EXPECT_EQ(ascii_lower(static_cast<char>(c)), static_cast<char>(c)) << c;
    }
}

// Only space, tab, CR, LF, VT and FF are dropped, and only at the ends; NUL bytes and non-ASCII
// spaces stay.
TEST(TrimAscii, DropsAsciiSpaceAtBothEndsOnly) {
    struct Case {
        std::string_view text, trimmed;
    } cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"valor", "valor"},
        {"  sync_dir = /home/ana \r", "sync_dir = /home/ana"},
        {"\tHidden=true\n", "Hidden=true"},
        {"a \t b", "a \t b"},                        // inside stays
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break space is no ASCII space
        {"\x85x\xA0", "\x85x\xA0"},                  // nor are lone high bytes
        {std::string_view("\0x\0", 3), std::string_view("\0x\0", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_ascii(c.text), c.trimmed) << c.text;
    // The static_assert also shows that trim_ascii can run at compile time.
    static_assert(trim_ascii(" ok ") == "ok");
}

}  // namespace
}  // namespace venno
