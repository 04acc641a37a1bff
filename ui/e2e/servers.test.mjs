// Journeys through the server list and the editor, each checking the client's file afterwards.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { projectRoot, refocus, screenshot, settled, useBrowser } from "./harness.mjs";

const withApp = useBrowser(before, after);
const desktopFile = ".config/Claude/claude_desktop_config.json";
const fakeServer = join(projectRoot, "tests/servers/fake_stdio_server.js");
const everything = join(projectRoot, "tests/servers/node_modules/@modelcontextprotocol/server-everything/dist/index.js");

async function openEditor(page) {
  await page.getByRole("button", { name: "+ Add server" }).click();
  return page.getByRole("dialog", { name: "Add server" });
}

describe("adding servers", () => {
  test("the npx template's package is a stand-in to replace, and a name with spaces warns", async () => {
    await withApp(
      (home) => home.grant("claude-desktop"),
      async ({ page }, home) => {
        const dialog = await openEditor(page);
        await dialog.getByLabel("Template").selectOption({ label: "Node package (npx)" });
        await dialog.getByLabel("Name", { exact: true }).fill("my server");
        await dialog.getByText("A name with spaces is hard to use in Claude's commands: use dashes instead, like my-server.").waitFor();
        await dialog.getByLabel("Name", { exact: true }).fill("my-server");
        await dialog.getByRole("button", { name: "Continue" }).click();
        await dialog.getByText("Replace “@scope/package-name” in the arguments with the server's package name.").waitFor();
        await dialog.getByLabel("Arguments").fill("-y\n@acme/server");
        await dialog.getByRole("button", { name: "Continue" }).click();
        await dialog.getByRole("button", { name: "Allow and add" }).click();
        await page.getByRole("dialog", { name: "Apply changes to Claude" }).waitFor();
        assert.deepEqual(home.json(desktopFile).mcpServers["my-server"], { command: "npx", args: ["-y", "@acme/server"] });
      },
    );
  });

  test("from the mcp-remote template to Claude Desktop, through the review step", async () => {
    await withApp(
      (home) => home.grant("claude-desktop"),
      async ({ page }, home) => {
        const dialog = await openEditor(page);
        await dialog.getByLabel("Template").selectOption({ label: "Remote URL (via mcp-remote)" });
        await dialog.getByLabel("Name", { exact: true }).fill("acme");
        await dialog.getByRole("button", { name: "Continue" }).click();
        await dialog.getByText("This server needs a few details").waitFor();
        const add = dialog.getByRole("button", { name: "Allow and add" });
        assert.equal(await add.isDisabled(), true);
        await dialog.getByLabel("Auth header", { exact: true }).fill("Bearer s3cret");
        await dialog.getByLabel("Server URL", { exact: true }).fill("https://mcp.acme.test/mcp");
        await dialog.getByText("Connects to").waitFor();
        await screenshot(page, "review-light");
        await add.click();
        await page.getByRole("dialog", { name: "Apply changes to Claude" }).waitFor();
        assert.deepEqual(home.json(desktopFile).mcpServers.acme, {
          command: "npx",
          args: ["-y", "mcp-remote", "https://mcp.acme.test/mcp", "--header", "Authorization:${AUTH_HEADER}"],
          env: { AUTH_HEADER: "Bearer s3cret" },
        });
      },
    );
  });

  test("from the npx template to VS Code, written with type stdio", async () => {
    await withApp(
      (home) => home.grant("vscode"),
      async ({ page }, home) => {
        await page.getByRole("button", { name: "VS Code · Copilot" }).click();
        const dialog = await openEditor(page);
        await dialog.getByLabel("Name", { exact: true }).fill("weather");
        await dialog.getByLabel("Arguments").fill("-y\n@acme/weather-mcp");
        await dialog.getByRole("button", { name: "Continue" }).click();
        await dialog.getByText("Allow Morvane to add this server to VS Code?").waitFor();
        await dialog.getByRole("button", { name: "Allow and add" }).click();
        await page.getByRole("dialog", { name: "Apply changes to VS Code" }).waitFor();
        assert.deepEqual(home.json(".config/Code/User/mcp.json").servers.weather, {
          command: "npx",
          args: ["-y", "@acme/weather-mcp"],
          type: "stdio",
        });
      },
    );
  });

  test("three pasted servers where one cannot be saved", async () => {
    await withApp(
      (home) => home.grant("claude-desktop"),
      async ({ page }, home) => {
        const dialog = await openEditor(page);
        await dialog.getByRole("button", { name: "Paste JSON" }).click();
        await dialog
          .getByLabel("Paste from a README or another config")
          .fill(JSON.stringify({ mcpServers: { one: { command: "uvx", args: ["one"] }, "bad/name": { command: "x" }, two: { command: "uvx" } } }));
        await dialog.getByText("Found 3 servers. They'll all be added.").waitFor();
        await dialog.getByRole("button", { name: "Continue" }).click();
        await dialog.getByRole("button", { name: "Allow and add" }).click();
        await page
          .getByRole("status")
          .filter({ hasText: 'Added one, two. Not saved: bad/name: "bad/name" is not a valid server name' })
          .waitFor();
        assert.deepEqual(Object.keys(home.json(desktopFile).mcpServers), ["one", "two"]);
      },
    );
  });

  test("a claude mcp add command pasted for Claude Code", async () => {
    await withApp(
      (home) => home.grant("claude-code"),
      async ({ page }, home) => {
        await page.getByRole("button", { name: "Claude Code", exact: true }).click();
        const dialog = await openEditor(page);
        await dialog.getByRole("button", { name: "Paste JSON" }).click();
        await dialog.getByRole("textbox").fill("claude mcp add --transport http linear https://mcp.linear.app/mcp");
        await dialog.getByText("Looks good.").waitFor();
        await dialog.getByRole("button", { name: "Continue" }).click();
        await dialog.getByRole("button", { name: "Allow and add" }).click();
        await page.getByRole("dialog", { name: "Apply changes to Claude" }).waitFor();
        assert.deepEqual(home.json(".claude.json").mcpServers.linear, { type: "http", url: "https://mcp.linear.app/mcp" });
      },
    );
  });
});

