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

export function invoke<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  options?: unknown,
): Promise<T> {
  try {
    const bridge = window.__TESSALY_SHELL__;
    if (!bridge || typeof bridge.invoke !== "function") {
      return Promise.reject("Tessaly shell bridge is not available");
    }
    return Promise.resolve(bridge.invoke(command, args, options)) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}
