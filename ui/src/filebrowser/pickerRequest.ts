// A picker asked for from outside a panel (the end-to-end tests open one over
// the shelf panel); the panel that shows it clears the request when done.
import { observable } from "../lib/observable";
import type { FileBrowserProps } from "./FileBrowser";

export type PickerRequest = Omit<FileBrowserProps, "onPick" | "onCancel"> & {
  onPick?(paths: string[]): void;
};

export const pickerRequest = observable<PickerRequest | null>(null);
