// The frame of the interface: not-in-app page, access gate, listing, banners, errors, toasts, focus.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { statSync } from "node:fs";
import { join } from "node:path";
import { refocus, screenshot, useBrowser } from "./harness.mjs";

const withApp = useBrowser(before, after);

describe("the page outside the window", () => {
  test("shows only the not-in-app page and calls nothing", async () => {
    await withApp(() => {}, async ({ page, calls }) => {
      await page.getByRole("heading", { name: "Open Morvane as an app" }).waitFor();
      assert.equal(await page.getByRole("navigation").count(), 0);
      assert.equal(calls.length, 0);
      await screenshot(page, "not-in-app");
    }, { bridge: false });
  });
});

describe("the access gate", () => {
  test("asks before listing, lists after Allow access, and comes back on Revoke", async () => {
    await withApp(
      (home) => home.write(".cursor/mcp.json", { mcpServers: { github: { command: "npx", args: ["-y", "gh"] } } }),
      async ({ page, calls }, home) => {
        await page.getByRole("button", { name: "Cursor" }).click();
        await page.getByRole("heading", { name: "Allow access to Cursor?" }).waitFor();
        assert.ok(await page.getByText(".cursor/mcp.json file of a project folder you choose").isVisible());
        assert.ok(!calls.some((call) => call.name === "list_servers"));
        await screenshot(page, "access-gate-light");
        await page.getByRole("button", { name: "Allow access" }).click();
        await page.getByText("github", { exact: true }).waitFor();
        assert.equal(home.json(home.dataDir + "/settings.json").access.cursor, true);
        await page.getByRole("button", { name: "Revoke" }).click();
        await page.getByRole("heading", { name: "Allow access to Cursor?" }).waitFor();
        assert.equal(home.json(home.dataDir + "/settings.json").access.cursor, false);
      },
    );
  });
});

describe("listing", () => {
  const files = {
    "claude-desktop": [".config/Claude/claude_desktop_config.json", "mcpServers", "Claude Desktop"],
    "claude-code": [".claude.json", "mcpServers", "Claude Code"],
    cursor: [".cursor/mcp.json", "mcpServers", "Cursor"],
    vscode: [".config/Code/User/mcp.json", "servers", "VS Code · Copilot"],
    gemini: [".gemini/settings.json", "mcpServers", "Gemini CLI"],
    copilot: [".copilot/mcp-config.json", "mcpServers", "GitHub Copilot CLI"],
    opencode: [".config/opencode/opencode.json", "mcp", "opencode"],
    cline: [".cline/data/settings/cline_mcp_settings.json", "mcpServers", "Cline"],
    windsurf: [".codeium/windsurf/mcp_config.json", "mcpServers", "Windsurf"],
    zed: [".config/zed/settings.json", "context_servers", "Zed"],
  };
  for (const [app, [file, key, label]] of Object.entries(files)) {
    test(`shows the servers of ${label} with their summaries and the count`, async () => {
      await withApp(
        (home) => {
          home.grant(app);
          home.write(file, {
            [key]: {
              beta: { command: "npx", args: ["-y", "pkg", "--api-key=sk-live-1"] },
              alpha: { url: "https://mcp.example.org/mcp", headers: { Authorization: "Bearer t" } },
            },
          });
        },
        async ({ page }) => {
          await page.getByRole("button", { name: label, exact: true }).click();
          await page.getByRole("heading", { name: label, exact: true }).waitFor();
          await page.getByText("npx -y pkg --api-key=••••").waitFor();
          assert.ok(await page.getByText("https://mcp.example.org/mcp  (Authorization: ••••)").isVisible());
          assert.ok(await page.getByText("2 of 2 on").isVisible());
          const names = await page.locator(".server-name").allTextContents();
          assert.deepEqual(names, ["alpha", "beta"]);
          assert.equal(await page.getByText("sk-live-1").count(), 0);
        },
      );
    });
  }
});

