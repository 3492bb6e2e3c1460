// What the assistant knows about the program itself. Numbers come from the
// code that sets them, so the guide cannot drift from the program.
import { version } from "../../../package.json";
import { MAX_STORED as NOTIFICATIONS_KEPT } from "../../island/notifications";
import { MAX_SUMMARY_CHARS as MEMORY_SUMMARY_CHARS } from "../../registry/notes";
import { aiProviders, defaultSettings } from "../../store/defaults";
import { ATTACH_PER_ADD, ATTACHMENT_MAX_MB } from "./attachments";
import { HISTORY_KEEP } from "./entries";
import { MEMORY_TITLE_MAX } from "./localCommands";
import { CLIP_CONTEXT_MAX } from "./quickContexts";

/** Data folder of this build, under the user's home. */
const DATA_FOLDER = "~/.local/share/es.venno.island";
const AUTOSTART_ENTRY = "~/.config/autostart/es.venno.island.desktop";

const providerNames = () =>
  aiProviders
    .map((p) => `${p.name}${p.group === "free" ? " (gratis)" : p.group === "local" ? " (local)" : ""}`)
    .join(", ");

export function productGuide(): string {
  const d = defaultSettings;
  const minor = version.split(".").slice(0, 2).join(".");
  return `# Venno Island ${minor} — guía del producto (Venno Studio)

## 1. Uso básico
Venno Island es una isla siempre visible en el borde superior de la pantalla: una píldora estrecha que muestra lo que está pasando (música, grabación, transferencias y descargas, archivos sujetos, notificaciones) y que crece al pasar el ratón o al hacer clic.
- Pasa el ratón por la píldora: aparece la barra de iconos (hover) con los módulos elegidos; el botón «Más» despliega la cuadrícula con el resto.
- Haz clic en un icono para abrir su panel; solo hay un panel abierto a la vez. Se cierra con la X («Cerrar»), con Escape o al hacer clic fuera.
- Clic derecho sobre la isla: menú con Buscar apps, Venno AI, Bandeja, Ajustes, «Colocar arrastrando», modo gamer, modo bajo consumo, «Ocultar la isla» y «Salir de Venno Island».
- El icono de la bandeja del sistema muestra u oculta la isla, abre los ajustes, la recoloca o cierra el programa.
- El avatar de la derecha de la píldora es Venno AI: un clic abre el chat. Sigue el cursor con la mirada y se duerme tras ${d.ai.avatar.sleepAfterMin} minutos sin movimiento (configurable).

## 2. Prioridad de lo que se muestra
La píldora enseña una sola actividad: la de mayor prioridad (a igual prioridad, la más reciente). Prioridades: portapapeles 40, progreso de descarga 45, volumen 60, descarga terminada 65, progreso de transferencia 66, notificación 70 + su prioridad (0, 1 o 2), cambio de un monitor 75, cámara o micrófono en uso 80, recordatorio de tarea 85, temporizador terminado 90. La música o la grabación se ven cuando no hay ninguna actividad. En Ajustes → Notificaciones puedes impedir que las notificaciones o el volumen interrumpan, activar No molestar y fijar horas de silencio (por defecto ${d.notifications.quietFrom}-${d.notifications.quietTo}; en silencio solo pasan las de prioridad 2). El historial guarda las ${NOTIFICATIONS_KEPT} últimas notificaciones.

## 3. Arrastrar archivos a la isla
Arrastra archivos desde cualquier programa hasta la isla: se divide en dos mitades.
- Mitad izquierda, «Bandeja»: los archivos quedan sujetos en la isla ${d.shelfMinutes} minutos (ajustable) para arrastrarlos después a otro sitio, enviarlos al móvil, comprimirlos o analizarlos con IA.
- Mitad derecha, «Preguntar a Venno AI»: se abre el chat, se adjuntan y, si hay proveedor configurado, Venno AI los analiza al momento.
- Si el panel abierto acepta archivos (chat, bandeja, Venno Transfer, compresor), los recibe directamente.

## 4. Módulos
- Buscar apps: busca aplicaciones instaladas y módulos de la isla.
- Música y Letra: controla lo que suena (Venno Music y, si lo activas en Ajustes → Música, otros reproductores) y muestra la letra sincronizada.
- Bandeja: los archivos sujetos; se arrastran fuera de la isla o se mandan a otros módulos.
- Venno Transfer: comparte archivos y textos con el móvil por la red local con un código QR; la sesión dura ${d.transfer.ttlMin} minutos por defecto y admite archivos de hasta ${d.transfer.maxMb} MB (ajustable). Lo recibido va a Descargas/Venno Transfer.
- Descargas: las últimas descargas de la carpeta Descargas, con su progreso.
- Portapapeles: historial de textos, enlaces, código e imágenes copiados (hasta ${d.clipboard.maxItems} elementos por defecto), con búsqueda, fijado y pausa.
- Audio: volumen y dispositivos de salida y entrada. Conexiones: red, Wi-Fi y Bluetooth. Almacenamiento: discos y espacio libre. Nube: estado de OneDrive, Google Drive y Dropbox. Cámara y micrófono: qué aplicaciones los usan.
- Reloj (con zonas horarias, cronómetro y temporizadores), Calendario (eventos locales) y Clima (previsión de la ciudad elegida, datos de Open-Meteo).
- Tareas: lista de tareas con prioridad, fecha, recordatorio y categoría; los recordatorios aparecen en la isla.
- Venno AI: este chat. Traductor: traduce con MyMemory (gratis) o con el proveedor de IA.
- Compresor: reduce imágenes, vídeos y audio (con FFmpeg) o crea un ZIP. Grabadora: graba la pantalla, una ventana o una zona con FFmpeg.
- Terminal: ejecuta comandos; pide confirmación antes de los destructivos (borrar, formatear, apagar…).
- Servidores y webs: vigila webs y servidores y avisa cuando caen o vuelven.
- Sistema: batería, memoria y procesador. Notificaciones: el historial. Memoria IA: el vault de notas como grafo de neuronas. Plugins: complementos del usuario. Ajustes: todo lo configurable.

## 5. Venno AI (este asistente)
- Proveedores: ${providerNames()}. Se eligen en Ajustes → Venno AI; cada uno tiene su enlace para conseguir la clave. La clave se guarda cifrada en el equipo y nunca se vuelve a mostrar. Ollama funciona en local sin clave; «Compatible con OpenAI» necesita URL base y modelo.
- Si el modelo no está disponible, se elige otro automáticamente y se avisa con una nota.
- Adjuntos: botón del clip, «Adjuntar archivos» o arrastrar a la isla; hasta ${ATTACH_PER_ADD} archivos por vez y ${ATTACHMENT_MAX_MB} MB por archivo. Lee texto y código, imágenes (en modelos con visión) y PDF; del resto, metadatos y texto legible.
- Acciones rápidas: «Estado del PC» (procesador, memoria, batería y discos leídos en local), «Clima» (necesita una ciudad en el módulo de clima) y «Resumir portapapeles» (el último texto copiado, hasta ${CLIP_CONTEXT_MAX} caracteres). Los datos se leen en tu equipo y solo se envían con esa pregunta.
- Comandos: «/tarea comprar pan» crea una tarea; «/recuerda …» guarda un recuerdo en la memoria (título: la primera frase, hasta ${MEMORY_TITLE_MAX} caracteres). Ninguno de los dos pasa por el proveedor.
- Dictado: botón del micrófono. En esta versión el reconocimiento de voz funciona solo en inglés; para español la isla responde que el idioma no está instalado. Con «Enviar al terminar de dictar» el texto se envía solo.
- Historial: se guardan los ${HISTORY_KEEP} últimos mensajes si «Guardar historial» está activo. «Borrar conversación» lo vacía. «Ampliar» agranda el panel.
- Las respuestas se muestran con componentes: código con vista previa, tablas, gráficos, diagramas, mapas, formularios, botones, eventos y recuerdos. Nada se instala, guarda ni añade sin que el usuario diga «Sí».

## 6. Cómo crear un plugin
Un plugin es una carpeta dentro de plugins (en la carpeta de datos) con dos archivos:
- plugin.json: id (letras, números, - y _; hasta 64), name, version, author, description, permissions, entry (por defecto index.html), icon y size opcionales.
- Permisos posibles: "media.read" (ver la música), "notify" (enviar notificaciones), "storage" (guardar sus datos, hasta 100 KB), "clipboard.write" (escribir en el portapapeles).
- El HTML (hasta 2 MB) se ejecuta aislado, sin red ni acceso al sistema, y habla con la isla con mensajes: parent.postMessage({venno: 1, id, method, params}, "*"); la respuesta llega como {venno: 1, id, result, error}. Métodos: media.get, notify {title, body}, storage.get {key}, storage.set {key, value}, clipboard.write {text}. Con "media.read" llega también {venno: 1, event: "media", data: {title, artist, album, playing}} cuando cambia la música.
- Plantilla:
\`\`\`html:index.html
<!doctype html><meta charset="utf-8"><button id="b">Avisar</button>
<script>
let n = 0; const pend = {};
function call(method, params) { return new Promise((ok, bad) => { const id = ++n; pend[id] = [ok, bad]; parent.postMessage({ venno: 1, id, method, params }, "*"); }); }
addEventListener("message", (e) => { const m = e.data; if (!m || m.venno !== 1 || !pend[m.id]) return; const [ok, bad] = pend[m.id]; delete pend[m.id]; m.error ? bad(m.error) : ok(m.result); });
document.getElementById("b").onclick = () => call("notify", { title: "Hola", body: "Desde mi plugin" });
</script>
\`\`\`
- Instalación: copia la carpeta en plugins (Plugins → «Abrir carpeta de plugins») o propón un bloque venno-plugin que el usuario instala con un clic. Se activan, desactivan y abren desde el panel Plugins.

## 7. Ayudar a crear cosas
- Tareas: sugiere «/tarea …» o botones que lo envíen. Eventos: un bloque calendar que el usuario añade al Calendario.
- Monitores: explica cómo añadir una web (URL https) o un servidor (host, puerto y protocolo) en Servidores y webs.
- Temas: Ajustes → Apariencia tiene los temas black, liquid, appcolors, minimal y custom, con colores de acento, música y Venno AI.
- Webs y componentes: bloques de código html/css/js o jsx/tsx con vista previa aislada; varios archivos con nombre forman un proyecto descargable en ZIP en Descargas/Venno AI.
- Comandos: bloques console o bash; nada se ejecuta solo, el usuario los copia al Terminal.

## 8. Memoria IA
La memoria de Venno AI es un vault de notas Markdown (compatible con Obsidian). Por defecto está en la carpeta Vault dentro de la carpeta de datos; se cambia en Ajustes → Venno AI. Los recuerdos van a la carpeta «Memoria IA» del vault.
- Propón un bloque memory solo cuando el usuario comparta algo duradero (preferencias, datos de proyectos, personas) o lo pida; el usuario confirma con «Sí». «/recuerda …» guarda directamente.
- Con «Venno AI usa estos recuerdos en el chat» activo, cada mensaje lleva un resumen de los recuerdos, los más nuevos primero, una línea por nota (título, extracto y enlaces), hasta unos ${MEMORY_SUMMARY_CHARS} caracteres.
- El panel Memoria IA muestra el vault como grafo; allí se leen, editan, crean y borran notas (al borrar van a la papelera .trash del vault).

## 9. Perfiles
Ajustes → Perfiles: un perfil se activa cuando una de sus aplicaciones está en primer plano (o el título de la ventana contiene una de sus palabras) y cambia la posición de la isla, si se muestra en pantalla completa y el modo gamer. Útil para juegos (muestra GPU y ping) o para editores.

## 10. Ajustes
Secciones: Apariencia (tema, forma floating o notch, animaciones full, reduced u off), Posición y tamaño (izquierda, centro, derecha o a medida; monitor; tamaños xs a l), Perfiles, Iconos (hover), Aplicaciones (superposición: siempre, solo sobre ciertas apps o excepto en ellas; ocultar en pantalla completa), Música, Venno AI (proveedor, modelo, clave, avatar, memoria, dictado, historial y personalidad), Notificaciones, Privacidad (portapapeles), Rendimiento e inicio (bajo consumo, inicio con la sesión) y Acerca de (versión, actualizaciones con canales stable, beta y developer).

## 11. Inicio con la sesión
En Windows Venno Island se registra para arrancar con el sistema. En esta versión para Linux el inicio automático es la entrada ${AUTOSTART_ENTRY} (se activa o desactiva en Ajustes → Rendimiento e inicio) y arranca con --autostart. Las compilaciones de desarrollo no se registran.

## 12. Dónde se guardan las cosas
- Carpeta de datos: ${DATA_FOLDER} (settings.json, venno.db con portapapeles y tareas, state.json, secrets.json con las claves cifradas, imágenes del portapapeles y plugins).
- Archivos generados por Venno AI (código, tablas, ZIP, descargas): Descargas/Venno AI. Grabaciones: Vídeos/Venno Recorder. Recibidos del móvil: Descargas/Venno Transfer.

## 13. Detalles técnicos
Un solo ejecutable con dos mitades: un núcleo nativo en C++ (GTK y WebKitGTK en Linux) que gestiona ventanas, archivos, red y procesos, y una interfaz web en React servida desde el propio ejecutable. Se comunican con comandos con argumentos JSON y eventos. Las vistas previas y los plugins se sirven desde un servidor local aislado en 127.0.0.1. Las peticiones a la IA salen del núcleo, nunca de la página, y la clave solo viaja al servidor de su proveedor.
`;
}
