// The clipboard history.
import { invoke } from "./host";
import type * as T from "./types";

export const clipboardApi = {
  clear: (keepPinned: boolean) => invoke<null>("clipboard_clear", { keepPinned }),
  copy: (id: number) => invoke<null>("clipboard_copy", { id }),
  delete: (id: number) => invoke<null>("clipboard_delete", { id }),
  image: (id: number) => invoke<string>("clipboard_image", { id }),
  list: (query = "") => invoke<T.ClipItem[]>("clipboard_list", { query }),
  pin: (id: number, pinned: boolean) => invoke<null>("clipboard_pin", { id, pinned }),
  writeText: (text: string) => invoke<null>("clipboard_write_text", { text }),
};

export const clipboardEvents = {
  changed: "clipboard://changed",
} as const;
