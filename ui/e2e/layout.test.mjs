// The real window at 800×600 and 1920×1080, looked at the way a person would: every panel and
// dialog is opened, and each view fails when something scrolls sideways, is cut off at an edge,
// or when the focused control is out of sight. A screenshot of each is kept as a test artifact.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { artifacts, makeHome, morvane, projectRoot, startRegistry } from "./harness.mjs";
import { key, openWindow, startDriver } from "./webdriver.mjs";

let home;
let driver;
let app;
let registry;

const longCommand = "/opt/tools/bin/a-rather-long-server-command-name";
const longArgs = ["--workspace", "/home/someone/projects/a-project-with-a-long-folder-name/and/deeper/still", "--log-level", "debug", "--read-only"];

before(async () => {
  home = makeHome();
  home.grant("claude-desktop", "cursor", "codex");
  home.write(".config/Claude/claude_desktop_config.json", {
    mcpServers: {
      github: { command: "npx", args: ["-y", "@modelcontextprotocol/server-github"], env: { GITHUB_PERSONAL_ACCESS_TOKEN: "ghp_secret" } },
      "a-server-with-a-name-long-enough-to-fill-the-row-on-a-small-window": { command: longCommand, args: longArgs },
      postgres: { command: "npx", args: ["-y", "@modelcontextprotocol/server-postgres", "postgres://me:hunter2@db.example.com:5432/app"] },
      sdk: { command: "node", args: [join(projectRoot, "tests/servers/sdk_server.mjs"), "stdio"] },
    },
  });
  home.write(".config/Claude/logs/mcp-server-github.log", "2026-12-14T07:00:00.000Z [info] Initializing server...\n".repeat(40));
  home.write(".codex/config.toml", '[mcp_servers.docs]\ncommand = "npx"\n');
  // The same server under another name and with another token: a group that differs on All apps.
  home.write(".cursor/mcp.json", {
    mcpServers: {
      gh: { command: "npx", args: ["-y", "@modelcontextprotocol/server-github"], env: { GITHUB_PERSONAL_ACCESS_TOKEN: "ghp_other" } },
      // One server twice in one app, for two folders: the New-set dialog offers each entry.
      "fs-work": { command: "npx", args: ["-y", "@modelcontextprotocol/server-filesystem", "/srv/work"] },
      "fs-home": { command: "npx", args: ["-y", "@modelcontextprotocol/server-filesystem", "/home/someone"] },
    },
  });
  home.write(home.dataDir + "/backups/codex/config.20261201-101010.000.toml", '[mcp_servers.older]\ncommand = "uvx"\nargs = ["a-very-long-package-name-for-an-older-server"]\n');
  registry = await startRegistry(home);
  driver = await startDriver(home.env);
  app = await openWindow(driver, morvane);
});

after(async () => {
  await app?.close();
  driver?.stop();
  registry?.stop();
  home?.remove();
});

// What a person would see as broken, found in the page: a view that scrolls sideways, a window
// that scrolls as a whole, an element cut at the edge of the window or of the box that clips it
// (text that ends in an ellipsis on purpose excepted), and a focused control out of sight.
const inspect = `
const done = arguments[arguments.length - 1];
const problems = [];
const width = innerWidth, height = innerHeight;
const name = (e) => e.tagName.toLowerCase() + (typeof e.className === "string" && e.className ? "." + e.className.trim().split(/\\s+/).join(".") : "") +
  ' "' + (e.getAttribute("aria-label") || e.textContent || "").trim().replace(/\\s+/g, " ").slice(0, 50) + '"';
const clips = (e) => getComputedStyle(e).overflowX !== "visible";
const page = document.scrollingElement;
if (page.scrollWidth > width + 1) problems.push("the window scrolls sideways");
if (page.scrollHeight > height + 1) problems.push("the window scrolls as a whole");
for (const e of document.querySelectorAll("body *")) {
  const style = getComputedStyle(e);
  const box = e.getBoundingClientRect();
  if (style.display === "none" || style.visibility === "hidden" || box.width === 0 || box.height === 0) continue;
  if (["auto", "scroll"].includes(style.overflowX) && e.scrollWidth > e.clientWidth + 1) problems.push("scrolls sideways: " + name(e));
  if (box.right > width + 1 || box.left < -1) { problems.push("past the window's edge: " + name(e)); continue; }
  let clip = e.parentElement;
  while (clip && !clips(clip)) clip = clip.parentElement;
  if (!clip || getComputedStyle(clip).textOverflow === "ellipsis") continue;
  const frame = clip.getBoundingClientRect();
  if (box.right > frame.right + 1 || box.left < frame.left - 1) problems.push("cut off at the side: " + name(e) + " in " + name(clip));
}
// The focused control and any question or alert the page just raised must be in sight.
const inSight = (e) => {
  const box = e.getBoundingClientRect();
  let seen = box.width > 0 && box.top >= -1 && box.bottom <= height + 1 && box.left >= -1 && box.right <= width + 1;
  for (let clip = e.parentElement; seen && clip; clip = clip.parentElement) {
    if (getComputedStyle(clip).overflowY === "visible") continue;
    const frame = clip.getBoundingClientRect();
    seen = box.bottom <= frame.bottom + 1 && box.top >= frame.top - 1;
  }
  return seen;
};
const focused = document.activeElement;
if (focused && focused !== document.body && !inSight(focused)) problems.push("the focused control is out of sight: " + name(focused));
for (const raised of document.querySelectorAll("[role=alertdialog], [role=alert]")) {
  if (!inSight(raised)) problems.push("out of sight: " + name(raised));
}
done(problems);`;

