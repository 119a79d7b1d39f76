export const CLIENT_ID_KEY = "tessaly-client-id";

// This installation's identity toward the warranty service, made at the first lookup that
// needs it and kept for good. Storage or UUID failures are left to throw: the lookup that
// asked then ends in its error state with the web view's text.
export function getClientId(): string {
  const storage = window.localStorage;
  const stored = storage.getItem(CLIENT_ID_KEY);
  if (stored) return stored;
  const id = crypto.randomUUID();
  storage.setItem(CLIENT_ID_KEY, id);
  return id;
}
