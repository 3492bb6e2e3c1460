// A form a reply asks the user to fill; its answers go back as one chat message.
import { useState } from "react";
import { InvalidBlock, Waiting } from "../InvalidBlock";
import { parseLenientJson } from "../lenientJson";
import type { BlockViewProps } from "../types";
import { formMessage, readForm } from "./formFields";

export function FormBlock({ block, actions }: BlockViewProps) {
  const parsed = parseLenientJson(block.content);
  const form = parsed.ok ? readForm(parsed.value) : null;
  // Only what the user changed: a form typed out is first drawn before its
  // fields can be read, so the starting values are looked up when needed.
  const [values, setValues] = useState<Record<string, unknown>>({});
  // "sending" while the chat holds the message for a pending request.
  const [sent, setSent] = useState<"no" | "sending" | "yes">("no");
  if (block.state === "loading") return <Waiting text="Preparando formulario…" />;
  if (!parsed.ok || !form)
    return <InvalidBlock what="el formulario" error={parsed.ok ? "" : parsed.error} raw={block.content} />;
  const set = (key: string, v: unknown) => setValues((s) => ({ ...s, [key]: v }));
  return (
    <form
      className="rich-card rich-card-body rich-form"
      onSubmit={(e) => {
        e.preventDefault();
        if (sent !== "no") return;
        setSent("sending");
        actions.send(formMessage(form.title, form.fields, values)).then(
          (ok) => setSent(ok ? "yes" : "no"),
          () => setSent("no"),
        );
      }}
    >
      {form.title && <div className="rich-card-title">{form.title}</div>}
      {form.fields.map((f) => {
        const value = values[f.key] ?? f.initial;
        const common = { required: f.required, disabled: sent !== "no", "aria-label": f.label };
        let input;
        if (f.type === "select") {
          input = (
            <select {...common} value={String(value)} onChange={(e) => set(f.key, e.currentTarget.value)}>
              <option value="" disabled>
                Elige…
              </option>
              {f.options.map((o, k) => (
                <option key={k} value={o.value}>
                  {o.label}
                </option>
              ))}
            </select>
          );
        } else if (f.type === "slider" || f.type === "range") {
          input = (
            <input
              {...common}
              type="range"
              min={f.min}
              max={f.max}
              step={f.step}
              value={Number(value)}
              onChange={(e) => set(f.key, Number(e.currentTarget.value))}
            />
          );
        } else if (f.type === "checkbox") {
          input = (
            <input
              {...common}
              type="checkbox"
              checked={Boolean(value)}
              onChange={(e) => set(f.key, e.currentTarget.checked)}
            />
          );
        } else if (f.type === "textarea") {
          input = (
            <textarea
              {...common}
              rows={3}
              placeholder={f.placeholder}
              value={String(value)}
              onChange={(e) => set(f.key, e.currentTarget.value)}
            />
          );
        } else {
          const type = ["number", "date", "time", "email", "color"].includes(f.type) ? f.type : "text";
          input = (
            <input
              {...common}
              type={type}
              placeholder={f.placeholder}
              value={String(value)}
              onChange={(e) => set(f.key, e.currentTarget.value)}
            />
          );
        }
        return (
          <label key={f.key} className="rich-field">
            <span>
              {f.label}
              {(f.type === "slider" || f.type === "range") && ` · ${value}`}
            </span>
            {input}
          </label>
        );
      })}
      <button type="submit" className="rich-btn primary" disabled={sent !== "no"}>
        {sent === "yes" ? "Enviado" : form.submit}
      </button>
      <div className="rich-note">Se enviará como mensaje al chat.</div>
    </form>
  );
}
