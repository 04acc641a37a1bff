// All apps side by side: the same server found across apps under other names, what differs
// between them, switching it off in every app at once, and copying it to an app that lacks it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { screenshot, settled, useBrowser } from "./harness.mjs";

const withApp = useBrowser(before, after);

function threeApps(home) {
  home.grant("claude-code", "cursor", "gemini", "codex");
  home.write(".claude.json", { mcpServers: { github: { command: "npx", args: ["-y", "@modelcontextprotocol/server-github"], env: { GITHUB_TOKEN: "ghp_old" } } } });
  home.write(".cursor/mcp.json", {
    mcpServers: {
      gh: { command: "npx", args: ["-y", "@modelcontextprotocol/server-github@2025.4.8"], env: { GITHUB_TOKEN: "ghp_new" } },
      docs: { url: "https://docs.example/mcp" },
    },
  });
  home.write(".gemini/settings.json", { mcpServers: { github: { command: "npx", args: ["-y", "@modelcontextprotocol/server-github"], env: { GITHUB_TOKEN: "ghp_old" } } } });
}

describe("all apps", () => {
  test("the first start allows the apps found in one step, and the sidebar says what each app is", async () => {
    await withApp(
      (home) => {
        home.write(".config/Claude/claude_desktop_config.json", { mcpServers: { files: { command: "npx", args: ["-y", "files-mcp"] } } });
        home.write(".cursor/mcp.json", { mcpServers: { a: { url: "https://a.example/mcp" }, b: { url: "https://b.example/mcp" } } });
        home.write(".gemini/settings.json", "{ not json");
        home.write(".codex/config.toml", "");
        home.write(".config/zed/settings.json", "{}");
      },
      async ({ page, calls }, home) => {
        await page.getByRole("heading", { name: "Welcome to Morvane" }).waitFor();
        assert.ok(!calls.some((call) => call.name === "list_servers"), "no app's servers are read before");
        for (const app of ["Claude Desktop", "Cursor", "Gemini CLI", "Codex CLI", "Zed"]) {
          assert.equal(await page.getByRole("checkbox", { name: new RegExp(`^${app} `) }).isChecked(), true, app);
        }
        await page.getByText(home.home + "/.cursor/mcp.json").waitFor();
        await screenshot(page, "first-start");
        await page.getByRole("checkbox", { name: /^Zed / }).uncheck();
        await page.getByRole("button", { name: "Allow access to the apps found" }).click();
        await page.locator('li[data-server="files"]').waitFor();
        assert.deepEqual(home.json(home.dataDir + "/settings.json").access, { "claude-desktop": true, cursor: true, gemini: true, codex: true });
        const nav = page.getByRole("navigation");
        await nav.getByText("2 servers").waitFor();
        await nav.getByText("can't be read").waitFor();
        assert.equal(await nav.getByRole("button", { name: "Zed", exact: true }).getAttribute("aria-describedby"), "nav-state-zed");
        await page.locator("#nav-state-zed").getByText("needs access").waitFor();
        await page.locator("#nav-state-codex").getByText("0 servers").waitFor();
      },
    );
  });

  test("the sidebar keeps the apps found apart from the rest, and a copy to other apps updates each one's count at once", async () => {
    await withApp(
      (home) => {
        home.grant("claude-desktop", "cursor", "gemini", "zed");
        home.write(".config/Claude/claude_desktop_config.json", { mcpServers: { files: { command: "npx", args: ["-y", "files-mcp"] } } });
        home.write(".cursor/mcp.json", { mcpServers: { a: { url: "https://a.example/mcp" }, b: { url: "https://b.example/mcp" } } });
        home.write(".gemini/settings.json", { mcpServers: { c: { url: "https://c.example/mcp" } } });
      },
      async ({ page }, home) => {
        const nav = page.getByRole("navigation");
        await page.locator("#nav-state-cursor").getByText("2 servers").waitFor();
        const fold = nav.getByRole("button", { name: /^Not found on this computer/ });
        assert.equal(await fold.getAttribute("aria-expanded"), "false");
        assert.equal(await nav.getByRole("button", { name: "Windsurf", exact: true }).count(), 0, "the missing apps are folded");
        assert.equal(await nav.getByText("needs access").count(), 0);
        // Zed is missing but was allowed: it stays in sight and says what it lacks.
        await page.locator("#nav-state-zed").getByText("no file yet").waitFor();
        await screenshot(page, "sidebar-found-first");
        await fold.click();
        await nav.getByRole("button", { name: "Windsurf", exact: true }).waitFor();
        assert.equal(await page.locator("#nav-state-windsurf").count(), 0, "a missing app has no state line");

        await page.locator('li[data-server="files"]').getByRole("button", { name: "Copy files to other apps" }).click();
        const dialog = page.getByRole("dialog", { name: "Copy server" });
        await dialog.getByRole("checkbox", { name: "Cursor" }).check();
        await dialog.getByRole("checkbox", { name: "Gemini CLI" }).check();
        await dialog.getByText("Not found on this computer").click();
        await dialog.getByRole("checkbox", { name: "Zed" }).check();
        await dialog.getByRole("button", { name: "Preview" }).click();
        await dialog.getByText("Zed isn't found on this computer: copying creates its settings file for it.").waitFor();
        await dialog.getByRole("button", { name: "Back" }).click();
        await dialog.getByRole("checkbox", { name: "Zed" }).uncheck();
        await dialog.getByRole("button", { name: "Preview" }).click();
        await dialog.getByRole("button", { name: "Copy", exact: true }).click();
        await dialog.getByRole("button", { name: "Done" }).waitFor();
        // Without the window losing and regaining focus.
        await page.locator("#nav-state-cursor").getByText("3 servers").waitFor({ timeout: 3000 });
        await page.locator("#nav-state-gemini").getByText("2 servers").waitFor({ timeout: 3000 });
        assert.equal(existsSync(join(home.home, ".config/zed/settings.json")), false);
      },
    );
  });

  test("shows one row per server across the apps, what differs, and switches it off everywhere", async () => {
    await withApp(threeApps, async ({ page }, home) => {
      await page.getByRole("navigation").getByRole("button", { name: "All apps" }).click();
      const row = page.locator('tr[data-group="github"]');
      await row.waitFor();
      // One row holds the server of each app, under Cursor's own name for it.
      for (const name of ["Disable github in Claude Code", "Disable gh in Cursor", "Disable github in Gemini CLI"]) {
        await row.getByRole("switch", { name }).waitFor();
      }
      // Codex may be opened but has no file: it is named once among the apps not found.
      await page.getByText(/^Not found on this computer: .*Codex CLI/).waitFor();
      assert.equal(await page.locator(".overview-others").getByText("Codex CLI").count(), 0);
      await row.getByRole("button", { name: "Differs" }).click();
      const dialog = page.getByRole("dialog", { name: "Differences" });
      await dialog.getByText("env.GITHUB_TOKEN").waitFor();
      await dialog.getByText("-y @modelcontextprotocol/server-github@2025.4.8").waitFor();
      assert.equal(await dialog.getByText(/ghp_/).count(), 0, "secrets are masked");
      await screenshot(page, "overview-differences");
      await dialog.getByRole("button", { name: "Close" }).click();

      await row.getByRole("button", { name: "More actions for github" }).click();
      await page.getByRole("menuitem", { name: "Off everywhere" }).click();
      await page.getByText("github turned off in 3 apps.").waitFor();
      await settled(page);
      for (const name of ["Enable github in Claude Code", "Enable gh in Cursor", "Enable github in Gemini CLI"]) {
        await row.getByRole("switch", { name }).waitFor();
      }
      assert.deepEqual(home.json(".gemini/settings.json").mcp.excluded, ["github"]);
      assert.equal(home.json(".cursor/mcp.json").mcpServers.gh, undefined, "Cursor's off-switch is Morvane's store");
      assert.equal(home.json(".claude.json").mcpServers.github, undefined);
    });
  });

  test("copies a server to the app shown without it", async () => {
    await withApp(threeApps, async ({ page }, home) => {
      await page.getByRole("navigation").getByRole("button", { name: "All apps" }).click();
      const row = page.locator('tr[data-group="docs"]');
      await row.getByRole("button", { name: "Copy docs to Gemini CLI" }).click();
      const dialog = page.getByRole("dialog", { name: "Copy server" });
      assert.equal(await dialog.getByRole("checkbox", { name: "Gemini CLI", exact: true }).isChecked(), true);
      await dialog.getByRole("button", { name: "Preview" }).click();
      await dialog.getByRole("button", { name: "Copy" }).click();
      await dialog.getByText("Copied.").waitFor();
      await dialog.getByRole("button", { name: "Done" }).click();
      await row.getByRole("switch", { name: "Disable docs in Gemini CLI" }).waitFor();
      assert.equal(home.json(".gemini/settings.json").mcpServers.docs.httpUrl, "https://docs.example/mcp");
    });
  });

  test("deletes a server from the apps chosen, each file backed up first", async () => {
    await withApp(threeApps, async ({ page }, home) => {
      await page.getByRole("navigation").getByRole("button", { name: "All apps" }).click();
      const row = page.locator('tr[data-group="github"]');
      await row.getByRole("button", { name: "More actions for github" }).click();
      await page.getByRole("menuitem", { name: "Delete from apps…" }).click();
      const dialog = page.getByRole("dialog", { name: "Delete from apps" });
      await dialog.getByRole("checkbox", { name: "Cursor (as “gh”)" }).uncheck();
      await dialog.getByRole("button", { name: "Delete from 2 apps" }).click();
      await dialog.getByText("Deleted.").nth(1).waitFor();
      await dialog.getByRole("button", { name: "Done" }).click();
      // What is left is Cursor's, under its own name.
      const left = page.locator('tr[data-group="gh"]');
      await left.getByRole("switch", { name: "Disable gh in Cursor" }).waitFor();
      assert.equal(await left.getByRole("switch").count(), 1);
      assert.equal(home.json(".claude.json").mcpServers.github, undefined);
      assert.equal(home.json(".gemini/settings.json").mcpServers.github, undefined);
      assert.ok(home.json(".cursor/mcp.json").mcpServers.gh);
      assert.ok(readdirSync(join(home.dataDir, "backups/gemini")).length > 0, "Gemini's file was backed up");
    });
  });

  test("makes the other apps' entries like one app's, each under its own name", async () => {
    await withApp(threeApps, async ({ page }, home) => {
      await page.getByRole("navigation").getByRole("button", { name: "All apps" }).click();
      const row = page.locator('tr[data-group="github"]');
      await row.getByRole("button", { name: "More actions for github" }).click();
      await page.getByRole("menuitem", { name: "Make the others like Cursor's…" }).click();
      const dialog = page.getByRole("dialog", { name: "Make the others agree" });
      await dialog.getByText("“github” will hold:").nth(1).waitFor();
      assert.equal(await dialog.getByText(/ghp_/).count(), 0, "the preview shows no secret");
      await dialog.getByRole("button", { name: "Replace in 2 apps" }).click();
      await dialog.getByText("Replaced “github”.").nth(1).waitFor();
      await dialog.getByRole("button", { name: "Done" }).click();
      await row.getByRole("switch", { name: "Disable github in Gemini CLI" }).waitFor();
      await page.waitForFunction(() => !document.querySelector('tr[data-group="github"] .differs'));
      const cursor = home.json(".cursor/mcp.json").mcpServers.gh;
      assert.deepEqual(home.json(".claude.json").mcpServers.github.args, cursor.args);
      assert.deepEqual(home.json(".gemini/settings.json").mcpServers.github.env, { GITHUB_TOKEN: "ghp_new" });
    });
  });

  test("a server set is switched off and on across the three apps that have it", async () => {
    await withApp(threeApps, async ({ page }, home) => {
      await page.getByRole("navigation").getByRole("button", { name: "All apps" }).click();
      await page.getByRole("button", { name: "New set…" }).click();
      const dialog = page.getByRole("dialog", { name: "New server set" });
      await dialog.getByLabel("Name").fill("Work");
      await dialog.getByRole("checkbox", { name: "github" }).check();
      await dialog.getByRole("button", { name: "Save set" }).click();
      await page.getByRole("button", { name: "Switch Work off" }).click();
      await page.getByText("Work is off in 3 apps.").waitFor();
      const row = page.locator('tr[data-group="github"]');
      await row.getByRole("switch", { name: "Enable gh in Cursor" }).waitFor();
      assert.deepEqual(home.json(".gemini/settings.json").mcp.excluded, ["github"]);
      assert.equal(home.json(".claude.json").mcpServers.github, undefined);
      assert.ok(home.json(".cursor/mcp.json").mcpServers.docs, "the set's servers only");
      await page.getByRole("button", { name: "Switch Work on" }).click();
      await page.getByText("Work is on in 3 apps.").waitFor();
      await row.getByRole("switch", { name: "Disable gh in Cursor" }).waitFor();
      assert.equal(home.json(".gemini/settings.json").mcp, undefined, "the list Morvane made went with its last name");
      assert.ok(home.json(".claude.json").mcpServers.github);
      assert.deepEqual(home.json(home.dataDir + "/settings.json").serverSets, [{ name: "Work", servers: ["github"] }]);
      await screenshot(page, "overview-sets");
    });
  });
});
