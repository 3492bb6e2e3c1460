/** The secret store's name for a provider's key; none for "none" and "ollama". */
export function secretName(providerId: string): string | null {
  return providerId === "none" || providerId === "ollama" ? null : "ai." + providerId;
}
