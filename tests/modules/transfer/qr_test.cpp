// The session's QR image: its exact drawing, and a real reader decoding it.
#include <gtest/gtest.h>

#include "kernel/process.h"
#include "modules/transfer/qr.h"
#include "support/scratch.h"

namespace venno::testing {
namespace {

// The size is 2 plus a two-module margin on each side, so the viewBox is 6. Each dark module (x,y)
// becomes a unit square at (x+2,y+2), giving M2,2 and M3,3 here.
TEST(TransferQr, DrawsModulesAsSquaresInsideATwoModuleMargin) {
    // A 2x2 symbol with its diagonal dark.
    EXPECT_EQ(
        qr_svg(2, [](int x, int y) { return x == y; }),
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 6 6" shape-rendering="crispEdges">)"
        R"(<rect width="100%" height="100%" fill="#fff"/><path d="M2,2h1v1h-1zM3,3h1v1h-1z" fill="#000"/></svg>)");
}

TEST(TransferQr, AVersionThreeSymbolFillsThirtyThreeUnits) {
    // 30 bytes need version 3 at level M (29 modules).
    auto svg = transfer_qr_svg("http://192.168.1.20:47800/t/ab");
    // 29 modules plus 2+2 of margin give 33.
    EXPECT_TRUE(svg.starts_with(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 33 33" )")) << svg;
    // Modules are drawn row by row, so the first two dark squares sit side by side at the symbol's
    // top-left corner.
    EXPECT_NE(svg.find(R"(<path d="M2,2h1v1h-1zM3,2h1v1h-1z)"), std::string::npos);
    EXPECT_TRUE(svg.ends_with(R"(" fill="#000"/></svg>)"));
    EXPECT_EQ(svg.find('\n'), std::string::npos);
}

// Each URL is rendered to a 600-pixel-wide PNG with rsvg-convert and read back with zbarimg. The
// second URL is long enough to need a far larger symbol than the first.
TEST(TransferQr, AReaderDecodesShortAndLongAddresses) {
    ScratchDir dir;
    const std::string urls[] = {
        "http://127.0.0.1:47800/t/0123456789abcdef0123456789abcdef",
        "http://192.168.100.200:47829/t/" + std::string(32, 'f') + "/" + std::string(300, 'x'),
    };
    for (const auto& url : urls) {
        write_file(dir / "qr.svg", transfer_qr_svg(url));
        ProcessOptions convert;
        convert.argv = {"rsvg-convert", "-w", "600", "-o", (dir / "qr.png").string(), (dir / "qr.svg").string()};
        auto png = run_process(std::move(convert));
        ASSERT_TRUE(png && png->exit_code == 0) << (png ? png->err : png.error());
        ProcessOptions scan;
        scan.argv = {"zbarimg", "--raw", "-q", (dir / "qr.png").string()};
        auto read = run_process(std::move(scan));
        ASSERT_TRUE(read) << read.error();
        // zbarimg prints the raw text followed by a newline.
        EXPECT_EQ(read->out, url + "\n");
    }
}

}  // namespace
}  // namespace venno::testing
