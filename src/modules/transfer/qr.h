#pragma once
// The session address as a QR image for the phone's camera.
#include <functional>
#include <string>
#include <string_view>

namespace venno {

// One-line SVG of the symbol with a quiet zone of 2 modules, no size of its
// own (it scales to its container): a white square and one path of 1x1
// squares, row by row.
std::string qr_svg(int modules, const std::function<bool(int x, int y)>& dark);

// The text as a QR code (error correction M, raised when it still fits the
// same version; smallest version; automatic mask) drawn by qr_svg.
std::string transfer_qr_svg(std::string_view text);

}  // namespace venno
