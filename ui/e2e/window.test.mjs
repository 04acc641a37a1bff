// The real window under Xvfb, driven by WebKitWebDriver: the embedded page, the bridge, the
// content policy, navigation rules and a screenshot.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, writeFileSync, readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { artifacts, makeHome, morvane, projectRoot } from "./harness.mjs";
import { invokeScript, openWindow, startDriver } from "./webdriver.mjs";

let home;
let driver;
let app;
let opened;

// A stand-in browser, registered as the desktop's handler of web links, that records what it is asked to open.
function installFakeBrowser() {
  opened = join(home.root, "opened-urls");
  const bin = join(home.root, "bin");
  mkdirSync(bin, { recursive: true });
  writeFileSync(join(bin, "record-url"), `#!/bin/sh\necho "$1" >> '${opened}'\n`);
  chmodSync(join(bin, "record-url"), 0o755);
  home.write(".local/share/applications/fake-browser.desktop",
    `[Desktop Entry]\nType=Application\nName=Fake browser\nExec=${join(bin, "record-url")} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`);
  home.write(".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\nx-scheme-handler/http=fake-browser.desktop\n");
}

before(async () => {
  home = makeHome();
  home.grant("claude-desktop", "cursor");
  home.write(".cursor/mcp.json", { mcpServers: { github: { command: "npx", args: ["-y", "gh"] } } });
  installFakeBrowser();
  driver = await startDriver(home.env);
  app = await openWindow(driver, morvane);
});

after(async () => {
  await app?.close();
  driver?.stop();
  home?.remove();
});

