// One whole journey in the real window: from the access gate to a new server in the list.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { artifacts, makeHome, morvane } from "./harness.mjs";
import { openWindow, startDriver } from "./webdriver.mjs";

let home;
let driver;
let app;

before(async () => {
  home = makeHome();
  driver = await startDriver(home.env);
  app = await openWindow(driver, morvane);
});

after(async () => {
  await app?.close();
  driver?.stop();
  home?.remove();
});

const button = (text) => `//button[normalize-space(.)="${text}" or @aria-label="${text}"]`;
const labelled = (text) => `//label[normalize-space(.)="${text}"]/following-sibling::*[1]`;

test("allow access, add a server from the form, and see it listed", async () => {
  await app.click(await app.waitFor(button("Gemini CLI")));
  await app.waitFor('//h1[normalize-space(.)="Allow access to Gemini CLI?"]');
  await app.click(await app.waitFor(button("Allow access")));
  await app.click(await app.waitFor(button("+ Add your first server")));
  await app.type(await app.waitFor(labelled("Name")), "notes");
  await app.click(await app.waitFor(button("Remote URL")));
  await app.type(await app.waitFor(labelled("Server URL")), "https://notes.test/mcp");
  await app.click(await app.waitFor(button("Continue")));
  await app.waitFor('//*[normalize-space(.)="Allow Morvane to add this server to Gemini CLI?"]');
  await app.click(await app.waitFor(button("Allow and add")));
  await app.click(await app.waitFor(button("Done"), 20000));
  const row = await app.waitFor('//span[@class="server-name" and normalize-space(.)="notes"]');
  assert.equal(await app.text(row), "notes");
  // Let the view paint the new list before the picture is taken.
  await app.run(`const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`);
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, "window-journey.png"), Buffer.from(await app.screenshot(), "base64"));
  assert.deepEqual(home.json(".gemini/settings.json"), { mcpServers: { notes: { httpUrl: "https://notes.test/mcp" } } });
  assert.equal(home.json(join(home.dataDir, "settings.json")).access.gemini, true);
});
