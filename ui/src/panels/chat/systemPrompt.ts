// The system prompt of every request, built afresh: persona and date, the
// reply format, the product guide, the user's configuration and the memory.
import { aiProviders, type Settings } from "../../store";
import { formatGuide } from "./formatGuide";
import { productGuide } from "./productGuide";

export const CONFIG_HEADING = "## Configuración actual del usuario";

export function providerName(id: string): string {
  return aiProviders.find((p) => p.id === id)?.name ?? id;
}

const onOff = (on: boolean) => (on ? "activado" : "desactivado");
const yesNo = (on: boolean) => (on ? "sí" : "no");

export function configurationLines(s: Settings): string[] {
  const icons = s.hover.icons.filter((id) => !s.hover.hidden.includes(id));
  const model = s.ai.model ? `, modelo ${s.ai.model}` : "";
  const clipboard = !s.clipboard.enabled ? "desactivado" : s.clipboard.paused ? "en pausa" : "activo";
  const apps = s.overlay.apps.length ? ` (${s.overlay.apps.join(", ")})` : "";
  return [
    `- Tema: ${s.theme.id} · forma: ${s.shape} · animaciones: ${s.animations.level} · tamaño: ${s.size.preset} · posición: ${s.position.anchor} · idioma: ${s.language}`,
    `- Iconos del menú: ${icons.join(", ")}`,
    `- Venno AI: proveedor ${providerName(s.ai.provider)}${model} · avatar ${s.ai.avatar.style}`,
    `- Música: otros reproductores ${onOff(s.music.allowOtherPlayers)} · Portapapeles: ${clipboard}`,
    `- Superposición: ${s.overlay.mode}${apps} · ocultar en pantalla completa: ${yesNo(s.overlay.hideFullscreen)}`,
    `- Notificaciones: No molestar ${onOff(s.notifications.dnd)}, silencio ${s.notifications.quietFrom}-${s.notifications.quietTo}`,
    `- Clima: ${s.weather.city || "sin ciudad"} · Monitores: ${s.monitors.websites.length} webs, ${s.monitors.servers.length} servidores · Bajo consumo: ${yesNo(s.performance.lowPower)}`,
  ];
}

// The guides do not change while the page runs; the format guide reads the
// panel table, which is complete once this module loads.
let guides: { format: string; product: string } | null = null;

export function systemPrompt(s: Settings, memory: string, now = new Date()): string {
  guides ??= { format: formatGuide(), product: productGuide() };
  return (
    s.ai.persona +
    "\nFecha y hora local: " +
    now.toLocaleString("es-ES") +
    ". Respuestas claras: se muestran en un panel pequeño (ampliable). Usa el formato enriquecido descrito abajo " +
    "cuando aporte valor (código, tablas, gráficos, diagramas, botones...), nunca inventes datos.\n" +
    guides.format +
    " Si te preguntan por Venno Island, responde con la guía siguiente y la configuración actual, indicando dónde está cada cosa.\n" +
    guides.product +
    "\n" +
    CONFIG_HEADING +
    "\n" +
    configurationLines(s).join("\n") +
    memory
  );
}
