#include <gtest/gtest.h>

#include "shell/compositing.h"

namespace venno {
namespace {

TEST(Compositing, SoftwareRenderersByName) {
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
        {"D3D12 (Microsoft Basic Render Driver)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Mesa Intel(R) Xe Graphics (TGL GT2))", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(software_renderer(c.renderer), c.software) << c.renderer;
}

TEST(Compositing, ChoiceFromTheFacts) {
    struct Case {
        const char* what;
        GlFacts facts;
        Compositing expected;
    };
    const Case cases[] = {
        {"a GPU renderer", {"", false, true, "Mesa Intel(R) UHD Graphics 620"}, Compositing::Gpu},
        {"llvmpipe on a machine with a GPU node",
         {"", false, true, "llvmpipe (LLVM 15.0.6, 256 bits)"},
         Compositing::Software},
        {"no GPU device at all", {"", false, false, std::nullopt}, Compositing::Software},
        {"GL told to stay on the CPU", {"", true, true, "Mesa Intel(R) UHD Graphics 620"}, Compositing::Software},
        {"no context could be made", {"", false, true, std::nullopt}, Compositing::Software},
        {"forced GPU without a device", {"gpu", false, false, std::nullopt}, Compositing::Gpu},
        {"forced software with a GPU", {"software", false, true, "NVIDIA GeForce GTX 1060"}, Compositing::Software},
        {"an unknown forcing word is ignored", {"fast", false, true, "NVIDIA GeForce GTX 1060"}, Compositing::Gpu},
    };
    for (const auto& c : cases) EXPECT_EQ(choose_compositing(c.facts), c.expected) << c.what;
}

// On the test machines (no GPU device, Mesa's llvmpipe) the probe settles on software.
TEST(Compositing, ProbeOfThisMachineAgreesWithItsFacts) {
    GlFacts facts = compositing_os::cheap_facts();
    if (facts.gpu_device && facts.forced.empty() && !facts.software_requested)
        facts.renderer = compositing_os::gl_renderer();
    EXPECT_EQ(compositing(), choose_compositing(facts));
}

}  // namespace
}  // namespace venno
