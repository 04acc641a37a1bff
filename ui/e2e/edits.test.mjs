// What the user typed is never lost and a command in flight can't be sent twice: journeys through
// the editor, the switches, the backups panel and the app picker, with commands held in flight.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { settled, useBrowser } from "./harness.mjs";

const withApp = useBrowser(before, after);

async function editFirst(page, appName) {
  await page.getByRole("button", { name: appName }).click();
  await page.getByRole("button", { name: "Edit" }).first().click();
  return page.getByRole("dialog", { name: "Edit server" });
}

describe("the editor keeps what was typed", () => {
  test("members typed or removed in JSON survive the switch to the form and the save", async () => {
    await withApp(
      (home) => {
        home.grant("cursor");
        home.write(".cursor/mcp.json", { mcpServers: { app: { command: "node", args: ["s.js"], timeout: 30 } } });
      },
      async ({ page }, home) => {
        const dialog = await editFirst(page, "Cursor");
        await dialog.getByRole("button", { name: "Paste JSON" }).click();
        const text = dialog.getByLabel("Server JSON");
        await text.fill(JSON.stringify({ app: { command: "node", args: ["s.js"], cwd: "/srv/app" } }));
        await dialog.getByRole("button", { name: "Paste JSON" }).click(); // the selected mode: nothing changes
        assert.match(await text.inputValue(), /"cwd"/);
        await dialog.getByRole("button", { name: "Form" }).click();
        await dialog.getByRole("button", { name: "Save" }).click();
        await page.getByRole("status").filter({ hasText: "Saved app." }).waitFor();
        assert.deepEqual(home.json(".cursor/mcp.json").mcpServers.app, { command: "node", args: ["s.js"], cwd: "/srv/app", type: "stdio" });
      },
    );
  });

  test("a save that changes nothing writes nothing and asks for no restart", async () => {
    const text = '{\n  "mcpServers": {\n    "app": {"command": "node", "args": ["s.js"], "env": {}, "type": "stdio"}\n  }\n}\n';
    await withApp(
      (home) => {
        home.grant("cursor");
        home.write(".cursor/mcp.json", text);
      },
      async ({ page }, home) => {
        const dialog = await editFirst(page, "Cursor");
        await dialog.getByRole("button", { name: "Save" }).click();
        await page.getByRole("status").filter({ hasText: "Nothing changed: the settings already held that." }).waitFor();
        assert.equal(await page.getByRole("dialog").count(), 0);
        assert.equal(home.read(".cursor/mcp.json"), text);
      },
    );
  });

  test("a rename leaves arguments it did not touch exactly as they were", async () => {
    const args = ["-e", "console.log(1)\nprocess.exit(0)", "", " padded "];
    await withApp(
      (home) => {
        home.grant("cursor");
        home.write(".cursor/mcp.json", { mcpServers: { a: { command: "node", args } } });
      },
      async ({ page }, home) => {
        const dialog = await editFirst(page, "Cursor");
        await dialog.getByText("An argument holds a line break").waitFor();
        await dialog.getByLabel("Name", { exact: true }).fill("b");
        await dialog.getByRole("button", { name: "Save" }).click();
        await page.getByRole("status").filter({ hasText: "Saved b." }).waitFor();
        assert.deepEqual(home.json(".cursor/mcp.json").mcpServers.b.args, args);
      },
    );
  });

  test("a Claude Desktop server with only a URL opens as remote, with its URL", async () => {
    await withApp(
      (home) => {
        home.grant("claude-desktop");
        home.write(".config/Claude/claude_desktop_config.json", { mcpServers: { r: { url: "https://r.test/mcp" } } });
      },
      async ({ page }) => {
        const dialog = await editFirst(page, "Claude Desktop");
        assert.equal(await dialog.getByLabel("Server URL").inputValue(), "https://r.test/mcp");
        assert.equal(await dialog.getByLabel("Command").count(), 0);
      },
    );
  });

  test("Escape asks before discarding changes, and closes an untouched editor at once", async () => {
    await withApp(
      (home) => home.grant("claude-desktop"),
      async ({ page }) => {
        await page.getByRole("button", { name: "+ Add server" }).click();
        const dialog = page.getByRole("dialog", { name: "Add server" });
        await dialog.waitFor();
        await page.keyboard.press("Escape");
        await dialog.waitFor({ state: "detached" });
        await page.getByRole("button", { name: "+ Add server" }).click();
        await dialog.getByLabel("Name", { exact: true }).fill("typed");
        await page.keyboard.press("Escape");
        await dialog.getByText("Discard your changes?").waitFor();
        await dialog.getByRole("button", { name: "Keep editing" }).click();
        assert.equal(await dialog.getByLabel("Name", { exact: true }).inputValue(), "typed");
        await page.mouse.click(5, 5); // beside the dialog
        await dialog.getByRole("button", { name: "Discard" }).click();
        await dialog.waitFor({ state: "detached" });
      },
    );
  });

  test("a save that answers after its editor closed leaves the next editor alone", async () => {
    await withApp(
      (home) => {
        home.grant("cursor");
        home.write(".cursor/mcp.json", { mcpServers: { a: { command: "uvx" } } });
      },
      async (app, home) => {
        const { page } = app;
        const dialog = await editFirst(page, "Cursor");
        await dialog.getByLabel("Name", { exact: true }).fill("renamed");
        const release = app.hold("save_server");
        await dialog.getByRole("button", { name: "Save" }).click();
        await dialog.getByRole("button", { name: "Cancel" }).click();
        await dialog.waitFor({ state: "detached" });
        await page.getByRole("button", { name: "+ Add server" }).click();
        const next = page.getByRole("dialog", { name: "Add server" });
        await next.getByLabel("Name", { exact: true }).fill("still here");
        release();
        await page.getByText("renamed", { exact: true }).waitFor();
        assert.equal(await next.getByLabel("Name", { exact: true }).inputValue(), "still here");
        assert.equal(await page.getByRole("dialog", { name: "Apply changes to Cursor" }).count(), 0);
        assert.deepEqual(Object.keys(home.json(".cursor/mcp.json").mcpServers), ["renamed"]);
      },
    );
  });

  test("focus stays inside the dialog and moves on when the focused button goes", async () => {
    await withApp(
      (home) => home.grant("claude-desktop"),
      async ({ page }) => {
        await page.getByRole("button", { name: "+ Add server" }).click();
        const dialog = page.getByRole("dialog", { name: "Add server" });
        await dialog.getByLabel("Template").selectOption({ label: "Remote URL (via mcp-remote)" });
        await dialog.getByLabel("Name", { exact: true }).fill("acme");
        await dialog.getByRole("button", { name: "Continue" }).focus();
        await page.keyboard.press("Enter");
        await dialog.getByText("This server needs a few details").waitFor();
        const inside = () => page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'));
        assert.equal(await inside(), true);
        for (let i = 0; i < 15; i++) {
          await page.keyboard.press(i % 2 ? "Shift+Tab" : "Tab");
          assert.equal(await inside(), true);
        }
        for (let i = 0; i < 15; i++) await page.keyboard.press("Tab");
        assert.equal(await inside(), true);
      },
    );
  });
});

