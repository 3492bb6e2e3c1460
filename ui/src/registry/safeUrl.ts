// The one gate every address of a reply passes: only https is opened or
// loaded, and image data only when the caller asks for it.

const IMAGE_DATA = /^data:image\/(?:png|jpeg|jpg|gif|webp|svg\+xml);base64,[A-Za-z0-9+/=\s]*$/i;
const MAX_DATA_CHARS = 7_000_000;

export function safeUrl(text: string, allowImageData = false): string | null {
  const trimmed = text.trim();
  if (allowImageData && trimmed.length < MAX_DATA_CHARS && IMAGE_DATA.test(trimmed)) return trimmed;
  // Anything else must be an absolute https address; parsing also settles
  // case, blanks and control characters hidden inside the scheme.
  if (trimmed.length >= MAX_DATA_CHARS) return null;
  let parsed: URL;
  try {
    parsed = new URL(trimmed);
  } catch {
    return null;
  }
  return parsed.protocol === "https:" && parsed.hostname !== "" ? parsed.href : null;
}

/** The host of an accepted address, or "". */
export function urlHost(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return "";
  }
}
