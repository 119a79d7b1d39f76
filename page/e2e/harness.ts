// Shared set-up for the browser tests: the built dist/ served on loopback and Debian's
// Chromium driven by playwright-core (never a downloaded browser).
import { createServer, type Server } from "node:http";
import { mkdtempSync, readFileSync, rmSync, statSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";

export const DIST = process.env.TESSALY_DIST_DIR ?? resolve(__dirname, "../../dist");
// Screenshots land under the build tree when CTest runs us, else next to the page.
export const SHOTS = process.env.TESSALY_SHOTS_DIR ?? resolve(__dirname, "../test-results");

const TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
};

export async function serveDist(): Promise<{ url: string; close: () => Promise<void> }> {
  const server: Server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    let file = normalize(join(DIST, path));
    if (!file.startsWith(DIST)) file = join(DIST, "index.html");
    try {
      if (!statSync(file).isFile()) file = join(DIST, "index.html");
    } catch {
      file = join(DIST, "index.html");
    }
    res.setHeader("Content-Type", TYPES[extname(file)] ?? "application/octet-stream");
    res.end(readFileSync(file));
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const address = server.address();
  if (!address || typeof address === "string") throw new Error("no address");
  return {
    url: `http://127.0.0.1:${address.port}/`,
    close: () => new Promise<void>((ok) => server.close(() => ok())),
  };
}

export interface Session {
  browser: Browser;
  context: BrowserContext;
  page: Page;
  url: string;
  // Requests for anything off the loopback server (the web fonts), refused at once (or as
  // `remote` says) so that every run sees the same offline page, however the machine's
  // network behaves.
  blocked: string[];
  close(): Promise<void>;
}

// A script run in the page before any of its own: source text, or a function without
// arguments (Playwright sends its source).
export type InitScript = string | (() => void);

export interface SessionOptions {
  width?: number;
  height?: number;
  init?: InitScript | readonly InitScript[];
  webgl?: boolean;
  // What requests off the loopback server get instead of a refusal: "hold" keeps them open
  // forever (a network that takes the connection and never answers); `css` answers them with
  // that stylesheet.
  remote?: "hold" | { css: string };
}

// Playwright's own limits (30 s) suit an idle machine, and on a busy one they end work that is
// merely slow: starting Chromium, and, with WebGL, every wait that spans frames of the 3D guide
// drawn in software (some seconds each there). The e2e config's limits stay the outer bound.
const LAUNCH_MS = 120_000;
const SOFTWARE_FRAMES_MS = 60_000;

function chromiumArgs(webgl: boolean | undefined): string[] {
  const args = [
    "--no-sandbox",
    "--disable-background-networking",
    "--disable-component-update",
    "--no-first-run",
    "--disable-sync",
    "--disable-quic",
  ];
  if (webgl) args.push("--use-angle=swiftshader", "--enable-unsafe-swiftshader");
  else args.push("--disable-gpu");
  return args;
}

// One script of them all, as Playwright leaves the order of separate init scripts open.
function initSource(init: InitScript | readonly InitScript[]): string {
  const scripts: readonly InitScript[] = typeof init === "string" || typeof init === "function" ? [init] : init;
  return scripts.map((script) => (typeof script === "string" ? `${script};` : `(${script})();`)).join("\n");
}

async function preparePage(context: BrowserContext, options: SessionOptions, webgl: boolean | undefined) {
  if (webgl) context.setDefaultTimeout(SOFTWARE_FRAMES_MS);
  if (options.init !== undefined) await context.addInitScript(initSource(options.init));
  const blocked: string[] = [];
  await context.route(
    (url) => url.hostname !== "127.0.0.1",
    (route) => {
      blocked.push(route.request().url());
      const remote = options.remote;
      if (remote === "hold") return;
      if (remote) return route.fulfill({ contentType: "text/css", body: remote.css });
      return route.abort("internetdisconnected");
    },
  );
  const page = context.pages()[0] ?? (await context.newPage());
  return { page, blocked };
}

// One browser with one page at the given size. `init` runs in the page before any of the
// page's scripts, in order (the place to stub window.__TESSALY_SHELL__ or install the fake pad).
export async function openSession(options: SessionOptions = {}): Promise<Session> {
  const served = await serveDist();
  const profile = mkdtempSync(join(tmpdir(), "tessaly-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    timeout: LAUNCH_MS,
    args: chromiumArgs(options.webgl),
    viewport: { width: options.width ?? 1040, height: options.height ?? 820 },
  });
  const browser = context.browser() as Browser;
  const { page, blocked } = await preparePage(context, options, options.webgl);
  return {
    browser,
    context,
    page,
    url: served.url,
    blocked,
    async close() {
      await context.close();
      await served.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// One browser (with a throw-away profile) and one server for a whole file; each session is
// a fresh context of its own, with empty storage, which costs far less than a new browser.
export interface SharedBrowser {
  session(options?: Omit<SessionOptions, "webgl">): Promise<Session>;
  close(): Promise<void>;
}

export async function launchBrowser(options: { webgl?: boolean } = {}): Promise<SharedBrowser> {
  const served = await serveDist();
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    timeout: LAUNCH_MS,
    args: chromiumArgs(options.webgl),
  });
  return {
    async session(sessionOptions = {}) {
      const context = await browser.newContext({
        viewport: { width: sessionOptions.width ?? 1040, height: sessionOptions.height ?? 820 },
      });
      const { page, blocked } = await preparePage(context, sessionOptions, options.webgl);
      return { browser, context, page, url: served.url, blocked, close: () => context.close() };
    },
    async close() {
      await browser.close();
      await served.close();
    },
  };
}

export function shotPath(name: string): string {
  mkdirSync(SHOTS, { recursive: true });
  return join(SHOTS, name);
}
