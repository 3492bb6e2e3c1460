#pragma once
// Whether the web view composites on the GPU or paints in software. Where GL
// is only emulated on the CPU (llvmpipe, softpipe and the like), compositing
// through it redraws the whole window for every changed frame and costs far
// more than painting the changed pixels directly.
#include <optional>
#include <string>
#include <string_view>

namespace venno {

enum class Compositing { Gpu, Software };

// What is known about GL on this machine.
struct GlFacts {
    std::string_view forced;              // VENNO_COMPOSITING: "gpu", "software" or empty
    bool software_requested = false;      // the GL library was told to rasterise on the CPU
    bool gpu_device = true;               // a GPU device node to render with exists
    std::optional<std::string> renderer;  // GL_RENDERER, when a context could be made
};

// The renderer string names a CPU rasteriser.
bool software_renderer(std::string_view renderer);

Compositing choose_compositing(const GlFacts& facts);

// Gathers the facts on a thread of its own (making a GL context can take a
// while); call early. Calling it again does nothing.
void start_compositing_probe();

// The choice, waiting for the probe if it is still running (starting it if
// nobody did).
Compositing compositing();

namespace compositing_os {
// The facts this system can tell without a GL context.
GlFacts cheap_facts();
// GL_RENDERER of a throwaway context; none when no context can be made.
std::optional<std::string> gl_renderer();
}  // namespace compositing_os

}  // namespace venno
