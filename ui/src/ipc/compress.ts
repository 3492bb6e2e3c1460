// Compressing media and packing files into a zip.
import { invoke } from "./host";
import type * as T from "./types";

export const compressApi = {
  cancel: () => invoke<null>("compress_cancel"),
  ffmpeg: () => invoke<boolean>("ffmpeg_available"),
  optimize: (request: T.OptimizeRequest) => invoke<T.CompressResult>("compress_media", { request }),
  zip: (paths: string[], level?: number) => invoke<T.CompressResult>("compress_zip", { paths, level }),
};

export const compressEvents = {
  progress: "compress://progress",
} as const;