describe("editing servers", () => {
  test("a Gemini CLI httpUrl server is edited as a remote URL and written back as httpUrl", async () => {
    await withApp(
      (home) => {
        home.grant("gemini");
        home.write(".gemini/settings.json", { theme: "x", mcpServers: { docs: { httpUrl: "https://docs.test/mcp", timeout: 5 } } });
      },
      async ({ page }, home) => {
        await page.getByRole("button", { name: "Gemini CLI" }).click();
        await page.getByRole("button", { name: "Edit" }).click();
        const dialog = page.getByRole("dialog", { name: "Edit server" });
        assert.equal(await dialog.getByRole("button", { name: "Remote URL" }).getAttribute("aria-pressed"), "true");
        await dialog.getByLabel("Server URL").fill("https://docs2.test/mcp");
        await dialog.getByRole("button", { name: "Save" }).click();
        await page.getByRole("status").filter({ hasText: "Saved docs." }).waitFor();
        assert.deepEqual(home.json(".gemini/settings.json"), { theme: "x", mcpServers: { docs: { httpUrl: "https://docs2.test/mcp", timeout: 5 } } });
      },
    );
  });

  test("renaming keeps the server's place and the keys the form does not show", async () => {
    await withApp(
      (home) => {
        home.grant("cursor");
        home.write(".cursor/mcp.json", { mcpServers: { a: { command: "uvx", args: ["a"], disabled: false }, b: { command: "uvx" } } });
      },
      async ({ page }, home) => {
        await page.getByRole("button", { name: "Cursor" }).click();
        await page.getByRole("button", { name: "Edit" }).first().click();
        const dialog = page.getByRole("dialog", { name: "Edit server" });
        await dialog.getByLabel("Name", { exact: true }).fill("renamed");
        await dialog.getByRole("button", { name: "Save" }).click();
        await page.getByRole("main").getByText("renamed", { exact: true }).waitFor();
        assert.deepEqual(home.json(".cursor/mcp.json").mcpServers, {
          renamed: { command: "uvx", args: ["a"], disabled: false, type: "stdio" },
          b: { command: "uvx" },
        });
      },
    );
  });

  test("the notice that asks for a restart moves no row", async () => {
    await withApp(
      (home) => {
        home.grant("claude-desktop");
        home.write(desktopFile, { mcpServers: { a: { command: "uvx" }, b: { command: "npx" }, c: { command: "node" } } });
      },
      async ({ page }) => {
        const row = page.getByRole("switch", { name: "Disable c" });
        await row.waitFor();
        const before = await row.boundingBox();
        await page.getByRole("switch", { name: "Disable a" }).click();
        // Claude Desktop isn't installed on the test machine: the notice offers no restart of it.
        await page.getByText("Saved. Claude Desktop isn't installed here: it loads your changes when you install and open it.").waitFor();
        assert.equal(await page.getByRole("button", { name: /Restart Claude|Open Claude/ }).count(), 0);
        assert.deepEqual(await row.boundingBox(), before);
      },
    );
  });

  test("switching a server off and on again brings it back where it stood", async () => {
    await withApp(
      (home) => {
        home.grant("cursor");
        home.write(".cursor/mcp.json", { mcpServers: { a: { command: "uvx" }, b: { command: "npx" } } });
      },
      async ({ page }, home) => {
        await page.getByRole("button", { name: "Cursor" }).click();
        await page.getByRole("switch", { name: "Disable a" }).click();
        await page.getByText("1 of 2 on").waitFor();
        await settled(page);
        assert.deepEqual(Object.keys(home.json(".cursor/mcp.json").mcpServers), ["b"]);
        await page.getByRole("switch", { name: "Enable a" }).click();
        await page.getByText("2 of 2 on").waitFor();
        await settled(page);
        assert.deepEqual(Object.keys(home.json(".cursor/mcp.json").mcpServers), ["a", "b"]);
      },
    );
  });
});

