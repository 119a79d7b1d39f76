import { beforeEach, expect, test } from "vitest";
import { CLIENT_ID_KEY, getClientId } from "./clientId";

beforeEach(() => localStorage.clear());

test("creates a version-4 UUID once and then returns the stored one", () => {
  const id = getClientId();
  expect(id).toHaveLength(36);
  expect(id[14]).toBe("4");
  expect(localStorage.getItem(CLIENT_ID_KEY)).toBe(id);
  expect(getClientId()).toBe(id);
});

test("a cleared storage gets a new id; an empty stored value counts as none", () => {
  const first = getClientId();
  localStorage.clear();
  const second = getClientId();
  expect(second).not.toBe(first);
  localStorage.setItem(CLIENT_ID_KEY, "");
  expect(getClientId()).toHaveLength(36);
});
