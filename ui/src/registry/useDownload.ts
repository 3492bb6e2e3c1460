// A download into Downloads/"Venno AI" and the status line it leaves in its block.
import { useState } from "react";
import { errorText } from "../ipc";
import { fetchToDownloads } from "./actions";

export function useDownload(): [string, (url: string, name?: string) => void] {
  const [status, setStatus] = useState("");
  const download = (url: string, name?: string) => {
    setStatus("descargando…");
    fetchToDownloads(url, name).then(
      () => setStatus("descargado"),
      (e) => setStatus(errorText(e)),
    );
  };
  return [status, download];
}
