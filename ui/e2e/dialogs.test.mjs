// The delete, log, backups and apply dialogs, with the real backend behind them.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execSync } from "node:child_process";
import { chmodSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { projectRoot, screenshot, useBrowser } from "./harness.mjs";

const withApp = useBrowser(before, after);
const desktopFile = ".config/Claude/claude_desktop_config.json";
const fakeServer = join(projectRoot, "tests/servers/fake_stdio_server.js");

describe("the delete dialog", () => {
  test("lists what to revoke, then deletes the server from the file", async () => {
    await withApp(
      (home) => {
        home.grant("claude-desktop");
        home.write(desktopFile, {
          mcpServers: {
            wp: { command: "npx", args: ["-y", "mcp-remote", "https://shop.test/wp-json/mcp", "--header", "Authorization: Basic abc"], env: { WP_API_KEY: "k" } },
            other: { command: "uvx" },
          },
        });
      },
      async ({ page }, home) => {
        await page.getByRole("button", { name: "Delete" }).last().click();
        const dialog = page.getByRole("dialog", { name: "Delete server" });
        await dialog.getByText("Delete “wp”?").waitFor();
        const checklist = await dialog.locator(".checklist li").first().textContent();
        assert.equal(
          checklist,
          "Revoke the credentials it used: WP_API_KEY, Authorization header (at shop.test). Deleting the server doesn't make a leaked key or app password safe.",
        );
        assert.ok(await dialog.getByRole("button", { name: "Disable instead" }).isVisible());
        await screenshot(page, "delete-light");
        await dialog.getByRole("button", { name: "Delete", exact: true }).click();
        await page.getByRole("status").filter({ hasText: "wp deleted. Remember to revoke its credentials." }).waitFor();
        assert.deepEqual(Object.keys(home.json(desktopFile).mcpServers), ["other"]);
      },
    );
  });

  test("speaks of the app at hand, and of credentials only where there were some", async () => {
    await withApp(
      (home) => {
        home.grant("codex");
        home.write(".codex/config.toml", '[mcp_servers.plain]\ncommand = "uvx"\n');
      },
      async ({ page }, home) => {
        await page.getByRole("button", { name: "Codex CLI" }).click();
        await page.getByRole("button", { name: "Edit" }).click();
        const editor = page.getByRole("dialog");
        await editor.getByText("API keys are stored as plain text in Codex's config file, which is how Codex reads them.", { exact: false }).waitFor();
        assert.equal(await editor.getByText("Claude").count(), 0);
        await page.keyboard.press("Escape");
        await page.getByRole("button", { name: "Delete" }).click();
        const dialog = page.getByRole("dialog", { name: "Delete server" });
        await dialog.getByText("Restart Codex so it stops trying to start this server.").waitFor();
        await dialog.getByRole("button", { name: "Delete", exact: true }).click();
        const toast = page.getByRole("status").filter({ hasText: "plain deleted." });
        await toast.waitFor();
        assert.equal(await toast.textContent(), "plain deleted.");
        assert.equal(home.read(".codex/config.toml"), "");
        // VS Code isn't on this computer: it waits under the fold.
        await page.getByRole("button", { name: /^Not found on this computer/ }).click();
        await page.getByRole("button", { name: "VS Code · Copilot" }).click();
        await page.getByText("Morvane manages VS Code's MCP servers for you", { exact: false }).waitFor();
        assert.equal(await page.getByText("Elementor", { exact: false }).count(), 0);
      },
    );
  });

  test("offers no Disable instead for a server that is off, and Escape closes it with the focus back", async () => {
    await withApp(
      (home) => {
        home.grant("cursor");
        home.write(".cursor/mcp.json", { mcpServers: {} });
        home.write(home.dataDir + "/disabled/cursor.json", { version: 1, disabled: { off: { url: "https://api.test/mcp" } } });
      },
      async ({ page }) => {
        await page.getByRole("button", { name: "Cursor" }).click();
        const opener = page.getByRole("button", { name: "Delete" });
        await opener.click();
        const dialog = page.getByRole("dialog", { name: "Delete server" });
        await dialog.waitFor();
        assert.equal(await dialog.getByRole("button", { name: "Disable instead" }).count(), 0);
        assert.equal(
          await dialog.locator(".checklist li").first().textContent(),
          "If you created an API key, app password or account for api.test, revoke it there.",
        );
        assert.equal(await page.evaluate(() => document.activeElement?.closest("[role=dialog]") !== null), true);
        await page.keyboard.press("Escape");
        await dialog.waitFor({ state: "detached" });
        assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Delete");
      },
    );
  });
});

describe("the log drawer", () => {
  test("shows the end of Claude's log for the server and refreshes it", async () => {
    await withApp(
      (home) => {
        home.grant("claude-desktop");
        home.write(desktopFile, { mcpServers: { github: { command: "npx" } } });
        home.write(".config/Claude/logs/mcp-server-github.log", "first line\n".repeat(300) + "last line\n");
      },
      async ({ page }, home) => {
        await page.getByRole("button", { name: "Logs" }).click();
        const drawer = page.getByRole("dialog", { name: "Server log" });
        await drawer.getByText("Log: github").waitFor();
        await drawer.getByText(/last line/).waitFor();
        const scrolled = await drawer.getByTestId("log-text").evaluate((block) => block.scrollTop + block.clientHeight >= block.scrollHeight - 2);
        assert.equal(scrolled, true);
        home.write(".config/Claude/logs/mcp-server-github.log", "replaced\n");
        await drawer.getByRole("button", { name: "Refresh" }).click();
        await drawer.getByText("replaced").waitFor();
        await drawer.getByRole("button", { name: "Close" }).click();
        await drawer.waitFor({ state: "detached" });
      },
    );
  });
});

describe("the backups panel", () => {
  test("restores a backup in two steps and the list and file change", async () => {
    await withApp(
      (home) => {
        home.grant("claude-desktop");
        home.write(desktopFile, { mcpServers: { now: { command: "uvx" } } });
        home.write(home.dataDir + "/backups/claude-desktop/claude_desktop_config.20250102-030405.000.json", { mcpServers: { then: { command: "npx" } } });
      },
      async ({ page }, home) => {
        await page.getByRole("button", { name: "Backups" }).click();
        await page.getByText("claude_desktop_config.20250102-030405.000.json · 0.1 KB").waitFor();
        await page.getByText("Restoring it adds then and removes now.").waitFor();
        await page.getByRole("button", { name: "Restore…" }).click();
        await page.getByText("Replace Claude Desktop's file with this backup? This adds then and removes now.").waitFor();
        await screenshot(page, "backups-light");
        await page.getByRole("button", { name: "Restore", exact: true }).click();
        await page.getByRole("status").filter({ hasText: /^Restored backup from / }).waitFor();
        assert.deepEqual(home.json(desktopFile).mcpServers, { then: { command: "npx" } });
        assert.equal(await page.getByRole("button", { name: "Restore…" }).count(), 2);
        assert.equal(readdirSync(home.dataDir + "/backups/claude-desktop").length, 2);
      },
    );
  });

  test("shows a failed restore in its box", async () => {
    await withApp(
      (home) => {
        home.grant("claude-desktop");
        home.write(home.dataDir + "/backups/claude-desktop/claude_desktop_config.20250102-030405.000.json", "[1]");
      },
      async ({ page }) => {
        await page.getByRole("button", { name: "Backups" }).click();
        await page.getByRole("button", { name: "Restore…" }).click();
        await page.getByRole("button", { name: "Restore", exact: true }).click();
        await page.getByRole("alert").getByText("Backup must contain a JSON object at the top level").waitFor();
        assert.ok(await page.getByText("Replace Claude Desktop's file with this backup?").isVisible());
      },
    );
  });

  test("shows every app's backups, and restoring another app's leaves the list at hand as it is", async () => {
    await withApp(
      (home) => {
        home.grant("claude-desktop", "codex");
        home.write(desktopFile, { mcpServers: { mine: { command: "uvx" } } });
        home.write(".codex/config.toml", '[mcp_servers.copied]\ncommand = "npx"\n');
        home.write(home.dataDir + "/backups/codex/config.20250102-030405.000.toml", '[mcp_servers.older]\ncommand = "uvx"\n');
      },
      async ({ page }, home) => {
        await page.getByRole("button", { name: "Backups" }).click();
        await page.getByText("No backups of Claude Desktop yet.", { exact: false }).waitFor();
        await page.getByRole("main").getByRole("button", { name: "All apps" }).click();
        await page.getByRole("heading", { name: "Backups of every app" }).waitFor();
        const row = page.locator(".backup-row").filter({ hasText: "config.20250102-030405.000.toml" });
        await row.getByText("Codex CLI").waitFor();
        await row.getByText("Restoring it adds older and removes copied.").waitFor();
        await page.getByText(/Not listed, as Morvane may not open them yet: .*Cursor/).waitFor();
        await row.getByRole("button", { name: "Restore…" }).click();
        await row.getByText("Replace Codex CLI's file with this backup? This adds older and removes copied.").waitFor();
        await row.getByRole("button", { name: "Restore", exact: true }).click();
        await page.getByRole("status").filter({ hasText: /^Restored Codex CLI's backup from / }).waitFor();
        assert.match(home.read(".codex/config.toml"), /older/);
        assert.deepEqual(Object.keys(home.json(desktopFile).mcpServers), ["mine"]);
        await page.locator(".sidebar").getByRole("button", { name: "Claude Desktop" }).click();
        await page.locator(".server-row").filter({ hasText: "mine" }).waitFor();
      },
    );
  });
});

async function saveFromForm(page, name, command, args) {
  await page.getByRole("button", { name: "+ Add server" }).click();
  const dialog = page.getByRole("dialog", { name: "Add server" });
  await dialog.getByLabel("Name", { exact: true }).fill(name);
  await dialog.getByLabel("Command").fill(command);
  await dialog.getByLabel("Arguments").fill(args.join("\n"));
  await dialog.getByRole("button", { name: "Continue" }).click();
  await dialog.getByRole("button", { name: "Allow and add" }).click();
}

describe("the apply dialog", () => {
  test("for Cursor checks the server, closes by itself when it works and leaves the result on its row, never a restart", async () => {
    await withApp(
      (home) => home.grant("cursor"),
      async ({ page }) => {
        await page.getByRole("button", { name: "Cursor" }).click();
        await saveFromForm(page, "checked", "node", [fakeServer, "answer"]);
        const dialog = page.getByRole("dialog", { name: "Apply changes to Cursor" });
        await dialog.getByRole("heading", { name: "Checking the server" }).waitFor();
        assert.equal(await dialog.getByRole("button", { name: /Restart|Open Claude/ }).count(), 0);
        await dialog.waitFor({ state: "detached", timeout: 20000 });
        await page.locator('li[data-server="checked"]').getByText("✓ Works").waitFor();
        // How Cursor picks the change up stays said once, in the banner.
        await page.getByRole("button", { name: "Got it" }).waitFor();
      },
    );
  });

  test("after a save checks only what the save added or changed, and names the server that failed", async () => {
    await withApp(
      (home) => {
        home.grant("cursor");
        // A server already there that doesn't answer, with a change of its own not yet applied.
        home.write(".cursor/mcp.json", { mcpServers: { untouched: { command: "node", args: [fakeServer, "exit-at-once"] } } });
      },
      async ({ page }) => {
        await page.getByRole("button", { name: "Cursor" }).click();
        await page.getByRole("switch", { name: "Disable untouched" }).click();
        await page.getByRole("switch", { name: "Enable untouched" }).click();
        await page.getByRole("status").filter({ hasText: "untouched turned on." }).waitFor();

        await saveFromForm(page, "good", "node", [fakeServer, "answer"]);
        const dialog = page.getByRole("dialog", { name: "Apply changes to Cursor" });
        await dialog.waitFor();
        assert.equal(await dialog.getByText("untouched", { exact: true }).count(), 0, "the untouched server is not checked");
        await dialog.waitFor({ state: "detached", timeout: 20000 });

        await saveFromForm(page, "bad", "node", [fakeServer, "exit-at-once"]);
        await dialog.getByRole("heading", { name: "Saved, but the check failed for bad" }).waitFor({ timeout: 20000 });
        assert.deepEqual(await dialog.locator(".check-line b").allTextContents(), ["bad"]);
        // Once done, Escape closes it as Done does.
        await page.keyboard.press("Escape");
        await dialog.waitFor({ state: "detached" });

        // A rename checks the server under its new name only: the old name has no line left.
        await page.locator('li[data-server="bad"]').getByRole("button", { name: "Edit" }).click();
        const editor = page.getByRole("dialog", { name: "Edit server" });
        await editor.getByLabel("Name", { exact: true }).fill("renamed");
        await editor.getByRole("button", { name: "Save" }).click();
        await dialog.getByRole("heading", { name: "Saved, but the check failed for renamed" }).waitFor({ timeout: 20000 });
        assert.deepEqual(await dialog.locator(".check-line b").allTextContents(), ["renamed"]);
      },
    );
  });

  test("for Claude Desktop restarts Claude and watches each server connect or fail", async () => {
    let bin;
    await withApp(
      (home) => {
        home.grant("claude-desktop");
        home.write(desktopFile, {
          mcpServers: { good: { command: "node", args: [fakeServer, "answer"] }, bad: { command: "node", args: [fakeServer, "exit-at-once"] } },
        });
        // A stand-in Claude Desktop that, once started, logs one server connected and the other failed.
        bin = join(home.root, "bin");
        mkdirSync(bin, { recursive: true });
        const logs = join(home.config, "Claude/logs");
        writeFileSync(
          join(bin, "claude-desktop"),
          `#!/bin/sh
mkdir -p '${logs}'
sleep 0.3
stamp() { date -u +%Y-%m-%dT%H:%M:%S.%3NZ; }
echo "$(stamp) [info] Initializing server..." >> '${logs}/mcp-server-good.log'
echo "$(stamp) [info] Message from server: id=0 result {}" >> '${logs}/mcp-server-good.log'
echo "$(stamp) [error] Server disconnected. Authorization: Bearer sk-secret-123" >> '${logs}/mcp-server-bad.log'
trap 'exit 0' TERM
while :; do sleep 0.2; done
`,
        );
        chmodSync(join(bin, "claude-desktop"), 0o755);
        home.env.PATH = bin + ":" + home.env.PATH;
      },
      async ({ page }) => {
        try {
          for (const name of ["good", "bad"]) {
            await page.getByRole("switch", { name: `Disable ${name}` }).click();
            await page.getByRole("switch", { name: `Enable ${name}` }).click();
            await page.getByRole("status").filter({ hasText: `${name} turned on.` }).waitFor();
            await page.getByText("2 of 2 on").waitFor();
          }
          await page.getByRole("button", { name: "Open Claude" }).click();
          const dialog = page.getByRole("dialog", { name: "Apply changes to Claude" });
          await dialog.getByText("Claude isn't running. It will open with your changes.").waitFor();
          await dialog.getByRole("button", { name: "Open Claude" }).click();
          await dialog.getByRole("heading", { name: "Claude restarted" }).waitFor({ timeout: 20000 });
          assert.ok(await dialog.getByText("✓ connected in Claude").isVisible());
          assert.ok(await dialog.getByText("✕ failed: [error] Server disconnected. Authorization: ••••").isVisible());
          assert.equal(await dialog.getByText("sk-secret-123").count(), 0);
          await screenshot(page, "apply-desktop-light");
          await dialog.getByRole("button", { name: "Done" }).click();
          await dialog.waitFor({ state: "detached" });
          assert.equal(await page.getByText("Restart Claude to apply your changes.").count(), 0);
        } finally {
          execSync("pkill -KILL -x claude-desktop || true");
        }
      },
    );
  });
});
