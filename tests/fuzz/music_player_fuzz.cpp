// Any bytes as the music player's inputs: its state file, and a request to
// the push endpoint (the route's reader and the body's parser).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "integrations/music_player.h"

using namespace venno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)parse_player_file(text);
    (void)push_request_complete(text);
    auto answer = read_push_request(text);
    // A push is only ever read from the route.
    if (answer.push && !answer.route) std::abort();
    return 0;
}
