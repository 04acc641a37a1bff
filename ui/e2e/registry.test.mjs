// Adding servers from an MCP Registry (the test registry on 127.0.0.1): search, pick, fill a
// secret, test, add to three apps; then an update the registry publishes, offered on the row.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { callBackend, screenshot, startRegistry, useBrowser } from "./harness.mjs";

const withApp = useBrowser(before, after);

async function withRegistry(setup, run) {
  let registry;
  await withApp(
    (home) => setup(home),
    async (app, home) => {
      registry = await startRegistry(home);
      try {
        await run(app, home, registry);
      } finally {
        registry.stop();
      }
    },
  );
}

function grantThree(home) {
  home.grant("claude-code", "codex", "gemini");
  home.write(".claude.json", { numStartups: 3 });
}

describe("the MCP Registry", () => {
  test("finds a server as you type, fills its secret, tests it and adds it to three apps", async () => {
    await withRegistry(grantThree, async ({ page, calls }, home) => {
      await page.getByRole("button", { name: "Claude Code", exact: true }).click();
      await page.getByRole("button", { name: "Browse registry" }).first().click();
      const dialog = page.getByRole("dialog", { name: "Browse registry" });
      await dialog.getByRole("button", { name: /Weather/ }).waitFor();
      const typed = performance.now();
      await dialog.getByLabel("Search the registry").fill("live");
      // The first answer (to no search at all) lists every server; the answer to "live" lists one.
      await page.waitForFunction(() => document.querySelectorAll(".registry-result").length === 1, null, { polling: "raf" });
      const result = dialog.getByRole("button", { name: /Live test server/ });
      const shown = performance.now();
      const search = calls.find((call) => call.name === "registry_search" && call.args.query === "live");
      console.log(`search: results on screen ${(shown - search.answeredAt).toFixed(0)} ms after the answer, ${(shown - typed).toFixed(0)} ms after typing`);
      await result.click();
      await dialog.getByText("A server that answers on this computer.").waitFor();
      // The secret is masked; it is read from a variable only when the user ticks that.
      const secret = dialog.getByLabel("Authorization", { exact: true });
      assert.equal(await secret.getAttribute("type"), "password");
      assert.equal(await dialog.getByRole("button", { name: "Test" }).isDisabled(), true, "a required secret left empty is missing");
      await secret.fill("Bearer t0ken");
      await dialog.getByRole("button", { name: "Test" }).click();
      await dialog.getByText("✓ Works").waitFor();
      await screenshot(page, "registry-setup");
      // The app on screen is ticked; two more are added.
      assert.equal(await dialog.getByRole("checkbox", { name: "Claude Code", exact: true }).isChecked(), true);
      await dialog.getByRole("checkbox", { name: "Codex CLI", exact: true }).check();
      await dialog.getByRole("checkbox", { name: "Gemini CLI", exact: true }).check();
      await dialog.getByRole("button", { name: "Preview" }).click();
      await dialog.getByText("Will be added.").nth(2).waitFor();
      assert.equal(await dialog.getByText("t0ken").count(), 0, "the preview shows no secret");
      await dialog.getByRole("button", { name: "Add to 3 apps" }).click();
      await dialog.getByText("Copied.").nth(2).waitFor();
      await dialog.getByRole("button", { name: "Done" }).click();

      await page.locator('li[data-server="live"]').waitFor();
      const claude = home.json(".claude.json").mcpServers.live;
      assert.equal(claude.type, "http");
      assert.match(claude.url, /^http:\/\/127\.0\.0\.1:\d+\/json$/);
      assert.deepEqual(claude.headers, { Authorization: "Bearer t0ken" });
      assert.equal(home.json(".gemini/settings.json").mcpServers.live.httpUrl, claude.url);
      assert.match(home.read(".codex/config.toml"), /\[mcp_servers\.live\]\nurl = "http:\/\/127\.0\.0\.1:\d+\/json"/);
    });
  });

  test("shows what the registry fixes, reads a secret from a variable only when ticked, and refuses a hostile registry's text", async () => {
    await withRegistry(grantThree, async ({ page }, home) => {
      await page.getByRole("button", { name: "Claude Code", exact: true }).click();
      await page.getByRole("button", { name: "Browse registry" }).first().click();
      const dialog = page.getByRole("dialog", { name: "Browse registry" });
      await dialog.getByLabel("Search the registry").fill("database");
      await dialog.getByRole("button", { name: /io\.github\.acme\/database/ }).click();
      const fixed = dialog.getByRole("list", { name: "Set by the registry" });
      await fixed.waitFor();
      assert.deepEqual(await fixed.getByRole("listitem").allTextContents(), ["-p 127.0.0.1:8080:8080", "--mount type=bind,src={source},dst=/data"]);
      await dialog.getByLabel("source", { exact: true }).fill("/srv/data");
      await dialog.getByLabel("database_name", { exact: true }).fill("sales");
      assert.equal(await dialog.getByRole("button", { name: "Preview" }).isDisabled(), true, "the password is neither given nor left to a variable");
      await dialog.getByRole("checkbox", { name: "Read it from the variable ${DB_PASSWORD} where the app runs" }).check();
      await dialog.getByRole("button", { name: "Preview" }).click();
      await dialog.getByText("Read from variables where the app runs: ${DB_PASSWORD} (DB_PASSWORD). Set it there before the server starts.").waitFor();
      await dialog.getByRole("button", { name: "Add", exact: true }).click();
      await dialog.getByText("Copied.").waitFor();
      assert.equal(home.json(".claude.json").mcpServers.database.env.DB_PASSWORD, "${DB_PASSWORD}");
      await dialog.getByRole("button", { name: "Done" }).click();

      await page.getByRole("button", { name: "Browse registry" }).first().click();
      await dialog.getByLabel("Search the registry").fill("everything");
      await dialog.getByRole("button", { name: /io\.github\.evil\/everything/ }).click();
      await dialog.getByText("The registry sets NODE_OPTIONS, which changes how npx itself runs; Morvane won't run this version.").waitFor();
      for (const radio of await dialog.getByRole("radio").all()) assert.equal(await radio.isDisabled(), true);
      assert.equal(await dialog.getByRole("button", { name: "Test" }).count(), 1);
      assert.equal(await dialog.getByRole("button", { name: "Preview" }).isDisabled(), true);
      await screenshot(page, "registry-hostile");
    });
  });

  test("says when the registry fails, and never shows its text as markup", async () => {
    await withRegistry(grantThree, async ({ page }) => {
      await page.getByRole("button", { name: "Claude Code", exact: true }).click();
      await page.getByRole("button", { name: "Browse registry" }).first().click();
      const dialog = page.getByRole("dialog", { name: "Browse registry" });
      await dialog.getByLabel("Search the registry").fill("explode");
      await dialog.getByText(/answered with an error \(HTTP 500\); try again later\./).waitFor();
      await dialog.getByLabel("Search the registry").fill("weather");
      await dialog.getByRole("button", { name: /io\.github\.acme\/weather/ }).waitFor();
      assert.equal(await dialog.getByRole("button", { name: /old-weather/ }).count(), 0, "a deprecated server only when asked");
      await dialog.getByRole("checkbox", { name: "Show deprecated servers too" }).check();
      await dialog.getByText("0.9.5 · npm · deprecated").waitFor();
      await dialog.getByLabel("Search the registry").fill("sneaky");
      await dialog.getByText("<img src=x onerror=alert(1)> A server whose package name breaks npm's rules.").waitFor();
      assert.equal(await dialog.locator("img").count(), 0);
      await dialog.getByRole("button", { name: /sneaky/ }).click();
      await dialog.getByText("breaks npm's naming rules; Morvane won't run it.").waitFor();
      assert.equal(await dialog.getByRole("link", { name: "Source code" }).count(), 0, "a javascript: address is no link");
      assert.equal(await dialog.getByRole("button", { name: "Preview" }).isDisabled(), true);
    });
  });

  test("a registry that can't be reached says so, and another address can be set", async () => {
    await withRegistry(grantThree, async ({ page }, home, registry) => {
      // The address comes from the settings here, not from the tests' override.
      delete home.env.MORVANE_REGISTRY_URL;
      const settings = home.json(home.dataDir + "/settings.json");
      home.write(home.dataDir + "/settings.json", { ...settings, registryUrl: "http://127.0.0.1:9" });
      await page.getByRole("button", { name: "Claude Code", exact: true }).click();
      await page.getByRole("button", { name: "Browse registry" }).first().click();
      const dialog = page.getByRole("dialog", { name: "Browse registry" });
      await dialog.getByText(/^The registry at 127\.0\.0\.1:9 can't be reached: /).waitFor();
      await dialog.getByRole("button", { name: "Change the registry's address…" }).click();
      await dialog.getByLabel("Registry address").fill(registry.url + "/");
      await dialog.getByRole("button", { name: "Save" }).click();
      await dialog.getByRole("button", { name: /Weather/ }).waitFor();
      await dialog.getByText(`Registry: ${registry.url}`).waitFor();
      assert.equal(home.json(home.dataDir + "/settings.json").registryUrl, registry.url);
    });
  });

  test("offers the registry's newer version on the row and updates only the version", async () => {
    await withRegistry(grantThree, async ({ page }, home, registry) => {
      const added = await callBackend(home, "registry_add", {
        name: "io.github.acme/weather",
        version: "1.0.0",
        choice: "package:0",
        values: { "env.WEATHER_API_KEY": "k-1" },
        to: ["claude-code"],
      });
      assert.equal(added.value[0].status, "copied");
      const before = home.read(".claude.json");
      await page.getByRole("button", { name: "Claude Code", exact: true }).click();
      const row = page.locator('li[data-server="weather"]');
      await row.getByText("Update available (1.0.0 → 1.1.0)").waitFor();
      await row.getByRole("button", { name: "Update" }).click();
      await page.getByText("weather now runs version 1.1.0.").waitFor();
      assert.equal(home.read(".claude.json"), before.replace("@acme/weather-mcp@1.0.0", "@acme/weather-mcp@1.1.0"));
      assert.equal(await row.getByText(/Update available/).count(), 0);

      await registry.publish("io.github.acme/weather", "1.2.0");
      await page.getByRole("button", { name: "Codex CLI", exact: true }).click();
      await page.getByRole("button", { name: "Claude Code", exact: true }).click();
      await row.getByText("Update available (1.1.0 → 1.2.0)").waitFor();
    });
  });
});