describe("scopes", () => {
  test("a Cursor project folder chosen through the folder picker", async () => {
    let folder;
    await withApp(
      (home) => {
        home.grant("cursor");
        folder = join(home.root, "site");
        home.write(join(folder, "README"), "x");
      },
      async (app, home) => {
        const { page } = app;
        await page.getByRole("button", { name: "Cursor" }).click();
        app.setPickedFolder(folder);
        await page.getByLabel("Cursor scope").selectOption("__add__");
        await page.getByText("Saved in the project's .cursor/mcp.json", { exact: false }).waitFor();
        const dialog = await openEditor(page);
        await dialog.getByLabel("Name", { exact: true }).fill("shared");
        await dialog.getByLabel("Command").fill("uvx");
        await dialog.getByLabel("Arguments").fill("shared-server");
        await dialog.getByRole("button", { name: "Continue" }).click();
        await dialog.getByRole("button", { name: "Allow and add" }).click();
        await page.getByRole("dialog", { name: "Apply changes to Cursor" }).waitFor();
        assert.deepEqual(home.json(join(folder, ".cursor/mcp.json")).mcpServers.shared, { command: "uvx", args: ["shared-server"], type: "stdio" });
        assert.deepEqual(home.json(home.dataDir + "/settings.json").projects, { "cursor-projects": [folder] });
      },
    );
  });

  test("Claude Code's scopes list each existing project twice", async () => {
    let site;
    await withApp(
      (home) => {
        home.grant("claude-code");
        site = join(home.root, "site");
        home.write(join(site, ".mcp.json"), { mcpServers: { team: { command: "npx" } } });
        home.write(".claude.json", { mcpServers: { mine: { command: "uvx" } }, projects: { [site]: { mcpServers: {} }, "/gone/away": {} } });
      },
      async ({ page }) => {
        await page.getByRole("button", { name: "Claude Code", exact: true }).click();
        const picker = page.getByLabel("Claude Code scope");
        await picker.locator("option", { hasText: "site: shared with team · 1" }).waitFor({ state: "attached" });
        assert.equal(await picker.locator("option", { hasText: "away" }).count(), 0);
        await picker.selectOption("project:" + site);
        await page.getByText("team", { exact: true }).waitFor();
      },
    );
  });
});

