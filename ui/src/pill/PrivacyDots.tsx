// Two small dots that say the camera or the microphone is in use.
import type { PrivacyState } from "../ipc";
import "./pill.css";

export function PrivacyDots({ privacy }: { privacy: PrivacyState | null | undefined }) {
  const cams = privacy?.cameraInUseBy ?? [];
  const mics = privacy?.micInUseBy ?? [];
  if (cams.length === 0 && mics.length === 0) return null;
  const tip = [cams.length ? "Cámara: " + cams.join(", ") : null, mics.length ? "Micrófono: " + mics.join(", ") : null]
    .filter(Boolean)
    .join("\n");
  return (
    <span className="privacy-dots" title={tip}>
      {cams.length ? <span className="privacy-dot camera" /> : null}
      {mics.length ? <span className="privacy-dot mic" /> : null}
    </span>
  );
}
