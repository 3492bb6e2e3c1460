// memory_scan of a vault of 2,000 notes against GNU grep pulling the same
// notes' wiki links out (grep -rhoE '\[\[[^]]+\]\]'), both on a warm cache,
// measured in the same run. Prints the medians and the ratio (goal <= 1.2).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "measure.h"
#include "modules/memory/vault.h"

namespace {

namespace fs = std::filesystem;

// A note as the assistant writes them: front matter, a few paragraphs,
// links to other notes and tags.
std::string note_text(int i) {
    std::string text =
        "---\ntipo: recuerdo\ncreado: 2026-05-04 10:20\nfuente: Venno AI\n---\n# Nota " + std::to_string(i) + "\n\n";
    for (int p = 0; p < 6; ++p)
        text += "Un párrafo de la nota con algo de texto corriente sobre el proyecto, ideas y fechas. Ver [[Nota " +
                std::to_string((i * 7 + p) % 2000) + "]] y #tema" + std::to_string(p) + ".\n\n";
    text += "Relacionado: [[Memoria IA]] · [[Nota " + std::to_string((i + 1) % 2000) + "]]\n#memoria #proyecto\n";
    return text;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/venno-bench-vault.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path root = pattern;
    for (int f = 0; f < 20; ++f) {
        const fs::path folder = root / ("Carpeta " + std::to_string(f));
        fs::create_directories(folder);
        for (int n = 0; n < 100; ++n) {
            int i = f * 100 + n;
            std::ofstream(folder / ("Nota " + std::to_string(i) + ".md")) << note_text(i);
        }
    }
    const auto scan = [&] {
        auto notes = venno::memory_scan(root.string());
        if (!notes || notes->size() != 2000) std::exit(1);
        // The answer the command gives.
        if (venno::notes_json_text(*notes).empty()) std::exit(1);
    };
    const auto grep = [&] { bench::run({"grep", "-rhoE", "\\[\\[[^]]+\\]\\]", root.string()}); };
    // Once each first, so both read from a warm cache.
    scan();
    grep();
    bench::report("memory_scan, 2000 notes", bench::median_ms(15, scan), bench::median_ms(15, grep), 1.2);
    fs::remove_all(root);
    return 0;
}
