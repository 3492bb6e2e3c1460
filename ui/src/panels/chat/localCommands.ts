// The two slash commands the panel carries out itself, without the provider.

export type LocalCommand = { kind: "remember"; title: string; content: string } | { kind: "task"; title: string };

const REMEMBER = /^\/recuerda\s+(\S[\s\S]*)$/i;
const TASK = /^\/tarea\s+(\S[\s\S]*)$/i;
/** Memory-note titles are cut to this many characters. */
export const MEMORY_TITLE_MAX = 60;

/** The command a (trimmed) message asks for, if any. */
export function localCommand(text: string): LocalCommand | null {
  const remember = REMEMBER.exec(text);
  if (remember) {
    const content = remember[1].trim();
    const title = [...content.split(/[.\n]/)[0].trim()].slice(0, MEMORY_TITLE_MAX).join("").trim();
    return { kind: "remember", title, content };
  }
  const task = TASK.exec(text);
  if (task) return { kind: "task", title: task[1].split("\n")[0].trim() };
  return null;
}

export const rememberedText = (id: string) => `✓ Lo recordaré. Guardado en **${id}** (panel **Memoria IA**).`;
export const taskCreatedText = (title: string) => `✓ Tarea creada: **${title}**`;