describe("the window", () => {
  test("opens Morvane at 1040 by 700 on the embedded page", async () => {
    assert.equal(await app.title(), "Morvane");
    assert.equal(await app.url(), "morvane://app/index.html");
    const painted = await app.run(`const done = arguments[arguments.length - 1]; done(getComputedStyle(document.body).backgroundColor);`);
    assert.equal(painted, "rgb(246, 245, 242)", "the page's stylesheet was not applied");
    const rect = await app.rect();
    assert.ok(rect.width >= 1040 && rect.height >= 700, JSON.stringify(rect));
    const shot = await app.screenshot();
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, "window.png"), Buffer.from(shot, "base64"));
  });

  test("answers commands through the bridge, with the backend's own messages", async () => {
    const status = await app.run(...invokeScript("client_status", { client: "cursor" }));
    assert.equal(status.value.access_granted, true);
    assert.equal(status.value.config_path, join(home.home, ".cursor/mcp.json"));
    const listed = await app.run(...invokeScript("list_servers", { client: "cursor" }));
    assert.deepEqual(listed.value, [{ name: "github", enabled: true, entry: { command: "npx", args: ["-y", "gh"] } }]);
    assert.deepEqual(await app.run(...invokeScript("list_servers", { client: "vscode" })), { failed: "ACCESS_NOT_GRANTED" });
    assert.deepEqual(await app.run(...invokeScript("nope", {})), { failed: 'Unknown command "nope"' });
    assert.deepEqual(await app.run(...invokeScript("set_enabled", { client: "cursor" })), {
      failed: 'Invalid arguments for set_enabled: missing "name"',
    });
  });

  // Each answer used to be made in a JavaScript machine of its own, and destroying those crashed the
  // window now and then; a long run of answers made that crash all but certain.
  test("answers a long run of calls, many at once", async () => {
    const answered = await app.run(
      `const done = arguments[arguments.length - 1];
       const calls = [];
       for (let i = 0; i < 1500; i++) calls.push(window.morvane.invoke("client_status", { client: "cursor" }).then(() => 1, () => 0));
       Promise.all(calls).then((results) => done(results.reduce((a, b) => a + b, 0)));`,
    );
    assert.equal(answered, 1500);
  });

  // Replies' values made in a JavaScript machine of the window's own ended the window now and
  // then inside WebKit's allocator: seen moving between apps and switching servers on a big
  // ~/.claude.json, as here.
  test("moves between apps and switches servers on a big ~/.claude.json", async () => {
    execFileSync(process.execPath, [join(projectRoot, "bench/make_claude_json.js"), join(home.home, ".claude.json")]);
    home.grant("claude-desktop", "cursor", "claude-code");
    const clickAndWait = `
      const [selector, wanted, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
      document.querySelector(selector).click();
      const look = () => {
        const found = document.querySelector(wanted);
        return found !== null && !found.disabled ? done(true) : requestAnimationFrame(look);
      };
      requestAnimationFrame(look);`;
    // Apps whose files aren't there are folded under "Not found on this computer": open the fold.
    await app.run(`document.querySelector('nav .nav-fold[aria-expanded="false"]')?.click(); arguments[arguments.length - 1](null);`);
    for (let round = 0; round < 5; round++) {
      await app.run(clickAndWait, ['nav button[aria-label="Cursor"]', '[aria-label="Disable github"]']);
      await app.run(clickAndWait, ['nav button[aria-label="Claude Code"]', '[aria-label="Disable memory"], [aria-label="Enable memory"]']);
      const on = await app.run(`arguments[arguments.length - 1](document.querySelector('[aria-label="Disable memory"]') !== null);`);
      await app.run(clickAndWait, [`[aria-label="${on ? "Disable" : "Enable"} memory"]`, `[aria-label="${on ? "Enable" : "Disable"} memory"]`]);
      // Another program changes the file meanwhile.
      execFileSync(morvane, ["call", "set_enabled", JSON.stringify({ client: "claude-code", name: "linear", enabled: round % 2 === 1 })], {
        env: home.env,
      });
    }
    assert.equal(await app.title(), "Morvane");
    home.grant("claude-desktop", "cursor");
  });

  test("stays responsive while a slow server test runs", async () => {
    const slow = { command: "node", args: [join(projectRoot, "tests/servers/fake_stdio_server.js"), "slow"] };
    const result = await app.run(
      `const done = arguments[arguments.length - 1];
       const started = Date.now();
       const slowTest = window.morvane.invoke("test_server", { entry: arguments[0] }).then(() => Date.now() - started);
       let ticks = 0;
       const timer = setInterval(() => ticks++, 100);
       window.morvane.invoke("client_status", { client: "cursor" }).then(async () => {
         const quick = Date.now() - started;
         const slowTook = await slowTest;
         clearInterval(timer);
         done({ quick, slowTook, ticks });
       });`,
      [slow],
    );
    assert.ok(result.quick < 2000, `a second call waited ${result.quick} ms`);
    assert.ok(result.slowTook >= 5000, `the slow test took ${result.slowTook} ms`);
    assert.ok(result.ticks >= 40, `the page ran ${result.ticks} timer ticks`);
  });

  test("keeps the page from reaching the network and from leaving its origin", async () => {
    const fetched = await app.run(
      `const done = arguments[arguments.length - 1];
       fetch("/index.html").then(() => done("fetched"), () => done("refused"));`,
    );
    assert.equal(fetched, "refused");
    const popup = await app.run(`const done = arguments[arguments.length - 1]; done(String(window.open("https://example.org/")));`);
    assert.equal(popup, "null");
    await app.run(`const done = arguments[arguments.length - 1]; location.href = "file:///etc/passwd"; setTimeout(() => done(), 500);`);
    assert.equal(await app.url(), "morvane://app/index.html");
  });

  test("opens web links in the user's browser instead of the window", async () => {
    await app.run(
      `const done = arguments[arguments.length - 1];
       const link = document.createElement("a");
       link.href = "https://example.org/docs";
       document.body.append(link);
       link.click();
       setTimeout(() => done(), 1500);`,
    );
    assert.equal(await app.url(), "morvane://app/index.html");
    assert.ok(existsSync(opened), "no browser was asked to open the link");
    assert.equal(readFileSync(opened, "utf8").trim(), "https://example.org/docs");
  });

  test("reads the clipboard's text and nothing else of the shell", async () => {
    const clipboard = await app.run(
      `const done = arguments[arguments.length - 1];
       window.morvane.readClipboardText().then((text) => done({ text }), (error) => done({ failed: String(error) }));`,
    );
    assert.ok(!("failed" in clipboard), JSON.stringify(clipboard));
    const keys = await app.run(`const done = arguments[arguments.length - 1]; done(Object.keys(window.morvane));`);
    assert.deepEqual(keys, ["invoke", "readClipboardText"]);
    const write = await app.run(
      `const done = arguments[arguments.length - 1];
       (navigator.clipboard ? navigator.clipboard.writeText("x") : Promise.reject("none")).then(() => done("written"), () => done("refused"));`,
    );
    assert.equal(write, "refused");
  });
});
