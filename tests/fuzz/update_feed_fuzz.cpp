// Any bytes as an update feed and as a .minisig text: the feed reader and
// the signature check answer a value or an error, never crash, and nothing
// unsigned passes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "modules/extras/updater.h"

using namespace venno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)read_feed(text, "0.2.0", "linux-x86_64");
    (void)format_feed_date(text);
    (void)parse_semver(text);
    // A key that signed nothing here: no input may verify against it.
    MinisignKey key;
    key.id.fill(0x42);
    key.key.fill(0x17);
    if (verify_package(key, text, "package", "9.9.9")) std::abort();
    return 0;
}
