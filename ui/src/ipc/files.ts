// Files, folders and installed applications, and dragging files out.
import { invoke } from "./host";
import type * as T from "./types";

export const filesApi = {
  appIcon: (id: string) => invoke<string | null>("apps_icon", { id }),
  apps: (refresh = false) => invoke<T.AppEntry[]>("apps_list", { refresh }),
  dragOut: (paths: string[]) => invoke<null>("shelf_drag_out", { paths }),
  info: (paths: string[]) => invoke<T.FileEntry[]>("file_info", { paths }),
  launch: (id: string) => invoke<null>("apps_launch", { id }),
  list: (path: string) => invoke<T.FileEntry[]>("fs_list", { path }),
  open: (path: string) => invoke<null>("file_open", { path }),
  places: () => invoke<T.Place[]>("fs_places"),
  recycle: (path: string) => invoke<null>("file_recycle", { path }),
  reveal: (path: string) => invoke<null>("file_reveal", { path }),
  thumb: (path: string, size = 64) => invoke<string | null>("file_thumb", { path, size }),
};

export const filesEvents = {
  dragEnd: "shelf://drag-end",
} as const;
