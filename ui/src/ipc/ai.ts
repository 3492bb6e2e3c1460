// The assistant: chat, translation, models, attachments and provider keys.
import { invoke } from "./host";
import type * as T from "./types";

export const aiApi = {
  attachmentPreview: (path: string) => invoke<T.AttachmentPreview>("ai_attachment_preview", { path }),
  chat: (request: T.ChatRequest) => invoke<T.ChatReply>("ai_chat", { request }),
  models: (provider: string, baseUrl?: string | null) => invoke<string[]>("ai_models", { provider, baseUrl }),
  probeModels: (provider: string, models: string[]) => invoke<T.ProbeResult[]>("ai_probe_models", { provider, models }),
  secretDelete: (name: string) => invoke<null>("secret_delete", { name }),
  secretHas: (name: string) => invoke<boolean>("secret_has", { name }),
  secretSet: (name: string, value: string) => invoke<null>("secret_set", { name, value }),
  translate: (request: T.TranslateRequest) => invoke<T.TranslateResult>("translate", { request }),
};
