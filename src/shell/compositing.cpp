#include "shell/compositing.h"

#include <array>
#include <future>
#include <mutex>

#include "kernel/ascii.h"

namespace venno {

bool software_renderer(std::string_view renderer) {
    // Mesa's CPU rasterisers, the Vulkan one under Zink, and the WARP device
    // that WSL's D3D12 driver falls back to.
    constexpr std::array kSoftware{"llvmpipe", "softpipe",           "swrast", "software rasterizer",
                                   "lavapipe", "basic render driver"};
    const std::string lower = ascii_lower(renderer);
    for (std::string_view name : kSoftware)
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

Compositing choose_compositing(const GlFacts& facts) {
    if (facts.forced == "gpu") return Compositing::Gpu;
    if (facts.forced == "software") return Compositing::Software;
    if (facts.software_requested || !facts.gpu_device) return Compositing::Software;
    // A GPU device but no context: the web view could not composite on it either.
    if (!facts.renderer) return Compositing::Software;
    return software_renderer(*facts.renderer) ? Compositing::Software : Compositing::Gpu;
}

namespace {

std::once_flag g_started;
std::shared_future<Compositing> g_choice;

Compositing probe() {
    GlFacts facts = compositing_os::cheap_facts();
    // Only a GPU device makes a context worth its start-up cost; without one
    // the answer is known already.
    if (facts.forced.empty() && !facts.software_requested && facts.gpu_device)
        facts.renderer = compositing_os::gl_renderer();
    return choose_compositing(facts);
}

}  // namespace

void start_compositing_probe() {
    std::call_once(g_started, [] { g_choice = std::async(std::launch::async, probe).share(); });
}

Compositing compositing() {
    start_compositing_probe();
    return g_choice.get();
}

}  // namespace venno
