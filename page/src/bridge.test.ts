import { afterEach, describe, expect, test, vi } from "vitest";
import { invoke } from "./bridge";

afterEach(() => {
  delete window.__TESSALY_SHELL__;
});

describe("invoke", () => {
  test("hands command, argument object and options to the shell unchanged", async () => {
    const shell = vi.fn(() => Promise.resolve([{ serial: "X" }]));
    window.__TESSALY_SHELL__ = { invoke: shell };
    const options = { headers: {} };
    await expect(invoke("lookup_warranty", { serial: "S" }, options)).resolves.toEqual([
      { serial: "X" },
    ]);
    await invoke("scan_controllers");
    expect(shell.mock.calls).toEqual([
      ["lookup_warranty", { serial: "S" }, options],
      ["scan_controllers", {}, undefined],
    ]);
  });

  test("passes the native error text through as the rejection", async () => {
    window.__TESSALY_SHELL__ = { invoke: () => Promise.reject("Windows 未能返回 USB 设备信息") };
    await expect(invoke("scan_controllers")).rejects.toBe("Windows 未能返回 USB 设备信息");
  });

  test("rejects rather than throws when there is no bridge, or it throws", async () => {
    let pending: Promise<unknown> | undefined;
    expect(() => (pending = invoke("scan_controllers"))).not.toThrow();
    await expect(pending).rejects.toBeInstanceOf(TypeError);

    window.__TESSALY_SHELL__ = {
      invoke: () => {
        throw new Error("bridge broke");
      },
    };
    expect(() => (pending = invoke("scan_controllers"))).not.toThrow();
    await expect(pending).rejects.toThrow("bridge broke");
  });
});