describe("a command in flight can't be sent twice", () => {
  test("every switch with a request in flight stays busy until its own answer", async () => {
    await withApp(
      (home) => {
        home.grant("cursor");
        home.write(".cursor/mcp.json", { mcpServers: { alpha: { command: "uvx" }, beta: { command: "npx" } } });
      },
      async (app, home) => {
        const { page } = app;
        await page.getByRole("button", { name: "Cursor" }).click();
        const release = app.hold("set_enabled");
        await page.getByRole("switch", { name: "Disable alpha" }).click();
        await page.getByRole("switch", { name: "Disable beta" }).click();
        // Each shows its new state at once, busy until its own answer.
        assert.equal(await page.getByRole("switch", { name: "Enable alpha" }).isDisabled(), true);
        assert.equal(await page.getByRole("switch", { name: "Enable beta" }).isDisabled(), true);
        release();
        await page.getByText("0 of 2 on").waitFor();
        await settled(page);
        assert.equal(app.calls.filter((call) => call.name === "set_enabled").length, 2);
        assert.deepEqual(home.json(".cursor/mcp.json").mcpServers, {});
      },
    );
  });

  test("Restore and Allow access are busy while their command runs", async () => {
    await withApp(
      (home) => {
        home.write(".config/Claude/claude_desktop_config.json", { mcpServers: {} });
        home.write(home.dataDir + "/backups/claude-desktop/claude_desktop_config.20250102-030405.000.json", { mcpServers: { then: { command: "npx" } } });
      },
      async (app) => {
        const { page } = app;
        // Choosing the app goes past the first start's step to the app's own question.
        await page.getByRole("navigation").getByRole("button", { name: "Claude Desktop" }).click();
        let release = app.hold("set_access");
        await page.getByRole("button", { name: "Allow access", exact: true }).click();
        assert.equal(await page.getByRole("button", { name: "Allowing…" }).isDisabled(), true);
        release();
        await page.getByRole("button", { name: "Backups" }).click();
        await page.getByRole("button", { name: "Restore…" }).click();
        release = app.hold("restore_backup");
        await page.getByRole("button", { name: "Restore", exact: true }).click();
        assert.equal(await page.getByRole("button", { name: "Restoring…" }).isDisabled(), true);
        release();
        await page.getByRole("status").filter({ hasText: /^Restored backup from / }).waitFor();
        assert.equal(app.calls.filter((call) => call.name === "restore_backup").length, 1);
        assert.equal(app.calls.filter((call) => call.name === "set_access").length, 1);
      },
    );
  });
});

describe("each app shows only its own state", () => {
  test("VS Code's project picker never offers Cursor's projects", async () => {
    await withApp(
      (home) => {
        const acme = join(home.root, "acme");
        mkdirSync(join(acme, ".cursor"), { recursive: true });
        home.write(join(acme, ".cursor/mcp.json"), { mcpServers: { x: { command: "uvx" } } });
        home.write(home.dataDir + "/settings.json", { access: { cursor: true, vscode: true }, projects: { "cursor-projects": [acme] } });
        home.write(".config/Code/User/mcp.json", "{ broken");
      },
      async ({ page }) => {
        await page.getByRole("button", { name: "Cursor" }).click();
        await page.getByRole("option", { name: "acme · 1" }).waitFor({ state: "attached" });
        await page.getByRole("button", { name: "VS Code · Copilot" }).click();
        await page.getByLabel("VS Code · Copilot scope").waitFor();
        await page.waitForTimeout(300);
        assert.equal(await page.getByRole("option", { name: "acme · 1" }).count(), 0);
      },
    );
  });
});