describe("banners and errors", () => {
  test("test mode shows the banner with the copy's path", async () => {
    let copy;
    await withApp(
      (home) => {
        copy = home.write(home.root + "/copies/claude_desktop_config.json", { mcpServers: {} });
        home.env.KESTO_CLAUDE_DESKTOP_CONFIG = copy;
        home.grant("claude-desktop-test");
      },
      async ({ page }) => {
        await page.getByText(`Test mode: editing a copy at ${copy}. Claude won't see these changes.`).waitFor();
        await page.getByRole("heading", { name: "No MCP servers yet" }).waitFor();
      },
    );
  });

  test("a broken config file shows the error box and Try again reads it afresh", async () => {
    await withApp(
      (home) => {
        home.grant("claude-desktop");
        home.write(".config/Claude/claude_desktop_config.json", '{"mcpServers": {},}');
      },
      async ({ page }, home) => {
        await page.getByText("Can't read the config file.").waitFor();
        assert.ok(await page.getByText("Config file is not valid JSON (line 1, column 19)", { exact: false }).isVisible());
        await screenshot(page, "load-error-light");
        home.write(".config/Claude/claude_desktop_config.json", { mcpServers: { fixed: { command: "uvx" } } });
        await page.getByRole("button", { name: "Try again" }).click();
        await page.getByText("fixed", { exact: true }).waitFor();
      },
    );
  });

  test("switching a server off shows a toast, and the apply banner for Claude Code", async () => {
    await withApp(
      (home) => {
        home.grant("claude-code");
        home.write(".claude.json", { mcpServers: { one: { command: "npx" } } });
      },
      async ({ page }, home) => {
        await page.getByRole("button", { name: "Claude Code", exact: true }).click();
        await page.getByRole("switch", { name: "Disable one" }).click();
        await page.getByRole("status").filter({ hasText: "one turned off." }).waitFor();
        await page.getByText("Start a new Claude Code session and it's there.", { exact: false }).waitFor();
        assert.deepEqual(home.json(".claude.json").mcpServers, {});
        await page.getByRole("button", { name: "Got it" }).click();
        assert.equal(await page.getByRole("button", { name: "Got it" }).count(), 0);
      },
    );
  });

  test("the first server switched off says once, plainly, that its entry moved to Morvane's private store", async () => {
    await withApp(
      (home) => {
        home.grant("cursor", "gemini");
        home.write(".cursor/mcp.json", { mcpServers: { one: { command: "npx", env: { API_KEY: "sk-1" } } } });
        home.write(".gemini/settings.json", { mcpServers: { two: { command: "npx" } } });
      },
      async ({ page }, home) => {
        const told = "Morvane keeps its entry, secrets included, in its own store, readable only by you, until you turn it back on.";
        // Gemini CLI switches it off in its own file: nothing moves, nothing to say.
        await page.getByRole("button", { name: "Gemini CLI" }).click();
        await page.getByRole("switch", { name: "Disable two" }).click();
        await page.getByRole("status").filter({ hasText: /^two turned off\.$/ }).waitFor();

        await page.getByRole("button", { name: "Cursor" }).click();
        await page.getByRole("switch", { name: "Disable one" }).click();
        await page.getByRole("status").filter({ hasText: `one turned off. Cursor no longer sees it: ${told}` }).waitFor();
        const store = join(home.dataDir, "disabled/cursor.json");
        assert.equal(statSync(store).mode & 0o777, 0o600);
        assert.equal(home.json(store).disabled.one.env.API_KEY, "sk-1");
        await page.getByRole("switch", { name: "Enable one" }).click();
        await page.getByRole("status").filter({ hasText: "one turned on." }).waitFor();
        await page.getByRole("switch", { name: "Disable one" }).click();
        await page.getByRole("status").filter({ hasText: /^one turned off\.$/ }).waitFor();
      },
    );
  });

  test("a failed action shows a bad toast", async () => {
    await withApp(
      (home) => {
        home.grant("cursor");
        home.write(".cursor/mcp.json", { mcpServers: { one: { command: "npx" } } });
      },
      async ({ page }, home) => {
        await page.getByRole("button", { name: "Cursor" }).click();
        await page.getByText("one", { exact: true }).waitFor();
        home.write(".config/com.morvane.desktop/disabled/cursor.json", '{"disabled": []}');
        await page.getByRole("switch", { name: "Disable one" }).click();
        const toast = page.locator(".toast.bad");
        await toast.waitFor();
        assert.equal(await toast.textContent(), 'Disabled-servers store is corrupted ("disabled" is not an object)');
        // The switch that showed the change at once goes back when the change fails.
        await page.getByRole("switch", { name: "Disable one" }).waitFor();
        await page.getByText("1 of 1 on").waitFor();
      },
    );
  });

  test("a switch shows its new state at once and the answer's list settles it", async () => {
    await withApp(
      (home) => {
        home.grant("cursor");
        home.write(".cursor/mcp.json", { mcpServers: { one: { command: "npx" }, two: { command: "uvx" } } });
      },
      async (app, home) => {
        const { page } = app;
        await page.getByRole("button", { name: "Cursor" }).click();
        await page.getByText("2 of 2 on").waitFor();
        const before = app.calls.length;
        const release = app.hold("set_enabled");
        await page.getByRole("switch", { name: "Disable one" }).click();
        // Pressed, it is off at once, busy until the change answers.
        await page.getByText("1 of 2 on").waitFor();
        assert.equal(await page.getByRole("switch", { name: "Enable one" }).isDisabled(), true);
        release();
        await page.locator(".toast").waitFor();
        assert.equal(await page.getByRole("switch", { name: "Enable one" }).isDisabled(), false);
        assert.deepEqual(Object.keys(home.json(".cursor/mcp.json").mcpServers), ["two"]);
        // The change's answer is the new list: nothing else is read for the click.
        assert.deepEqual(app.calls.slice(before).map((call) => call.name), ["set_enabled"]);
      },
    );
  });

  test("the list is read again when the window regains focus", async () => {
    await withApp(
      (home) => {
        home.grant("claude-desktop");
        home.write(".config/Claude/claude_desktop_config.json", { mcpServers: { first: { command: "npx" } } });
      },
      async ({ page }, home) => {
        await page.getByText("first", { exact: true }).waitFor();
        home.write(".config/Claude/claude_desktop_config.json", { mcpServers: { second: { command: "npx" } } });
        await refocus(page);
        await page.getByText("second", { exact: true }).waitFor();
      },
    );
  });
});

describe("screenshots", () => {
  for (const scheme of ["light", "dark"]) {
    test(`the server list in the ${scheme} scheme`, async () => {
      await withApp(
        (home) => {
          home.grant("claude-desktop");
          home.write(".config/Claude/claude_desktop_config.json", {
            mcpServers: {
              filesystem: { command: "npx", args: ["-y", "@modelcontextprotocol/server-filesystem", "/home/you/Documents"] },
              github: { command: "docker", args: ["run", "-i", "--rm", "ghcr.io/github/github-mcp-server"], env: { GITHUB_TOKEN: "x" } },
              linear: { command: "npx", args: ["-y", "mcp-remote", "https://mcp.linear.app/sse"] },
            },
          });
        },
        async ({ page }) => {
          await page.getByText("3 of 3 on").waitFor();
          await screenshot(page, `servers-${scheme}`);
        },
        { colorScheme: scheme },
      );
    });
  }
});
