// The GL facts on Linux: Mesa's own switches, the DRM render nodes (or the
// NVIDIA driver's device) a GPU context would use, and the renderer of a
// throwaway EGL context, made without any window.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "shell/compositing.h"

namespace venno::compositing_os {

namespace {

// An unset variable and an empty one both come back as "". The view points into the environment
// block, so it stays valid only while that variable is not changed.
std::string_view env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The error_code overloads keep a missing or unreadable device folder from throwing. exists then
// reports false, and the iterator starts at its end, so the loop runs zero times and the result is
// false. Any entry named like renderD128 counts as a device.
bool gpu_device_present() {
    std::error_code ec;
    if (std::filesystem::exists("/dev/nvidia0", ec)) return true;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
        if (entry.path().filename().string().starts_with("renderD")) return true;
    return false;
}

}  // namespace

// Reads only the environment and the device folders, with no GL. software_requested is set when
// LIBGL_ALWAYS_SOFTWARE holds anything but "", "0" or "false" (so "1" counts), or when
// GALLIUM_DRIVER names one of the two CPU drivers.
GlFacts cheap_facts() {
    GlFacts facts;
    facts.forced = env("VENNO_COMPOSITING");
    const std::string_view always_software = env("LIBGL_ALWAYS_SOFTWARE");
    const std::string_view gallium = env("GALLIUM_DRIVER");
    facts.software_requested = (!always_software.empty() && always_software != "0" && always_software != "false") ||
                               gallium == "llvmpipe" || gallium == "softpipe";
    facts.gpu_device = gpu_device_present();
    return facts;
}

std::optional<std::string> gl_renderer() {
    // Mesa's surfaceless platform renders on the same device the web process
    // would; elsewhere the default display.
    EGLDisplay display = EGL_NO_DISPLAY;
    // Client extensions are queried without a display, which gives null where they are
    // unsupported; the null check covers that case. The surfaceless display is used only when it
    // is listed and can be obtained.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (client != nullptr && std::strstr(client, "EGL_MESA_platform_surfaceless") != nullptr)
        display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    // When initialization fails, the function returns before the cleanup at the end, so there is
    // nothing to terminate.
    if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) return std::nullopt;

    std::optional<std::string> renderer;
    const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    // The context is made only for one ES2-capable config. A count of 0 means none matched, and
    // renderer stays empty.
    if (eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE &&
        eglChooseConfig(display, config_attributes, &config, 1, &count) == EGL_TRUE && count > 0) {
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
        if (context != EGL_NO_CONTEXT) {
            // The context is made current with no surface. If that fails, renderer stays empty,
            // but the context is still destroyed.
            if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE) {
                using GetString = const unsigned char* (*)(unsigned);
                constexpr unsigned kRenderer = 0x1F01;  // GL_RENDERER
                // glGetString is looked up through EGL rather than linked. Its string belongs to
                // the context, so it is copied into the std::string before the context is unbound.
                auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
                if (const unsigned char* name = get_string != nullptr ? get_string(kRenderer) : nullptr)
                    renderer = reinterpret_cast<const char*>(name);
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            eglDestroyContext(display, context);
        }
    }
    // These steps run whether or not a context was made, so every path past initialization
    // releases the thread's EGL state and the display.
    eglReleaseThread();
    eglTerminate(display);
    return renderer;
}

}  // namespace venno::compositing_os