// A setup file dropped on the window, as from a file manager.
const setupText = JSON.stringify({
  format: "morvane-setup",
  version: 1,
  servers: [
    {
      name: "github",
      entry: { command: "npx", args: ["-y", "@modelcontextprotocol/server-github"], env: { GITHUB_PERSONAL_ACCESS_TOKEN: "{{GITHUB_PERSONAL_ACCESS_TOKEN for github}}" } },
      apps: ["cursor", "codex", "claude-desktop", "zed"].map((app) => ({
        app,
        name: app === "cursor" ? "gh" : "github",
        enabled: true,
        entry: { command: "C:\\Tools\\github-mcp.exe", env: { GITHUB_PERSONAL_ACCESS_TOKEN: "{{GITHUB_PERSONAL_ACCESS_TOKEN for github}}" } },
      })),
    },
  ],
  sets: [],
  placeholders: [{ name: "GITHUB_PERSONAL_ACCESS_TOKEN for github", server: "github", variable: "GITHUB_PERSONAL_ACCESS_TOKEN", kind: "value" }],
});
const dropSetup = `
const transfer = new DataTransfer();
transfer.items.add(new File([arguments[0]], "team-setup.json", { type: "application/json" }));
for (const type of ["dragenter", "dragover", "drop"]) document.body.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
arguments[arguments.length - 1](null);`;

const button = (text) => `//button[normalize-space(.)='${text}' or @aria-label='${text}']`;
const menuItem = (text) => `//*[@role='menuitem'][normalize-space(.)='${text}']`;

async function click(xpath) {
  await app.click(await app.waitFor(xpath));
}

// Waits until no dialog is open.
async function noDialog() {
  const open = `arguments[arguments.length - 1](!!document.querySelector("[role='dialog'], [role='alertdialog']"));`;
  const deadline = Date.now() + 5000;
  while (await app.run(open)) {
    if (Date.now() > deadline) throw new Error("a dialog stayed open");
    await new Promise((done) => setTimeout(done, 100));
  }
}

async function look(size, view) {
  // Two frames: what the last action changed is laid out and painted.
  await app.run(`const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));`);
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, `layout-${size}-${view}.png`), Buffer.from(await app.screenshot(), "base64"));
  assert.deepEqual(await app.run(inspect), [], `${view} at ${size}`);
}

// A row's action: a button of its own where the row is wide, an item of its menu where it is narrow.
async function rowAction(narrow, server, action, label = action) {
  if (!narrow) return click(button(label));
  await click(button(`More actions for ${server}`));
  await click(menuItem(action));
}

