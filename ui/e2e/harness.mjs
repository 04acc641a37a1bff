// Browser tests of the built page in Debian's Chromium, with a test bridge whose invoke runs the
// real backend (build/morvane call) in a temporary home: only the window is replaced.
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
export const projectRoot = resolve(here, "../..");
export const morvane = join(projectRoot, "build/morvane");
export const artifacts = join(projectRoot, "test-artifacts");
const dist = join(projectRoot, "ui/dist");

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".ico": "image/x-icon" };

export function startPageServer() {
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://x").pathname;
    const file = join(dist, path === "/" ? "index.html" : path);
    if (!file.startsWith(dist) || !existsSync(file)) return response.writeHead(404).end();
    response.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" }).end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done({ server, url: `http://127.0.0.1:${server.address().port}/` })));
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
}

// A home folder of its own for one test, with the XDG folders inside it.
export function makeHome() {
  const root = mkdtempSync(join(tmpdir(), "morvane-e2e-"));
  const home = join(root, "home");
  const config = join(home, ".config");
  mkdirSync(join(config, "com.morvane.desktop"), { recursive: true });
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: config, XDG_DATA_HOME: join(home, ".local/share") };
  for (const name of Object.keys(env)) if (name.startsWith("KESTO_")) delete env[name];
  // The apps' own variables that move their files.
  for (const name of ["CODEX_HOME", "COPILOT_HOME", "CLINE_MCP_SETTINGS_PATH"]) delete env[name];
  return {
    root,
    home,
    config,
    env,
    dataDir: join(config, "com.morvane.desktop"),
    write(path, text) {
      const full = path.startsWith("/") ? path : join(home, path);
      mkdirSync(dirname(full), { recursive: true });
      writeFileSync(full, typeof text === "string" ? text : JSON.stringify(text, null, 2));
      return full;
    },
    read(path) {
      return readFileSync(path.startsWith("/") ? path : join(home, path), "utf8");
    },
    json(path) {
      return JSON.parse(this.read(path));
    },
    grant(...keys) {
      this.write(join(this.dataDir, "settings.json"), { access: Object.fromEntries(keys.map((key) => [key, true])) });
    },
    remove() {
      rmSync(root, { recursive: true, force: true });
    },
  };
}

// Runs one command as the window would, through the real executable. The command line's folder
// picker reads its answer from standard input: folder is that answer (none: cancelled).
export function callBackend(home, name, args, folder = null) {
  return new Promise((done) => {
    const child = spawn(morvane, ["call", name, JSON.stringify(args ?? {})], { env: home.env });
    let out = "";
    let err = "";
    child.stdout.on("data", (chunk) => (out += chunk));
    child.stderr.on("data", (chunk) => (err += chunk));
    child.on("close", (code) => done(code === 0 ? { ok: true, value: JSON.parse(out) } : { ok: false, message: err.trim() }));
    // Most commands never read their input and may end before it is written.
    child.stdin.on("error", () => undefined);
    child.stdin.end(folder === null ? undefined : folder + "\n");
  });
}

