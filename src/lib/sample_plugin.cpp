/*
 * Holds the bundled example plugin, a manifest and a page, and write_sample_plugin lays both out
 * in plugins_dir/hello-venno. The page's call() gives each request a rising id, parks its promise
 * in pending and posts it to the parent; the message listener settles the matching promise by id
 * and treats "media" events as track updates. On load it fetches the current track, then reads the
 * stored count, adds one and stores it back, so the count shown rises by one per opening.
 */
#include "lib/sample_plugin.h"

namespace venno {

// Written whole when the plugin folder is missing; the page speaks the
// front end's plugin bridge (postMessage with venno = 1, id, method, params).
std::string_view sample_plugin_manifest() {
    // The manifest's id matches the folder name and its entry matches the index.html written
    // beside it.
    return R"JSON({
  "id": "hello-venno",
  "name": "Hola Venno",
  "version": "1.0.0",
  "author": "Venno Studio",
  "description": "Plugin de ejemplo: muestra la canción actual y envía una notificación.",
  "permissions": ["media.read", "notify", "storage"],
  "entry": "index.html",
  "size": [420, 260]
}
)JSON";
}

std::string_view sample_plugin_page() {
    // Messages without venno === 1 are ignored, and replies whose id is no longer pending are
    // dropped. A failed notify is swallowed by the empty catch.
    return R"HTML(<!doctype html>
<html lang="es">
<head>
<meta charset="utf-8">
<style>
html,body{margin:0;background:transparent;color:#f2f2f7;font:13px "Segoe UI",sans-serif}
body{padding:14px}
h1{font-size:15px;margin:0 0 8px}
.card{background:rgba(255,255,255,.08);border-radius:10px;padding:10px 12px;margin-bottom:8px}
.label{opacity:.6;font-size:11px}
button{background:#f2f2f7;color:#111;border:0;border-radius:999px;padding:7px 12px;font:inherit}
</style>
</head>
<body>
<h1>👋 Hola desde un plugin</h1>
<div class="card"><div class="label">Sonando ahora</div><div id="track">—</div></div>
<div class="card"><div class="label">Veces abierto</div><div id="count">0</div></div>
<button id="notify">Enviar notificación</button>
<script>
const $ = (id) => document.getElementById(id);
const pending = new Map();
let next = 1;
function call(method, params) {
  const id = next++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    parent.postMessage({ venno: 1, id, method, params }, "*");
  });
}
function showTrack(t) {
  $("track").textContent = t && t.title ? t.title + " — " + (t.artist || "") : "Nada sonando";
}
addEventListener("message", ({ data: m }) => {
  if (!m || m.venno !== 1) return;
  if (m.event === "media") return showTrack(m.data);
  const p = pending.get(m.id);
  if (!p) return;
  pending.delete(m.id);
  m.error ? p.reject(m.error) : p.resolve(m.result);
});
call("media.get", {}).then(showTrack);
call("storage.get", { key: "count" }).then((v) => {
  const n = (Number(v) || 0) + 1;
  $("count").textContent = String(n);
  return call("storage.set", { key: "count", value: n });
});
$("notify").onclick = () =>
  call("notify", { title: "Hola Venno", body: "Notificación enviada por un plugin" }).catch(() => {});
</script>
</body>
</html>
)HTML";
}

}  // namespace venno

#include <system_error>

#include "kernel/files.h"

namespace venno {

Result<void> write_sample_file(const std::filesystem::path& path, std::string_view bytes) {
    return write_file_atomic(path, bytes);
}

// symlink_status does not follow links, so even a dangling link at the folder path counts as
// present, and the call succeeds without writing.
Result<void> write_sample_plugin(const std::filesystem::path& plugins_dir) {
    const auto folder = plugins_dir / "hello-venno";
    std::error_code ec;
    // Anything at that path, even an emptied folder, is the user's: leave it.
    if (std::filesystem::symlink_status(folder, ec).type() != std::filesystem::file_type::not_found)
        return {};
    // A creation failure returns its message; nothing is written then.
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(ec.message());
    // The manifest is written first; if it fails, the page is not attempted, and the folder stays
    // with only what was written.
    VENNO_TRY(write_sample_file(folder / "plugin.json", sample_plugin_manifest()));
    VENNO_TRY(write_sample_file(folder / "index.html", sample_plugin_page()));
    return {};
}

}  // namespace venno
