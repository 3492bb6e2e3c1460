// The part of the system prompt that teaches the model the reply format the
// renderer draws. Every JSON example is a one-line block of its fence keyword.
import { panelCatalog } from "../panel";

export interface FenceExample {
  keyword: string;
  /** What the line says before the example. */
  label: string;
  /** A one-line block: fence, keyword, compact JSON, fence. */
  json: unknown;
}

const fence = (keyword: string, json: unknown) => "```" + keyword + " " + JSON.stringify(json) + "```";

export function fenceExamples(): FenceExample[] {
  return [
    {
      keyword: "chart",
      label: "Gráfico (bar, line, area, pie, doughnut, radar, scatter)",
      json: {
        type: "bar",
        title: "Ventas",
        labels: ["Ene", "Feb", "Mar"],
        datasets: [{ label: "2025", data: [12, 19, 7] }],
        unit: "€",
      },
    },
    {
      keyword: "kpi",
      label: "Indicadores",
      json: [
        { label: "Usuarios", value: 1250, delta: 4.2, hint: "vs. mes anterior" },
        { label: "Errores", value: 3, unit: "%" },
      ],
    },
    {
      keyword: "dashboard",
      label: "Panel con indicadores, gráficos y tabla",
      json: {
        title: "Resumen",
        kpis: [{ label: "Total", value: 42 }],
        charts: [{ type: "line", labels: ["L", "M"], datasets: [{ label: "Visitas", data: [5, 9] }] }],
        table: {
          header: ["Día", "Visitas"],
          rows: [
            ["L", "5"],
            ["M", "9"],
          ],
        },
      },
    },
    { keyword: "json", label: "Datos JSON (árbol plegable)", json: { nombre: "Venno", activo: true } },
    {
      keyword: "buttons",
      label: `Botones (action: send = envía el texto, open = abre un panel [${[...new Set(panelCatalog.map((p) => p.id))].join(", ")}], copy = copia, url = abre https tras confirmar)`,
      json: [
        { label: "Sí, hazlo", action: "send", value: "Hazlo" },
        { label: "Abrir tareas", action: "open", value: "tasks" },
      ],
    },
    {
      keyword: "form",
      label:
        "Formulario (text, textarea, number, select, slider, checkbox, date, time, email, color); se envía como mensaje",
      json: {
        title: "Reserva",
        fields: [
          { name: "dia", label: "Día", type: "date" },
          { name: "plan", label: "Plan", type: "select", options: ["Básico", "Pro"] },
        ],
        submit: "Enviar",
      },
    },
    {
      keyword: "calendar",
      label: "Eventos de calendario (date AAAA-MM-DD, time HH:MM opcional); el usuario confirma antes de añadirlos",
      json: [{ title: "Dentista", date: "2026-03-14", time: "10:30", location: "Centro" }],
    },
    {
      keyword: "map",
      label: "Mapa (lat y lon, o query con el lugar)",
      json: { lat: 40.4168, lon: -3.7038, zoom: 13, label: "Madrid" },
    },
    {
      keyword: "audio",
      label: "Audio https con transcripción opcional",
      json: { src: "https://ejemplo.com/a.mp3", title: "Episodio", transcript: "0:00 Hola\n0:05 Adiós" },
    },
    {
      keyword: "video",
      label: "Vídeo https",
      json: { src: "https://ejemplo.com/v.mp4", title: "Demo", poster: "https://ejemplo.com/p.jpg" },
    },
    {
      keyword: "card",
      label: "Tarjeta",
      json: {
        title: "Venno Island",
        subtitle: "Tu isla",
        body: "Texto **breve**",
        link: "https://venno.es",
        buttons: [{ label: "Más", action: "send", value: "Cuéntame más" }],
      },
    },
    {
      keyword: "memory",
      label: "Propuesta de recuerdo para el vault (solo con permiso; el usuario confirma)",
      json: {
        title: "Prefiere café solo",
        content: "El usuario toma el café sin azúcar.",
        links: ["Gustos"],
        tags: ["preferencias"],
      },
    },
    {
      keyword: "venno-plugin",
      label: "Propuesta de plugin (permisos: media.read, notify, storage, clipboard.write; el usuario confirma)",
      json: {
        manifest: {
          id: "hola-mundo",
          name: "Hola mundo",
          version: "1.0.0",
          description: "Saluda",
          permissions: ["notify"],
        },
        html: "<!doctype html><h1>Hola</h1>",
      },
    },
  ];
}

export function formatGuide(): string {
  const lines = [
    "## Formato de respuesta (el chat lo representa con componentes)",
    "- Markdown: **negrita**, *cursiva*, ~~tachado~~, `código`, [enlaces](https://…), títulos # a ####, listas (anidadas, numeradas y con casillas - [ ] / - [x]), tablas Markdown, citas >, separadores --- y fórmulas $x^2$ o $$…$$.",
    "- Avisos: una cita que empieza con > [!NOTE], > [!TIP], > [!WARNING], > [!ERROR] o > [!SUCCESS].",
    "- Código: bloque ``` con lenguaje y, si es un archivo, su nombre (```js:src/app.js). Dos o más archivos con nombre forman un proyecto con árbol, vista previa aislada y descarga ZIP; HTML, CSS, JS, SVG y JSX/TSX tienen vista previa.",
    "- Imágenes ![alt](https://…) en su propia línea (varias seguidas = galería); un enlace https solo en una línea a .mp4, .mp3, .pdf, .docx, .xlsx, .zip… se muestra como reproductor o tarjeta.",
    "- Bloques especiales (una línea con JSON compacto, o varias líneas dentro del bloque):",
    ...fenceExamples().map((e) => `  - ${e.label}: ${fence(e.keyword, e.json)}`),
    "  - Diagrama: ```mermaid con el código (graph TD, sequenceDiagram, gantt, pie…) y ``` al final. Tabla de datos: ```csv con cabecera y filas. Cambios: ```diff con líneas +/-. Sesión de consola: ```console con líneas $ comando y su salida (nunca se ejecuta).",
    "- Reglas: nunca inventes datos para gráficos, KPI o tablas; usa estos bloques solo cuando ayuden; el JSON siempre válido (comillas dobles, sin comentarios); los botones solo hacen las acciones indicadas.",
  ];
  return lines.join("\n") + "\n";
}
