/*
 * Draws QR symbols as SVG; qr_svg offsets every dark module by the quiet zone. For a 21-module
 * symbol the view box is 25 by 25, and module (0,0) becomes the square from 2,2 to 3,3.
 */
#include "modules/transfer/qr.h"

#include <qrcodegen/qrcodegen.hpp>

namespace venno {

std::string qr_svg(int modules, const std::function<bool(int x, int y)>& dark) {
    const int n = modules + 4;
    std::string path;
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (dark(x, y)) path += "M" + std::to_string(x + 2) + "," + std::to_string(y + 2) + "h1v1h-1z";
    const std::string side = std::to_string(n);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + side + " " + side +
           "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/><path d=\"" + path +
           "\" fill=\"#000\"/></svg>";
}

std::string transfer_qr_svg(std::string_view text) {
    // The text is copied to get the null-terminated string the encoder takes.
    const auto code = qrcodegen::QrCode::encodeText(std::string(text).c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
    return qr_svg(code.getSize(), [&](int x, int y) { return code.getModule(x, y); });
}

}  // namespace venno
