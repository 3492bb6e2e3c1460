// Forms as replies write them (at most 20 fields, each with its type, limits
// and first value), and the one chat message a filled form becomes.
import { asObject, asString } from "../lenientJson";

export interface FormField {
  key: string;
  label: string;
  type: string;
  options: { label: string; value: string }[];
  min: number;
  max: number;
  step: number;
  initial: string | boolean | number;
  placeholder: string;
  required: boolean;
}

export function readForm(value: unknown): { title: string; submit: string; fields: FormField[] } {
  const v = Array.isArray(value) ? { fields: value } : asObject(value);
  const raw = Array.isArray(v.fields) ? v.fields.slice(0, 20) : [];
  const fields = raw.map((f, k): FormField => {
    const o = asObject(f);
    const type = (asString(o.type) || "text").toLowerCase();
    const num = (x: unknown, d: number) => (typeof x === "number" && Number.isFinite(x) ? x : d);
    const slider = type === "slider" || type === "range";
    return {
      key: asString(o.name) || "f" + k,
      label: asString(o.label) || asString(o.name) || "f" + k,
      type,
      options: (Array.isArray(o.options) ? o.options : []).map((x) =>
        typeof x === "string"
          ? { label: x, value: x }
          : { label: asString(asObject(x).label), value: String(asObject(x).value ?? asObject(x).label ?? "") },
      ),
      min: num(o.min, 0),
      max: num(o.max, 100),
      step: num(o.step, 1),
      initial:
        o.default !== undefined
          ? (o.default as string | number | boolean)
          : type === "checkbox"
            ? false
            : slider
              ? num(o.min, 0)
              : "",
      placeholder: asString(o.placeholder),
      required: o.required === true,
    };
  });
  return { title: asString(v.title), submit: asString(v.submit) || "Enviar", fields };
}

/** The message of a filled form; a field the user left alone sends its starting value. */
export function formMessage(title: string, fields: FormField[], values: Record<string, unknown>): string {
  return [
    title || "Formulario",
    ...fields.map((f) => `- ${f.label}: ${String(values[f.key] ?? f.initial ?? "")}`),
  ].join("\n");
}
