// three.js from its ES module sources rather than its prebuilt bundle. The bundle is one module,
// so every class in it whose prototype the file assigns at load (the animation tracks,
// interpolants and property bindings among them) stays in the page although nothing uses it;
// from the sources the page build keeps only the modules the page imports. Two steps of the
// library's own build are redone here, so that what runs is what the bundle would have run:
// the shader texts lose their comments and blank lines (byte for byte the bundle's texts, which
// a test checks), and the entry module keeps its load-time registration (`window.__THREE__`),
// which the package's side-effect list would otherwise let the bundler drop.
import type { Plugin } from "vite";

const SOURCES_ENTRY = "three/src/Three.js";
const SHADER_FILE = /\/node_modules\/three\/src\/.*\.glsl\.js$/;
const REGISTERING_ENTRY = /\/node_modules\/three\/src\/Three\.Core\.js$/;
// A shader text as the sources write it: a template literal tagged with a comment.
export const SHADER_LITERAL = /\/\* glsl \*\/`([^`]*)`/g;

// The shader text the library's bundle carries for a source text, by the bundle's own rules:
// trimmed, comments dropped with the blanks before them (a line comment with its line end),
// runs of line ends made one.
export function tidyShader(source: string): string {
  return source
    .trim()
    .replace(/\r/g, "")
    .replace(/[ \t]*\/\/.*\n/g, "")
    .replace(/[ \t]*\/\*[\s\S]*?\*\//g, "")
    .replace(/\n{2,}/g, "\n");
}

export function threeSources(): Plugin {
  return {
    name: "tessaly-three-sources",
    enforce: "pre",
    config: () => ({
      // Exactly "three": the add-ons import it too and so share the one copy.
      resolve: { alias: [{ find: /^three$/, replacement: SOURCES_ENTRY }] },
    }),
    transform(code, id) {
      if (REGISTERING_ENTRY.test(id)) return { code, map: null, moduleSideEffects: true };
      if (!SHADER_FILE.test(id)) return null;
      if (code.includes("${")) this.error(`shader text with a substitution in ${id}`);
      const tidied = code.replace(SHADER_LITERAL, (_literal, text: string) => JSON.stringify(tidyShader(text)));
      return { code: tidied, map: null };
    },
  };
}
