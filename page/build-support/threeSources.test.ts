// @vitest-environment node
import { readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { expect, test } from "vitest";
import { SHADER_LITERAL, tidyShader } from "./threeSources";

const require = createRequire(import.meta.url);
const sourcesDir = dirname(require.resolve("three/src/Three.js"));
// The published bundle's files, which write each shader text as one string literal.
const buildDir = dirname(require.resolve("three"));
const published = ["three.module.js", "three.core.js"]
  .map((name) => readFileSync(join(buildDir, name), "utf8"))
  .join("\n");

const shaderFiles = readdirSync(sourcesDir, { recursive: true, encoding: "utf8" })
  .filter((name) => name.endsWith(".glsl.js"))
  .map((name) => join(sourcesDir, name));

test("every shader text of the sources becomes, byte for byte, one the published bundle carries", () => {
  const texts = shaderFiles.flatMap((file) =>
    [...readFileSync(file, "utf8").matchAll(SHADER_LITERAL)].map((m) => ({ file, text: tidyShader(m[1]) })),
  );
  expect(texts.length).toBeGreaterThan(140);
  expect(texts.filter(({ text }) => !published.includes(JSON.stringify(text))).map(({ file }) => file)).toEqual([]);
});

test("the shader files hold their texts only as tagged literals, with no substitution", () => {
  for (const file of shaderFiles) {
    const code = readFileSync(file, "utf8");
    expect(code.match(SHADER_LITERAL)?.length ?? 0, file).toBe((code.match(/`/g) ?? []).length / 2);
    expect(code, file).not.toContain("${");
  }
});

test.each([
  ["comment line", "\na;\n\t// note\n\tb;\n", "a;\n\tb;"],
  ["block comment", "a( /* x,\n y */ );", "a( );"],
  ["blank lines", "a;\n\n\n\tb;", "a;\n\tb;"],
  ["carriage returns", "a;\r\n\r\nb;", "a;\nb;"],
])("tidyShader: %s", (_name, source, expected) => {
  expect(tidyShader(source)).toBe(expected);
});