describe("the clipboard offer", () => {
  test("offers a copied snippet once and adds it through the review", async () => {
    await withApp(
      (home) => home.grant("claude-desktop"),
      async (app, home) => {
        const { page } = app;
        await page.getByRole("heading", { name: "No MCP servers yet" }).waitFor();
        app.setClipboard('{"mcpServers": {"notes": {"command": "uvx", "args": ["notes-mcp"]}}}');
        await refocus(page);
        await page.getByText("Found an MCP setup in your clipboard:").waitFor();
        await page.getByRole("button", { name: "Review and add" }).click();
        await page.getByRole("dialog", { name: "Add server" }).getByRole("button", { name: "Allow and add" }).click();
        await page.getByRole("dialog", { name: "Apply changes to Claude" }).waitFor();
        assert.deepEqual(home.json(desktopFile).mcpServers.notes, { command: "uvx", args: ["notes-mcp"] });
        // Claude Desktop isn't installed here: the dialog says so instead of offering to open it.
        const apply = page.getByRole("dialog", { name: "Apply changes to Claude" });
        await apply.getByText("Claude Desktop isn't installed on this computer, so Morvane can't open it.", { exact: false }).waitFor({ timeout: 60000 });
        assert.equal(await apply.getByRole("button", { name: /Open Claude|Restart/ }).count(), 0);
        await page.getByRole("button", { name: "Later" }).click();
        await refocus(page);
        await page.getByText("notes", { exact: true }).waitFor();
        assert.equal(await page.getByText("Found an MCP setup in your clipboard:").count(), 0);
      },
    );
  });

  test("servers pasted into the editor and added are not offered again", async () => {
    const snippet = '{"mcpServers": {"notes": {"command": "uvx", "args": ["notes-mcp"]}}}';
    await withApp(
      (home) => home.grant("cursor"),
      async (app, home) => {
        const { page } = app;
        await page.getByRole("button", { name: "Cursor" }).click();
        await page.getByRole("heading", { name: "No MCP servers here" }).waitFor();
        const dialog = await openEditor(page);
        await dialog.getByRole("button", { name: "Paste JSON" }).click();
        await dialog.getByLabel("Paste from a README or another config").fill(snippet);
        app.setClipboard(snippet);
        await dialog.getByRole("button", { name: "Continue" }).click();
        await dialog.getByRole("button", { name: "Allow and add" }).click();
        const applying = page.getByRole("dialog", { name: "Apply changes to Cursor" });
        // Cursor's shape adds a type, so the clipboard's entry and the listed one differ.
        await applying.getByRole("button", { name: "Done" }).click({ timeout: 20000 });
        assert.deepEqual(home.json(".cursor/mcp.json").mcpServers.notes, { command: "uvx", args: ["notes-mcp"], type: "stdio" });
        await refocus(page);
        await page.getByText("notes", { exact: true }).waitFor();
        await page.waitForTimeout(500);
        assert.equal(await page.getByText("Found an MCP setup in your clipboard:").count(), 0);
      },
    );
  });

  test("Dismiss hides it for good, a new snippet brings it back", async () => {
    await withApp(
      (home) => home.grant("claude-desktop"),
      async (app) => {
        const { page } = app;
        app.setClipboard('{"a": {"command": "x"}}');
        await refocus(page);
        await page.getByRole("button", { name: "Dismiss" }).click();
        await refocus(page);
        await page.waitForTimeout(500);
        assert.equal(await page.getByRole("button", { name: "Dismiss" }).count(), 0);
        app.setClipboard('{"b": {"command": "y"}}');
        await refocus(page);
        await page.getByText("Found an MCP setup in your clipboard:").waitFor();
      },
    );
  });
});

