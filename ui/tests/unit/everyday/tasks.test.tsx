// The task panel against a fake task table, and the reminders that poll it.
import { act } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { button, click, flush, mountPanel, submit, type } from "./mount";
import { advance, useTestRoot } from "../../support/reactRoot";
import { loadInHost } from "../../support/page";
import type { Task } from "../../../src/ipc";
import { dueReminders } from "../../../src/panels/tasks/reminders";
import { fromLocalInput, toLocalInput } from "../../../src/panels/tasks/dates";

const page = useTestRoot({ freshPage: true });
beforeAll(() => import("../../../src/panels/tasks/TasksPanel"));

const HOUR = 3_600_000;
const NOW = new Date(2026, 11, 13, 12, 0).getTime();

function task(id: number, partial: Partial<Task> = {}): Task {
  return {
    id,
    title: `Tarea ${id}`,
    notes: "",
    category: "",
    priority: 1,
    due: null,
    remind: null,
    done: false,
    created: 0,
    ...partial,
  };
}

/** A task table the fake core answers from, as the core's commands do. */
function table(rows: Task[]) {
  let next = 100;
  return {
    rows,
    handlers: {
      tasks_list: () => rows.map((r) => ({ ...r })),
      tasks_save: (args: Record<string, unknown>) => {
        const t = args.task as Task;
        const title = t.title.trim();
        if (!title) throw "La tarea necesita un título";
        if (t.id < 1) {
          rows.push({ ...t, id: ++next, title });
          return next;
        }
        rows.splice(
          rows.findIndex((r) => r.id === t.id),
          1,
          { ...t, title },
        );
        return t.id;
      },
      tasks_delete: (args: Record<string, unknown>) => {
        rows.splice(
          rows.findIndex((r) => r.id === args.id),
          1,
        );
        return null;
      },
    },
  };
}

describe("due reminders", () => {
  it.each([
    ["set 5 h ago", task(1, { remind: NOW - 5 * HOUR }), true],
    ["due this very moment", task(1, { remind: NOW }), true],
    ["set 7 h ago", task(1, { remind: NOW - 7 * HOUR }), false],
    ["exactly 6 h old", task(1, { remind: NOW - 6 * HOUR }), false],
    ["still ahead", task(1, { remind: NOW + 60_000 }), false],
    ["on a done task", task(1, { remind: NOW - HOUR, done: true }), false],
    ["none", task(1, { remind: null }), false],
    ["zero", task(1, { remind: 0 }), false],
  ])("a reminder %s is due: %s", (_what, t, due) => {
    expect(dueReminders([t], NOW, new Set())).toEqual(due ? [t] : []);
  });

  it("skips the ids already announced", () => {
    const tasks = [task(1, { remind: NOW - HOUR }), task(2, { remind: NOW - HOUR })];
    expect(dueReminders(tasks, NOW, new Set([1])).map((t) => t.id)).toEqual([2]);
  });
});

async function startReminders(rows: Task[], fail?: string) {
  vi.setSystemTime(NOW);
  const db = table(rows);
  const { fake } = await loadInHost({ fail: fail ? { tasks_list: fail } : {} });
  Object.assign(fake.handlers, db.handlers);
  const { startTaskReminders } = await import("../../../src/panels/tasks/reminders");
  const { activityQueue } = await import("../../../src/island/activities");
  const { notificationStore } = await import("../../../src/island/notifications");
  const seen: string[] = [];
  activityQueue.subscribe(() => {
    const head = activityQueue.current();
    if (head && !seen.includes(head.id)) seen.push(head.id);
  });
  let stop = () => {};
  await act(async () => {
    stop = startTaskReminders();
  });
  await flush();
  return { fake, db, seen, notificationStore, activityQueue, stop };
}

