import { afterAll, beforeAll, expect, test } from "vitest";
import { openSession, shotPath, type Session } from "./harness";

let session: Session;
beforeAll(async () => {
  session = await openSession({
    init: () => {
      (window as unknown as { __TESSALY_SHELL__: unknown }).__TESSALY_SHELL__ = {
        invoke: () => Promise.resolve([]),
      };
    },
  });
});
afterAll(async () => session?.close());

test("the built page loads with its title and root", async () => {
  await session.page.goto(session.url);
  expect(await session.page.title()).toBe("Tessaly");
  await session.page.waitForSelector(".app-shell");
  await session.page.screenshot({ path: shotPath("smoke.png") });
});