describe("what a server offers", () => {
  test("shows the server, searches its tools, and runs one, asking first when it may change things", async () => {
    const sdkServer = join(projectRoot, "tests/servers/sdk_server.mjs");
    await withApp(
      (home) => {
        home.grant("cursor");
        home.write(".cursor/mcp.json", { mcpServers: { sdk: { command: "node", args: [sdkServer, "stdio"] } } });
      },
      async ({ page }) => {
        await page.getByRole("button", { name: "Cursor", exact: true }).click();
        await page.getByRole("button", { name: "Test", exact: true }).click();
        await page.getByRole("button", { name: "What it offers…" }).click();
        const dialog = page.getByRole("dialog", { name: "What sdk offers" });
        await dialog.getByRole("heading", { name: "SDK test server" }).waitFor();
        await dialog.getByText("2026-07-28").waitFor();
        await dialog.getByText("The server's instructions").click();
        await dialog.getByText("Adds numbers.").waitFor();
        await dialog.getByRole("button", { name: "Prompts (1)" }).click();
        await dialog.getByText("Says hello").waitFor();
        await dialog.getByRole("button", { name: "Tools (2)" }).click();
        await dialog.getByLabel("Search the tools").fill("greets");
        await dialog.getByText("Greets whoever answers").waitFor();
        assert.equal(await dialog.getByRole("button", { name: "Try add" }).count(), 0);
        await dialog.getByLabel("Search the tools").fill("");
        assert.ok(await dialog.getByText("read-only").isVisible());

        // A read-only tool runs at once; its answer comes with its structured result.
        await dialog.getByRole("button", { name: "Try add" }).click();
        const run = dialog.getByRole("button", { name: "Run", exact: true });
        assert.equal(await run.isDisabled(), true, "a and b are required");
        await dialog.getByLabel("a *").fill("2");
        await dialog.getByLabel("b *").fill("3");
        await run.click();
        await dialog.getByText("✓ Answered").waitFor({ timeout: 20000 });
        await dialog.locator(".tool-text").filter({ hasText: /^5$/ }).waitFor();
        await dialog.getByText('"sum": 5').waitFor();
        await screenshot(page, "tool-answered");

        // One that may change things asks first; its question is declined, as the tool says.
        await dialog.getByRole("button", { name: "Back to the list" }).click();
        await dialog.getByRole("button", { name: "Try greet" }).click();
        await dialog.getByRole("button", { name: "Run", exact: true }).click();
        await dialog.getByText("This tool may change things in sdk: run it?").waitFor();
        // Its questions during a run need the window's one backend: the window journeys answer them.
        await dialog.getByRole("button", { name: "Cancel" }).click();
        assert.equal(await dialog.getByText("This tool may change things in sdk: run it?").count(), 0);
        await dialog.getByRole("button", { name: "Close" }).click();
        await dialog.waitFor({ state: "detached" });
      },
    );
  });
});

describe("a tool's answer", () => {
  test("shows a picture the tool sends as a picture", async () => {
    await withApp(
      (home) => {
        home.grant("cursor");
        home.write(".cursor/mcp.json", { mcpServers: { everything: { command: "node", args: [everything] } } });
      },
      async ({ page }) => {
        await page.getByRole("button", { name: "Cursor", exact: true }).click();
        await page.getByRole("button", { name: "Test", exact: true }).click();
        await page.getByRole("button", { name: "What it offers…" }).click({ timeout: 30000 });
        const dialog = page.getByRole("dialog", { name: "What everything offers" });
        await dialog.getByLabel("Search the tools").fill("tiny image");
        await dialog.getByRole("button", { name: "Try get-tiny-image" }).click();
        await dialog.getByRole("button", { name: "Run", exact: true }).click();
        const confirm = dialog.getByRole("button", { name: "Run it" });
        if (await confirm.isVisible()) await confirm.click();
        const picture = dialog.getByRole("img", { name: "An image the tool answered" });
        await picture.waitFor({ timeout: 20000 });
        assert.ok(await picture.evaluate((image) => image.complete && image.naturalWidth > 0), "the picture did not load");
      },
    );
  });
});

