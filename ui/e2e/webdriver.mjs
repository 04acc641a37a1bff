// A small WebDriver client for WebKitWebDriver, which drives the real Morvane window.
import { spawn } from "node:child_process";
import { createServer } from "node:net";

function freePort() {
  return new Promise((done) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

export async function startDriver(env) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: process.env.MORVANE_E2E_DEBUG ? "inherit" : "ignore" });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try {
      await fetch(base + "/status");
      break;
    } catch {
      await new Promise((done) => setTimeout(done, 50));
    }
  }
  return { base, pid: driver.pid, stop: () => driver.kill() };
}

async function send(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(60000),
  });
  const answer = await response.json();
  if (answer.value?.error) throw new Error(`${answer.value.error}: ${answer.value.message}`);
  return answer.value;
}

export async function openWindow(driver, binary) {
  const created = await send(driver.base, "POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } },
  });
  const session = `/session/${created.sessionId}`;
  const call = (method, path, body) => send(driver.base, method, session + path, body);
  return {
    title: () => call("GET", "/title"),
    url: () => call("GET", "/url"),
    rect: () => call("GET", "/window/rect"),
    resize: (width, height) => call("POST", "/window/rect", { width, height }),
    navigate: (url) => call("POST", "/url", { url }),
    // Runs an async script: its last argument is the callback that ends it.
    run: (script, args = []) => call("POST", "/execute/async", { script, args }),
    find: (using, value) => call("POST", "/element", { using, value }),
    click: (element) => call("POST", `/element/${Object.values(element)[0]}/click`, {}),
    type: (element, text) => call("POST", `/element/${Object.values(element)[0]}/value`, { text }),
    clear: (element) => call("POST", `/element/${Object.values(element)[0]}/clear`, {}),
    // Waits until an element matching the XPath is there, and answers it.
    async waitFor(xpath, timeout = 10000) {
      const deadline = Date.now() + timeout;
      for (;;) {
        try {
          return await call("POST", "/element", { using: "xpath", value: xpath });
        } catch (error) {
          if (Date.now() > deadline) throw error;
          await new Promise((done) => setTimeout(done, 100));
        }
      }
    },
    text: (element) => call("GET", `/element/${Object.values(element)[0]}/text`),
    // Presses and releases each key in turn, as the keyboard would (WebDriver's key codes, e.g. "\uE00C" for Escape).
    press: (...keys) =>
      call("POST", "/actions", {
        actions: [{ type: "key", id: "keyboard", actions: keys.flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }]) }],
      }),
    // Holds the keys down together, then lets them go (Ctrl+F).
    chord: (...keys) =>
      call("POST", "/actions", {
        actions: [{ type: "key", id: "keyboard", actions: [...keys.map((value) => ({ type: "keyDown", value })), ...keys.reverse().map((value) => ({ type: "keyUp", value }))] }],
      }),
    screenshot: () => call("GET", "/screenshot"),
    close: () => send(driver.base, "DELETE", session).catch(() => undefined),
  };
}

export const key = { escape: "\uE00C", enter: "\uE007", tab: "\uE004", space: " ", down: "\uE015", control: "\uE009" };

// The result of window.morvane.invoke in the page, or {failed} with the message when it rejects.
export function invokeScript(name, args) {
  return [
    `const done = arguments[arguments.length - 1];
     window.morvane.invoke(arguments[0], arguments[1]).then((value) => done({ value }), (error) => done({ failed: String(error) }));`,
    [name, args],
  ];
}
