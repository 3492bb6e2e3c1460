// A stand-in for the music player "Venno Music", installed under that name
// for the tests: it writes player.json, plays a tone through PulseAudio
// (silence after SIGUSR1, the tone again after SIGUSR2) until SIGTERM, and
// run with --cmd=WORD appends WORD to $VENNO_STANDIN_LOG and exits.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t silent = 0;
volatile std::sig_atomic_t stop = 0;

void write_player_file() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config == nullptr) return;
    auto dir = std::filesystem::path(config) / "Venno Music";
    std::filesystem::create_directories(dir);
    const char* title = std::getenv("VENNO_STANDIN_TITLE");
    std::ofstream(dir / "player.json.tmp")
        << R"({"queue":{"songs":[{"title":")" << (title ? title : "Canción de prueba")
        << R"(","artists":[{"name":"Prueba"}],"album":{"name":"Álbum"},"duration":180}],"index":0},"time":1.5})";
    std::filesystem::rename(dir / "player.json.tmp", dir / "player.json");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]).starts_with("--cmd=")) {
        if (const char* log = std::getenv("VENNO_STANDIN_LOG"))
            std::ofstream(log, std::ios::app) << (argv[1] + 6) << "\n";
        return 0;
    }
    std::signal(SIGUSR1, [](int) { silent = 1; });
    std::signal(SIGUSR2, [](int) { silent = 0; });
    std::signal(SIGTERM, [](int) { stop = 1; });
    write_player_file();

    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 44100, 1};
    int error = 0;
    pa_simple* out =
        pa_simple_new(nullptr, "Venno Music", PA_STREAM_PLAYBACK, nullptr, "tone", &spec, nullptr, nullptr, &error);
    if (out == nullptr) {
        std::fprintf(stderr, "standin: %s\n", pa_strerror(error));
        return 1;
    }
    std::vector<float> chunk(4410);  // 100 ms
    double phase = 0;
    while (!stop) {
        for (auto& s : chunk) {
            s = silent ? 0.0f : static_cast<float>(0.3 * std::sin(phase));
            phase += 2 * M_PI * 440.0 / 44100.0;
        }
        if (pa_simple_write(out, chunk.data(), chunk.size() * sizeof(float), &error) < 0) break;
    }
    pa_simple_free(out);
    return 0;
}