describe("the window's layout", () => {
  for (const [width, height] of [
    [800, 600],
    [1920, 1080],
  ]) {
    const size = `${width}x${height}`;
    const narrow = width < 1000;
    test(`at ${size} nothing scrolls sideways, nothing is cut off, and the focus stays in sight`, async () => {
      await app.resize(width, height);
      await click("//nav//button[@aria-label='Claude Desktop' or normalize-space(.)='Claude Desktop']");
      await app.waitFor("//li[@data-server='github']");
      await look(size, "list");

      if (narrow) {
        await click(button("More actions for github"));
        await app.waitFor("//*[@role='menu']");
        await look(size, "row-menu");
        await app.press(key.escape);
        await look(size, "row-menu-closed");
      }
      await click(`//button[contains(@class,'summary') and contains(., '${longCommand}')]`);
      await app.waitFor("//button[contains(@class,'summary') and @aria-expanded='true']");
      await look(size, "whole-command");

      await click(button("+ Add server"));
      await app.waitFor("//*[@role='dialog']");
      await look(size, "editor-form");
      await click(button("Paste JSON"));
      await app.type(
        await app.waitFor("//textarea"),
        JSON.stringify({
          mcpServers: {
            notes: { command: "npx", args: ["-y", "notes-mcp"], env: { NOTES_API_KEY: "YOUR_API_KEY", NOTES_REGION: "eu-west" } },
            search: { url: "https://search.example.com/mcp" },
          },
        }),
      );
      await look(size, "editor-paste");
      await click(button("Continue"));
      await app.waitFor("//h2[normalize-space(.)='Review and allow']");
      await app.waitFor("//dt[normalize-space(.)='Environment']");
      await look(size, "review");
      await app.press(key.escape);
      await app.waitFor("//*[@role='alertdialog']");
      await look(size, "discard");
      await click(button("Discard"));

      await rowAction(narrow, "github", "Copy to…", "Copy github to other apps");
      await app.waitFor("//*[@role='dialog']");
      await look(size, "copy-choose");
      await click("//label[normalize-space(.)='Cursor']");
      await click(button("Preview"));
      await app.waitFor("//*[contains(., 'Will be added.')]");
      await look(size, "copy-preview");
      await app.press(key.escape);

      await rowAction(narrow, "postgres", "Delete");
      await app.waitFor("//*[@role='dialog']");
      await look(size, "delete");
      await click(button("Cancel"));

      await rowAction(narrow, "github", "Logs");
      await app.waitFor("//pre");
      await look(size, "logs");
      await click(button("Close"));

      await click(`//li[@data-server='sdk']${button("Test")}`);
      await click(button("What it offers…"));
      await app.waitFor("//h2[normalize-space(.)='SDK test server']", 20000);
      await look(size, "server-offer");
      await click(button("Try add"));
      await look(size, "tool-form");
      await click(button("Close"));

      await click(button("Browse registry"));
      await app.waitFor("//button[contains(., 'io.github.acme/database')]");
      await look(size, "registry-search");
      await click("//button[contains(., 'io.github.acme/database')]");
      await app.type(await app.waitFor("//input[@aria-label='source']"), "/srv/data");
      await app.type(await app.waitFor("//input[@aria-label='database_name']"), "sales");
      await click("//label[contains(., 'Read it from the variable')]/input");
      await look(size, "registry-setup");
      await click(button("Preview"));
      await app.waitFor("//*[contains(., 'Will be added.')]");
      await look(size, "registry-preview");
      await app.press(key.escape);

      await click("//nav//button[@aria-label='Backups' or normalize-space(.)='Backups']");
      await click("//*[@role='group']//button[normalize-space(.)='All apps']");
      await app.waitFor("//*[contains(., 'Restoring it adds older and removes docs.')]");
      await look(size, "backups");
      await click(button("Restore…"));
      await app.waitFor("//*[@role='group'][@aria-label='Restore this backup']");
      await look(size, "restore-ask");
      await click(button("Cancel"));

      await click("//nav//button[@aria-label='All apps' or normalize-space(.)='All apps']");
      await app.waitFor("//tr[@data-group='github']");
      await look(size, "overview");
      const github = "//tr[@data-group='github']";
      await click(`${github}${button("Differs")}`);
      await app.waitFor("//*[@role='dialog']//*[contains(., 'GITHUB_PERSONAL_ACCESS_TOKEN')]");
      await look(size, "overview-differs");
      await app.press(key.escape);
      await noDialog();
      await click(`${github}${button("More actions for github")}`);
      await click(`//*[@role='menuitem'][normalize-space(.)="Make the others like Cursor's…"]`);
      await app.waitFor("//*[@role='dialog']");
      await look(size, "overview-agree");
      await app.press(key.escape);
      await noDialog();
      await click(`${github}${button("More actions for github")}`);
      await click(menuItem("Delete from apps…"));
      await app.waitFor("//*[@role='dialog']");
      await look(size, "overview-delete");
      await app.press(key.escape);
      await noDialog();
      await click(button("New set…"));
      await app.waitFor("//*[@role='dialog']//label[normalize-space(.)='fs-home · Cursor']");
      await look(size, "overview-set");
      await app.press(key.escape);
      await noDialog();
      await click(button("Export setup…"));
      await app.waitFor("//*[@role='dialog']//input[@type='checkbox']");
      await look(size, "setup-export");
      await app.press(key.escape);
      await noDialog();
      await app.run(dropSetup, [setupText]);
      await app.waitFor("//*[@role='dialog']//section[@aria-label='Cursor']");
      await look(size, "setup-import");
      await app.press(key.escape);
      await noDialog();

      // The apps not on this computer wait under their fold (still open from the other size).
      const fold = "//nav//button[contains(normalize-space(.), 'Not found on this computer')]";
      if (await app.find("xpath", `${fold}[@aria-expanded='false']`).catch(() => null)) await click(fold);
      await app.waitFor("//nav//button[@aria-label='Zed']");
      await look(size, "sidebar-unfolded");
      await click("//nav//button[@aria-label='Zed' or normalize-space(.)='Zed']");
      await app.waitFor(button("Allow access"));
      await look(size, "access");
    });
  }
});