describe("task reminders", () => {
  it("announces two reminders of one minute once each, and not again when one is changed", async () => {
    const rows = [
      task(7, { title: "Llamar", remind: NOW - 30_000 }),
      task(8, { title: "Pagar", remind: NOW - 40_000 }),
      task(9, { remind: NOW - 7 * HOUR }),
    ];
    const { fake, seen, notificationStore, stop } = await startReminders(rows);
    expect(fake.callsOf("tasks_list")).toHaveLength(1);
    expect(seen.sort()).toEqual(["task:7", "task:8"]);
    expect(
      notificationStore
        .list()
        .map((n) => [n.app, n.title, n.body, n.priority])
        .sort(),
    ).toEqual([
      ["Tareas", "Recordatorio", "Llamar", 2],
      ["Tareas", "Recordatorio", "Pagar", 2],
    ]);
    rows[0].remind = NOW + 60_000;
    await advance(59_999);
    expect(fake.callsOf("tasks_list")).toHaveLength(1);
    await advance(1);
    await advance(61_000);
    expect(fake.callsOf("tasks_list")).toHaveLength(3);
    expect(notificationStore.list()).toHaveLength(2);
    stop();
    await advance(300_000);
    expect(fake.callsOf("tasks_list")).toHaveLength(3);
  });

  it("pushes the reminder activity as the pill shows it", async () => {
    const { activityQueue, stop } = await startReminders([task(3, { title: "Regar", remind: NOW - HOUR })]);
    // The notification's own activity is below the reminder's.
    expect(activityQueue.current()).toMatchObject({
      id: "task:3",
      kind: "timer",
      priority: 85,
      ttl: 8000,
      data: { title: "Recordatorio", body: "Regar" },
    });
    stop();
  });

  it("does not announce again when the poller starts anew in the same page", async () => {
    const { notificationStore, stop } = await startReminders([task(3, { remind: NOW - HOUR })]);
    stop();
    const { startTaskReminders } = await import("../../../src/panels/tasks/reminders");
    let again = () => {};
    await act(async () => {
      again = startTaskReminders();
    });
    await flush();
    expect(notificationStore.list()).toHaveLength(1);
    again();
  });

  it("does nothing when the list cannot be read, and tries again a minute later", async () => {
    const { fake, seen, notificationStore, stop } = await startReminders(
      [task(3, { remind: NOW - HOUR })],
      "Base de datos no inicializada",
    );
    expect(seen).toEqual([]);
    expect(notificationStore.list()).toEqual([]);
    delete fake.fail.tasks_list;
    await advance(60_000);
    expect(seen).toEqual(["task:3"]);
    stop();
  });
});

describe("task dates", () => {
  it("shows stored times as local date-and-time fields and reads them back", () => {
    const at = new Date(2026, 6, 4, 9, 5, 42).getTime();
    expect(toLocalInput(at)).toBe("2026-07-04T09:05");
    expect(fromLocalInput("2026-07-04T09:05")).toBe(new Date(2026, 6, 4, 9, 5).getTime());
    expect(toLocalInput(null)).toBe("");
    expect(fromLocalInput("")).toBeNull();
  });
});

async function mountTasks(rows: Task[], fail: Record<string, string> = {}) {
  vi.setSystemTime(NOW);
  const db = table(rows);
  const opened = await mountPanel(
    page.root(),
    () => import("../../../src/panels/tasks/TasksPanel"),
    { fail },
    db.handlers,
  );
  return { ...opened, db };
}

const titles = () => [...page.container().querySelectorAll(".task-title")].map((t) => t.textContent);
const quickField = () =>
  page.container().querySelector("input[placeholder='Nueva tarea… (Enter)']") as HTMLInputElement;

