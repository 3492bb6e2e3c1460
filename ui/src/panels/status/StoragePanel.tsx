// Drives and their free space, asked again every minute while open.
import { useState } from "react";
import { statusApi } from "../../ipc/status";
import type { DriveInfo } from "../../ipc/types";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import { formatBytes } from "../format";
import { useInterval } from "../hooks";
import type { PanelProps } from "../panel";
import "./status.css";

export function driveIcon(kind: DriveInfo["kind"]): string {
  if (kind === "removable") return "usb";
  if (kind === "network") return "network";
  return "hard-drive";
}

export function usedFraction(drive: DriveInfo): number {
  return drive.total > 0 ? (drive.total - drive.free) / drive.total : 0;
}

export function fillColour(fraction: number): string {
  if (fraction > 0.9) return "var(--bad)";
  if (fraction > 0.75) return "var(--warn)";
  return "var(--accent)";
}

function DriveCard({ drive }: { drive: DriveInfo }) {
  const removable = drive.kind === "removable";
  const used = drive.total - drive.free;
  const fraction = usedFraction(drive);
  return (
    <div className="card drive-card">
      <div className="status-row">
        <Icon name={driveIcon(drive.kind)} size={16} />
        <div className="status-name">
          <b>{drive.letter}</b> {drive.label || (removable ? "Extraíble" : "Disco local")}
          <span className="faint">
            {" · " + drive.filesystem}
            {removable ? " · extraíble" : ""}
          </span>
        </div>
        <span className="status-value">{Math.round(fraction * 100)}%</span>
      </div>
      <div className="bar">
        <div className="bar-fill" style={{ width: `${fraction * 100}%`, background: fillColour(fraction) }} />
      </div>
      <div className="tiny secondary">
        {formatBytes(drive.free)} libres de {formatBytes(drive.total)} · {formatBytes(used)} usados
      </div>
    </div>
  );
}

export default function StoragePanel({ onClose }: PanelProps) {
  const label = useLabels();
  const [drives, setDrives] = useState<DriveInfo[] | null>(null);
  useInterval(() => {
    statusApi.drives().then(setDrives, () => setDrives([]));
  }, 60_000);

  return (
    <PanelFrame title={label("storage")} icon="hard-drive" onClose={onClose}>
      {drives === null ? <div className="empty-note">Cargando…</div> : null}
      {drives !== null && drives.length === 0 ? <div className="empty-note">{label("empty")}</div> : null}
      {(drives ?? []).map((d) => (
        <DriveCard key={d.letter} drive={d} />
      ))}
    </PanelFrame>
  );
}
