/*
 * Removes trailing slashes from an address by shrinking the view, without copying.
 */
#include "modules/ai/text.h"

namespace venno {
std::string_view without_trailing_slashes(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return url;
}

}  // namespace venno