describe("tasks panel", () => {
  it("counts the open tasks in its title and searches title, category and notes ignoring case", async () => {
    const rows = [
      task(1, { title: "Comprar pan" }),
      task(2, { title: "Informe", category: "Trabajo" }),
      task(3, { title: "Gimnasio", notes: "llevar TOALLA" }),
      task(4, { done: true, title: "Hecha", category: "Trabajo" }),
      task(5, { done: true }),
    ];
    await mountTasks(rows);
    const c = page.container();
    expect(c.querySelector(".panel-title")?.textContent).toBe("Tareas · 3 pendientes");
    expect(titles()).toEqual(["Comprar pan", "Informe", "Gimnasio"]);
    await type(c.querySelector("input[placeholder='Buscar']"), "trabajo");
    expect(titles()).toEqual(["Informe"]);
    await click(button(c, "Completadas"));
    expect(titles()).toEqual(["Hecha"]);
    await type(c.querySelector("input[placeholder='Buscar']"), "toalla");
    expect(c.textContent).toContain("Nada completado aún");
    await click(button(c, "Pendientes"));
    expect(titles()).toEqual(["Gimnasio"]);
  });

  it("quick-adds the text as typed, never blanks, and ticking moves a task to 'Completadas'", async () => {
    const { fake, db } = await mountTasks([]);
    const c = page.container();
    expect(c.textContent).toContain("¡Todo hecho!");
    await type(quickField(), "   ");
    await submit(c.querySelector("form.task-quick"));
    expect(fake.callsOf("tasks_save")).toHaveLength(0);
    await type(quickField(), "  Comprar pan  ");
    await submit(c.querySelector("form.task-quick"));
    expect(fake.callsOf("tasks_save")[0].args).toEqual({
      task: {
        id: 0,
        title: "  Comprar pan  ",
        notes: "",
        category: "",
        priority: 1,
        due: null,
        remind: null,
        done: false,
        created: 0,
      },
    });
    expect(quickField().value).toBe("");
    expect(titles()).toEqual(["Comprar pan"]);
    await click(button(c, "Completar"));
    expect(db.rows[0].done).toBe(true);
    expect(titles()).toEqual([]);
    expect(c.querySelector(".panel-title")?.textContent).toBe("Tareas · 0 pendientes");
    await click(button(c, "Completadas"));
    expect(titles()).toEqual(["Comprar pan"]);
  });

  it("gives a refused quick-add its text back, unless something new was typed", async () => {
    const { fake } = await mountTasks([], { tasks_save: "Base de datos bloqueada" });
    const c = page.container();
    await type(quickField(), "Llamar a Ana");
    await submit(c.querySelector("form.task-quick"));
    expect(quickField().value).toBe("Llamar a Ana");
    expect(c.querySelector(".task-error")?.textContent).toBe("Base de datos bloqueada");

    // Typing goes on while the core answers: the new text stays.
    let answer!: (v: unknown) => void;
    fake.handlers.tasks_save = () => new Promise((_ok, bad) => (answer = bad));
    delete fake.fail.tasks_save;
    await type(quickField(), "Primera");
    await submit(c.querySelector("form.task-quick"));
    expect(quickField().value).toBe("");
    await type(quickField(), "Segunda");
    await act(async () => answer("Base de datos bloqueada"));
    await flush();
    expect(quickField().value).toBe("Segunda");
  });

  it("keeps the editor and its edits when the save fails, and returns to the list once it works", async () => {
    const { fake, db } = await mountTasks([task(1, { title: "Original", remind: NOW + HOUR })]);
    const c = page.container();
    await click(c.querySelector(".task-row"));
    expect(c.querySelector(".panel-title")?.textContent).toBe("Editar tarea");
    expect((c.querySelector("input[aria-label='Recordatorio']") as HTMLInputElement).value).toBe("2026-12-13T13:00");
    await type(c.querySelector("input[aria-label='Título']"), "   ");
    await type(c.querySelector("textarea"), "con notas");
    await type(c.querySelector("input[aria-label='Recordatorio']"), "");
    await type(c.querySelector("input[aria-label='Fecha límite']"), "2026-12-24T20:30");
    await click(button(c, "Guardar"));
    expect(c.querySelector(".panel-title")?.textContent).toBe("Editar tarea");
    expect(c.querySelector(".task-error")?.textContent).toBe("La tarea necesita un título");
    expect((c.querySelector("textarea") as HTMLTextAreaElement).value).toBe("con notas");
    expect(db.rows[0].title).toBe("Original");

    await type(c.querySelector("input[aria-label='Título']"), "Cambiada");
    await click(button(c, "Guardar"));
    expect(c.querySelector(".panel-title")?.textContent).toBe("Tareas · 1 pendientes");
    expect(db.rows[0]).toMatchObject({
      title: "Cambiada",
      notes: "con notas",
      remind: null,
      due: new Date(2026, 11, 24, 20, 30).getTime(),
    });
    expect(fake.callsOf("tasks_save")).toHaveLength(2);
  });

  it("deletes from a row at once and from the editor, back to the list", async () => {
    const { db } = await mountTasks([task(1), task(2)]);
    const c = page.container();
    await click(c.querySelector(".task-row button[aria-label='Eliminar']"));
    expect(titles()).toEqual(["Tarea 2"]);
    await click(c.querySelector(".task-row"));
    await click(button(c, "Eliminar"));
    expect(db.rows).toEqual([]);
    expect(c.textContent).toContain("¡Todo hecho!");
  });

  it("shows the core's text when the list cannot be read", async () => {
    await mountTasks([task(1)], { tasks_list: "Base de datos no inicializada" });
    expect(page.container().querySelector(".task-error")?.textContent).toBe("Base de datos no inicializada");
  });
});
