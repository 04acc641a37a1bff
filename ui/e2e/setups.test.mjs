// Setup files on the page: export from All apps with no secret in the file, and a setup file
// dropped on the window previewed per app, its placeholder asked once, then imported.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { screenshot, useBrowser } from "./harness.mjs";

const withApp = useBrowser(before, after);

function twoApps(home) {
  home.grant("claude-code", "cursor");
  home.write(".claude.json", { mcpServers: { github: { command: "npx", args: ["-y", "@modelcontextprotocol/server-github"], env: { GITHUB_TOKEN: "ghp_page_secret" } } } });
  home.write(".cursor/mcp.json", { mcpServers: { docs: { url: "https://docs.example/mcp", headers: { Authorization: "Bearer sk_page_secret" } } } });
}

const setupFile = JSON.stringify({
  format: "morvane-setup",
  version: 1,
  servers: [
    {
      name: "github",
      entry: { command: "npx", args: ["-y", "@modelcontextprotocol/server-github"], env: { GITHUB_TOKEN: "{{GITHUB_TOKEN for github}}" } },
      apps: [
        { app: "cursor", name: "github", enabled: true, entry: { command: "npx", args: ["-y", "@modelcontextprotocol/server-github"], env: { GITHUB_TOKEN: "{{GITHUB_TOKEN for github}}" } } },
        { app: "claude-code", name: "github", enabled: true, entry: { command: "npx", args: ["-y", "@modelcontextprotocol/server-github"], env: { GITHUB_TOKEN: "{{GITHUB_TOKEN for github}}" } } },
        { app: "zed", name: "github", enabled: true, entry: { command: "npx", args: ["-y", "@modelcontextprotocol/server-github"] } },
      ],
    },
  ],
  sets: [],
  placeholders: [{ name: "GITHUB_TOKEN for github", server: "github", variable: "GITHUB_TOKEN", kind: "value" }],
});

// Drops a file on the window as a person would from their file manager.
async function dropFile(page, name, text) {
  await page.evaluate(
    ({ name, text }) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([text], name, { type: "application/json" }));
      for (const type of ["dragenter", "dragover", "drop"]) {
        document.body.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }
    },
    { name, text },
  );
}

describe("setup files", () => {
  test("exports the chosen servers from All apps with every secret left out as a placeholder", async () => {
    await withApp(twoApps, async ({ page }, home) => {
      await page.getByRole("navigation").getByRole("button", { name: "All apps" }).click();
      await page.getByRole("button", { name: "Export setup…" }).click();
      const dialog = page.getByRole("dialog", { name: "Export setup" });
      await dialog.getByRole("checkbox", { name: /^docs/ }).uncheck();
      await screenshot(page, "setup-export");
      await dialog.getByRole("button", { name: "Export" }).click();
      await page.getByRole("status").getByText(`Saved 1 server to ~/morvane-setup.json. 1 secret was left out as a placeholder.`).waitFor();
      const written = readFileSync(join(home.home, "morvane-setup.json"), "utf8");
      assert.ok(!written.includes("ghp_page_secret") && !written.includes("sk_page_secret"));
      assert.deepEqual(JSON.parse(written).servers.map((server) => server.name), ["github"]);
    });
  });

  test("a file dropped on the window is previewed per app and imported once its placeholder is filled", async () => {
    await withApp(twoApps, async ({ page }, home) => {
      await page.getByRole("navigation").getByRole("button", { name: "All apps" }).waitFor();
      await dropFile(page, "team-setup.json", setupFile);
      const dialog = page.getByRole("dialog", { name: "Import setup" });
      await dialog.getByRole("heading", { name: "Import team-setup.json" }).waitFor();
      await dialog.getByRole("region", { name: "Cursor" }).getByText("adds 1").waitFor();
      await dialog.getByRole("region", { name: "Claude Code" }).getByText("1 already the same").waitFor();
      await dialog.getByRole("region", { name: "Zed" }).getByText("Zed is not on this computer: its servers are left out.").waitFor();
      const importButton = dialog.getByRole("button", { name: "Import", exact: true });
      assert.equal(await importButton.isDisabled(), true, "nothing is guessed: the placeholder must be filled");
      await dialog.getByLabel("How to fill GITHUB_TOKEN for github").selectOption("variable");
      await dialog.getByLabel("GITHUB_TOKEN for github", { exact: true }).fill("GITHUB_TOKEN");
      await screenshot(page, "setup-import");
      await importButton.click();
      await page.getByRole("status").getByText("Imported 1 server.").waitFor();
      const cursor = home.json(".cursor/mcp.json").mcpServers;
      assert.deepEqual(cursor.github.env, { GITHUB_TOKEN: "${env:GITHUB_TOKEN}" });
      assert.ok(cursor.docs, "the app's own server stays");
      assert.ok(!existsSync(join(home.home, ".config/zed/settings.json")));
    });
  });

  test("a damaged file dropped on the window is refused with its sentence", async () => {
    await withApp(twoApps, async ({ page }) => {
      await page.getByRole("navigation").getByRole("button", { name: "All apps" }).waitFor();
      await dropFile(page, "broken.json", '{"format": "morvane-setup", "version": 7, "servers": []}');
      await page
        .getByRole("dialog", { name: "Import setup" })
        .getByRole("alert")
        .getByText("This setup file was written by a newer Morvane (setup version 7); this one reads up to version 1. Update Morvane to import it.")
        .waitFor();
    });
  });
});