describe("testing servers", () => {
  test("a fake server works and shows its name, version and tools", async () => {
    await withApp(
      (home) => {
        home.grant("claude-desktop");
        home.write(desktopFile, { mcpServers: { fake: { command: "node", args: [fakeServer, "answer"] } } });
      },
      async ({ page }) => {
        await page.getByRole("button", { name: "Test", exact: true }).click();
        await page.getByText(/✓ Works in \d+\.\ds · fake 1\.2\.3/).waitFor();
        await page.getByText("2 tools: first, second").waitFor();
      },
    );
  });

  test("a row's result belongs to its moment: it goes when its entry changes or the user leaves the app, and one that answers later never shows", async () => {
    await withApp(
      (home) => {
        home.grant("claude-desktop", "cursor");
        home.write(desktopFile, { mcpServers: { fake: { command: "node", args: [fakeServer, "answer"] }, slow: { command: "node", args: [fakeServer, "slow"] } } });
        home.write(".cursor/mcp.json", { mcpServers: { fake: { command: "node", args: [fakeServer, "answer"] } } });
      },
      async ({ page }, home) => {
        const fake = page.locator('li[data-server="fake"]');
        await fake.getByRole("button", { name: "Test", exact: true }).click();
        const result = page.getByText(/✓ Works in \d+\.\ds · fake 1\.2\.3/);
        await result.waitFor();
        // The entry changed behind the page's back: the result no longer speaks for it.
        home.write(desktopFile, { mcpServers: { fake: { command: "node", args: [fakeServer, "answer", "--other"] }, slow: { command: "node", args: [fakeServer, "slow"] } } });
        await refocus(page);
        await page.getByText(/answer --other/).waitFor();
        assert.equal(await result.count(), 0);

        await fake.getByRole("button", { name: "Test", exact: true }).click();
        await result.waitFor();
        await page.locator('li[data-server="slow"]').getByRole("button", { name: "Test", exact: true }).click();
        // Cursor has a server of the same name: Claude Desktop's result never shows on it.
        await page.getByRole("button", { name: "Cursor" }).click();
        await page.getByRole("heading", { name: "Cursor", exact: true }).waitFor();
        await fake.waitFor();
        assert.equal(await result.count(), 0);
        await page.getByRole("button", { name: "Claude Desktop" }).click();
        await fake.waitFor();
        await new Promise((done) => setTimeout(done, 3000));
        assert.equal(await page.locator(".test-box").count(), 0, "no result of before comes back");
      },
    );
  });

  test("a failing server shows why and its output", async () => {
    await withApp(
      (home) => {
        home.grant("claude-desktop");
        home.write(desktopFile, { mcpServers: { broken: { command: "node", args: [fakeServer, "exit-at-once"] } } });
      },
      async ({ page }) => {
        await page.getByRole("button", { name: "Test", exact: true }).click();
        await page.getByText(/✕ Failed after \d+\.\ds\. The server exited before answering\./).waitFor();
      },
    );
  });

  test("the reference server, from the editor", async () => {
    await withApp(
      (home) => home.grant("claude-desktop"),
      async ({ page }) => {
        const dialog = await openEditor(page);
        await dialog.getByLabel("Name", { exact: true }).fill("everything");
        await dialog.getByLabel("Command").fill("node");
        await dialog.getByLabel("Arguments").fill(everything);
        await dialog.getByRole("button", { name: "Test server" }).click();
        await dialog.getByText(/✓ Works in .* · mcp-servers\/everything/).waitFor({ timeout: 30000 });
        assert.ok(await dialog.getByText(/tools: .*echo/).isVisible());
      },
    );
  });
});

describe("testing every server", () => {
  test("tests the servers shown three at a time, and Cancel stops the rest", async () => {
    const servers = Object.fromEntries(["one", "two", "three", "four", "five"].map((name) => [name, { command: "node", args: [fakeServer] }]));
    await withApp(
      (home) => {
        home.grant("cursor");
        home.write(".cursor/mcp.json", { mcpServers: servers });
      },
      async (app) => {
        const { page, calls } = app;
        await page.getByRole("navigation").getByRole("button", { name: "Cursor" }).click();
        await page.locator('li[data-server="five"]').waitFor();
        const release = app.hold("test_server");
        await page.getByRole("button", { name: "Test all" }).click();
        await page.getByRole("button", { name: "Cancel tests (5 left)" }).waitFor();
        await page.waitForTimeout(300);
        assert.equal(calls.filter((call) => call.name === "test_server").length, 3, "three at once");
        release();
        await page.getByRole("button", { name: "Test all" }).waitFor();
        assert.equal(await page.getByText("✓ Works").count(), 5);
        assert.equal(calls.filter((call) => call.name === "test_server").length, 5);

        // A second round, cancelled while its first three run: the other two never start.
        const hold = app.hold("test_server");
        await page.getByRole("button", { name: "Test all" }).click();
        await page.getByRole("button", { name: /Cancel tests/ }).click();
        hold();
        await page.getByRole("button", { name: "Test all" }).waitFor();
        await page.waitForTimeout(500);
        assert.equal(calls.filter((call) => call.name === "test_server").length, 8);
        assert.ok(calls.filter((call) => call.name === "cancel_run").length >= 3);
      },
    );
  });
});
