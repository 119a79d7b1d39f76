// The page's only way to the native side: the shell's script bridge, injected before any
// page script runs.
export interface ShellBridge {
  invoke(command: string, args: Record<string, unknown>, options?: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __TESSALY_SHELL__?: ShellBridge;
  }
}

// Async as a whole, so that a page opened outside the shell (no bridge object) gets a
// rejected promise with the engine's own type error instead of an exception at the call.
// The native error text is passed through untouched: callers show it as it stands.
export async function invoke<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  options?: unknown,
): Promise<T> {
  const bridge = window.__TESSALY_SHELL__ as ShellBridge;
  return (await bridge.invoke(command, args, options)) as T;
}

// The text of a rejection: native errors are strings already; anything else (a type error,
// a storage or clipboard exception) is shown in the engine's own wording.
export function errorText(error: unknown): string {
  return String(error);
}
