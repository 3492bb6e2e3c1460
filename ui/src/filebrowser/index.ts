export { FileBrowser, type FileBrowserProps, LAST_FOLDER_KEY, MAX_ROWS } from "./FileBrowser";
export { crumbs, parentFolder, placeHolds } from "./browserPaths";
export { pickerRequest, type PickerRequest } from "./pickerRequest";