// Opens the page with the test bridge in a fresh context; the clipboard holds what the test sets.
export async function openApp(browser, pageUrl, home, { colorScheme = "light", clipboard = null, bridge = true } = {}) {
  const context = await browser.newContext({ viewport: { width: 1040, height: 700 }, colorScheme });
  const page = await context.newPage();
  const calls = [];
  const state = { clipboard, folder: null, held: new Map() };
  if (bridge) {
    await page.exposeFunction("__morvaneCall", async (name, argsJson) => {
      const args = JSON.parse(argsJson);
      const call = { name, args };
      calls.push(call);
      await state.held.get(name)?.promise;
      const answer = state.answers?.(name, args) ?? (await callBackend(home, name, args, state.folder));
      call.answeredAt = performance.now();
      return answer;
    });
    await page.exposeFunction("__morvaneClipboard", async () => state.clipboard);
    await page.addInitScript(() => {
      window.morvane = Object.freeze({
        invoke: (name, args) =>
          window.__morvaneCall(name, JSON.stringify(args ?? {})).then((answer) => {
            if (!answer.ok) throw answer.message;
            return answer.value;
          }),
        readClipboardText: () => window.__morvaneClipboard(),
      });
    });
  }
  await page.goto(pageUrl);
  return {
    page,
    calls,
    setClipboard(text) {
      state.clipboard = text;
    },
    // Answers of the test's own for some commands from now on ({ok, value} or undefined to ask
    // the backend): a server's answers the backend would never hand on, to try the page with.
    answerWith(answers) {
      state.answers = answers;
    },
    // What the folder picker answers from now on (null: the user cancels).
    setPickedFolder(folder) {
      state.folder = folder;
    },
    // Holds every call of the command until the returned release() is called, so that a test
    // can act while the command is in flight. Test-only: the real bridge never waits.
    hold(name) {
      let release;
      const promise = new Promise((done) => (release = done));
      state.held.set(name, { promise });
      return () => {
        state.held.delete(name);
        release();
      };
    },
    async close() {
      await context.close();
    },
  };
}

export async function screenshot(page, name) {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: join(artifacts, name + ".png") });
}

// Waits until no switch is busy: a switch shows its new state at once, and the change behind it
// is written when it is usable again.
export async function settled(page) {
  await page.waitForFunction(() => document.querySelector('[role="switch"][aria-disabled="true"]') === null);
}

// Makes the page believe the window gained focus again.
export async function refocus(page) {
  await page.evaluate(() => window.dispatchEvent(new Event("focus")));
}

// Starts the page server and the browser for a test file, and gives it withApp(setup, run, options):
// a fresh home prepared by setup, the page opened on it, run, then everything removed.
export function useBrowser(before, after) {
  let browser;
  let pages;
  before(async () => {
    pages = await startPageServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    pages?.server.close();
  });
  return async function withApp(setup, run, options = {}) {
    const home = makeHome();
    setup(home);
    const app = await openApp(browser, pages.url, home, options);
    try {
      await run(app, home);
    } finally {
      await app.close();
      home.remove();
    }
  };
}

// The sign-in server of the backend tests: a remote MCP server with its own authorization server,
// which writes the path of each request it gets to `record` when given.
export async function startSignInServer(record) {
  const child = spawn(process.execPath, [join(projectRoot, "tests/servers/sign_in_server.js"), "plain", ...(record ? [record] : [])], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const port = await new Promise((resolve, reject) => {
    child.stdout.once("data", (data) => resolve(Number(String(data).trim().split("\n")[0])));
    child.once("exit", () => reject(new Error("the sign-in server stopped")));
  });
  return { url: `http://127.0.0.1:${port}/mcp`, stop: () => child.kill() };
}

export async function startNodeServer(script, args) {
  const child = spawn(process.execPath, [join(projectRoot, "tests/servers", script), ...args], { stdio: ["ignore", "pipe", "inherit"] });
  const port = await new Promise((resolve, reject) => {
    child.stdout.once("data", (data) => resolve(Number(String(data).trim().split("\n")[0])));
    child.once("exit", () => reject(new Error(`${script} stopped`)));
  });
  return { port, stop: () => child.kill() };
}

// The MCP Registry of the backend tests, with a small MCP server on 127.0.0.1 behind its remote
// "io.github.acme/live"; the home's commands are pointed at it.
export async function startRegistry(home) {
  const live = await startNodeServer("fake_http_server.js", [join(home.root, "live-requests.txt")]);
  const registry = await startNodeServer("registry_server.js", [`http://127.0.0.1:${live.port}/json`]);
  const url = `http://127.0.0.1:${registry.port}`;
  home.env.MORVANE_REGISTRY_URL = url;
  return {
    url,
    async publish(name, version) {
      const answer = await fetch(`${url}/_test/publish`, { method: "POST", body: JSON.stringify({ name, version }) });
      if (!answer.ok) throw new Error(`publishing failed: ${answer.status}`);
    },
    stop() {
      registry.stop();
      live.stop();
    },
  };
}
