// Journeys through the apps that write entries in shapes of their own, each checking the app's
// file afterwards: Codex's TOML, opencode's one command array, Cline's own off-switch.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { screenshot, settled, startSignInServer, useBrowser } from "./harness.mjs";

const withApp = useBrowser(before, after);
const codexFile = ".codex/config.toml";
const opencodeFile = ".config/opencode/opencode.json";
const clineFile = ".cline/data/settings/cline_mcp_settings.json";

async function openEditor(page) {
  await page.getByRole("button", { name: "+ Add server" }).click();
  return page.getByRole("dialog", { name: "Add server" });
}

// After an add, the apply dialog checks the server: it closes by itself when the check passed,
// and waits for Done when it failed.
async function closeApplyDialog(page, appName) {
  const dialog = page.getByRole("dialog", { name: `Apply changes to ${appName}` });
  await dialog.waitFor({ state: "attached" });
  await Promise.race([
    dialog.getByRole("button", { name: "Done" }).click({ timeout: 20000 }).catch(() => undefined),
    dialog.waitFor({ state: "detached", timeout: 20000 }),
  ]);
  await dialog.waitFor({ state: "detached" });
}

describe("apps with shapes of their own", () => {
  test("Codex: the GitHub template lands in config.toml beside the user's settings and comments", async () => {
    const original = '# my model\nmodel = "o3"\n\n[projects."/home/u/repo"]\ntrust_level = "trusted"\n';
    await withApp(
      (home) => {
        home.grant("codex");
        home.write(codexFile, original);
      },
      async ({ page }, home) => {
        await page.getByRole("button", { name: "Codex CLI" }).click();
        await page.getByRole("heading", { name: "Codex CLI", exact: true }).waitFor();
        const dialog = await openEditor(page);
        await dialog.getByLabel("Template").selectOption({ label: "GitHub (official)" });
        // A closed loopback port: the check after adding must not reach out.
        await dialog.getByLabel("Server URL").fill("http://127.0.0.1:9/mcp/");
        await dialog.getByRole("button", { name: "Continue" }).click();
        await dialog.getByText("This server needs a few details").waitFor();
        await dialog.locator(".details-box input").first().fill("ghp_secret");
        await dialog.getByText("Allow Morvane to add this server to Codex CLI?").waitFor();
        await dialog.getByRole("button", { name: "Allow and add" }).click();
        await closeApplyDialog(page, "Codex CLI");
        await page.getByText("http://127.0.0.1:9/mcp/  (Authorization: ••••)").waitFor();
        assert.equal(
          home.read(codexFile),
          original + '\n[mcp_servers.github]\nurl = "http://127.0.0.1:9/mcp/"\nhttp_headers = { Authorization = "Bearer ghp_secret" }\n',
        );
      },
    );
  });

  test("opencode: a pasted Claude-style snippet is written as opencode's own, with what it can't hold said first", async () => {
    await withApp(
      (home) => {
        home.grant("opencode");
        home.write(opencodeFile, { $schema: "https://opencode.ai/config.json", theme: "tokyonight" });
      },
      async ({ page }, home) => {
        await page.getByRole("button", { name: "opencode", exact: true }).click();
        const dialog = await openEditor(page);
        await dialog.getByRole("button", { name: "Paste JSON" }).click();
        await dialog.getByRole("textbox").fill(
          JSON.stringify({
            mcpServers: { files: { command: "/bin/false", args: ["--root", "/srv"], env: { LOG: "1" }, cwd: "/work" } },
          }),
        );
        await dialog.getByRole("button", { name: "Continue" }).click();
        await dialog.getByText("opencode has no setting for a server's working folder; \"/work\" was left out.").waitFor();
        await dialog.getByRole("button", { name: "Allow and add" }).click();
        await closeApplyDialog(page, "opencode");
        await page.getByText("files", { exact: true }).waitFor();
        assert.deepEqual(home.json(opencodeFile), {
          $schema: "https://opencode.ai/config.json",
          theme: "tokyonight",
          mcp: {
            files: { type: "local", command: ["/bin/false", "--root", "/srv"], environment: { LOG: "1" } },
          },
        });
      },
    );
  });

  test("Cline: a server is switched off with Cline's own flag and on again without it", async () => {
    await withApp(
      (home) => {
        home.grant("cline");
        home.write(clineFile, { mcpServers: { a: { command: "/bin/false", args: ["a"] }, b: { type: "streamableHttp", url: "http://127.0.0.1:9/mcp" } } });
      },
      async ({ page }, home) => {
        await page.getByRole("button", { name: "Cline", exact: true }).click();
        await page.getByRole("switch", { name: "Disable a" }).click();
        await page.getByText("1 of 2 on").waitFor();
        await settled(page);
        assert.deepEqual(home.json(clineFile).mcpServers.a, { command: "/bin/false", args: ["a"], disabled: true });
        await page.getByRole("button", { name: "Edit" }).first().click();
        const dialog = page.getByRole("dialog", { name: "Edit server" });
        await dialog.getByLabel("Arguments").fill("a\n--verbose");
        await dialog.getByRole("button", { name: "Save" }).click();
        await closeApplyDialog(page, "Cline");
        await page.getByText("/bin/false a --verbose").waitFor();
        assert.deepEqual(home.json(clineFile).mcpServers.a, { command: "/bin/false", args: ["a", "--verbose"], disabled: true });
        await page.getByRole("switch", { name: "Enable a" }).click();
        await page.getByText("2 of 2 on").waitFor();
        await settled(page);
        assert.deepEqual(home.json(clineFile).mcpServers, {
          a: { command: "/bin/false", args: ["a", "--verbose"] },
          b: { type: "streamableHttp", url: "http://127.0.0.1:9/mcp" },
        });
      },
    );
  });
});

describe("copying a server to other apps", () => {
  test("previews each app's own shape, asks for the missing key once, copies and notes each app's pending change", async () => {
    await withApp(
      (home) => {
        home.grant("claude-desktop", "codex", "cursor", "zed");
        home.write(".config/Claude/claude_desktop_config.json", {
          mcpServers: { files: { command: "/bin/false", args: ["--root", "/srv"], env: { API_KEY: "YOUR_API_KEY" } } },
        });
        home.write(".cursor/mcp.json", { mcpServers: { files: { command: "mine" } } });
      },
      async ({ page }, home) => {
        await page.getByRole("button", { name: "Copy files to other apps" }).click();
        const dialog = page.getByRole("dialog", { name: "Copy server" });
        // Codex, Zed and Windsurf have no file here: they are offered apart, under their fold.
        await dialog.getByText("Not found on this computer").click();
        await dialog.getByLabel("Codex CLI", { exact: true }).check();
        await dialog.getByLabel("Cursor", { exact: true }).check();
        await dialog.getByLabel("Zed", { exact: true }).check();
        await dialog.getByLabel("Windsurf", { exact: true }).check();
        await dialog.getByRole("button", { name: "Preview" }).click();
        await dialog.getByText("This server needs a few details").waitFor();
        await dialog.getByText("Already has a server named “files”.").waitFor();
        // An app Morvane may not change yet is allowed from here, and the preview asked again.
        await dialog.getByRole("button", { name: "Allow Morvane to change Windsurf" }).click();
        await dialog.locator(".copy-result").filter({ hasText: "Windsurf" }).getByText("Will be added.").waitFor();
        assert.equal(home.json(home.dataDir + "/settings.json").access.windsurf, true);
        await dialog.getByLabel("Copy under another name").check();
        await dialog.getByLabel("Name of the copy").fill("files-mine");
        const copyButton = dialog.getByRole("button", { name: "Copy", exact: true });
        assert.equal(await copyButton.isDisabled(), true);
        await dialog.locator(".details-box input").first().fill("k-123");
        // The preview shows where the key goes, never the key.
        await dialog.getByText('"API_KEY": "••••"').first().waitFor();
        assert.equal(await dialog.getByText("k-123").count(), 0);
        await screenshot(page, "copy-preview");
        await copyButton.click();
        await dialog.getByRole("button", { name: "Done" }).waitFor();
        assert.equal(await dialog.getByText("Copied.").count(), 3);
        await dialog.getByText("Copied as “files-mine”.").waitFor();
        // Each app says what it takes for the copy to show there.
        await dialog.getByText("Codex loads MCP servers when it starts.", { exact: false }).waitFor();
        await screenshot(page, "copy-done");
        await dialog.getByRole("button", { name: "Done" }).click();
        assert.equal(
          home.read(".codex/config.toml"),
          '[mcp_servers.files]\ncommand = "/bin/false"\nargs = ["--root", "/srv"]\nenv = { API_KEY = "k-123" }\n',
        );
        assert.deepEqual(home.json(".config/zed/settings.json").context_servers.files, {
          command: "/bin/false",
          args: ["--root", "/srv"],
          env: { API_KEY: "k-123" },
        });
        assert.deepEqual(home.json(".cursor/mcp.json").mcpServers.files, { command: "mine" });
        assert.deepEqual(home.json(".cursor/mcp.json").mcpServers["files-mine"], { command: "/bin/false", args: ["--root", "/srv"], env: { API_KEY: "k-123" }, type: "stdio" });
        assert.deepEqual(Object.keys(home.json(".codeium/windsurf/mcp_config.json").mcpServers), ["files"]);
        // The source keeps its placeholder: only the copies got the key.
        assert.equal(home.json(".config/Claude/claude_desktop_config.json").mcpServers.files.env.API_KEY, "YOUR_API_KEY");
        await page.getByRole("button", { name: "Codex CLI" }).click();
        await page.getByText("Codex loads MCP servers when it starts.", { exact: false }).waitFor();
        await page.getByText("/bin/false --root /srv").waitFor();
      },
    );
  });
});

describe("copying a secret into a project's shared file", () => {
  test("warns, and offers to write a reference to a variable instead", async () => {
    await withApp(
      (home) => {
        home.grant("claude-desktop", "cursor");
        home.write(".config/Claude/claude_desktop_config.json", {
          mcpServers: { docs: { command: "npx", args: ["-y", "docs-mcp", "postgres://me:hunter2@db.example/x"], env: { DOCS_API_KEY: "sk-live-123" } } },
        });
        mkdirSync(join(home.root, "repo"), { recursive: true });
        home.write(join(home.dataDir, "settings.json"), {
          access: { "claude-desktop": true, cursor: true },
          projects: { "cursor-projects": [join(home.root, "repo")] },
        });
      },
      async ({ page }, home) => {
        await page.getByRole("button", { name: "Copy docs to other apps" }).click();
        const dialog = page.getByRole("dialog", { name: "Copy server" });
        await dialog.getByLabel("Cursor · repo", { exact: true }).check();
        await dialog.getByRole("button", { name: "Preview" }).click();
        await dialog.getByText(".cursor/mcp.json is usually committed with the project; the secret in DOCS_API_KEY would be written in plain text.").waitFor();
        await dialog.getByLabel("Write references to variables instead of the secrets").check();
        await dialog.getByText('"DOCS_API_KEY": "${env:DOCS_API_KEY}"').waitFor();
        // A password inside an address is masked like any other secret.
        await dialog.getByText('"postgres://me:••••@db.example/x"').waitFor();
        assert.equal(await dialog.getByText("hunter2", { exact: false }).count(), 0);
        assert.equal(await dialog.getByText("the secret in DOCS_API_KEY", { exact: false }).count(), 0);
        await dialog.getByText("the password in an argument's address would be written in plain text.", { exact: false }).waitFor();
        await dialog.getByRole("button", { name: "Copy", exact: true }).click();
        await dialog.getByRole("button", { name: "Done" }).waitFor();
        assert.deepEqual(home.json(join(home.root, "repo/.cursor/mcp.json")).mcpServers.docs.env, { DOCS_API_KEY: "${env:DOCS_API_KEY}" });
      },
    );
  });
});

// The sign-in server runs for one journey.
async function withSignInServer(journey) {
  const remote = await startSignInServer();
  try {
    await journey(remote);
  } finally {
    remote.stop();
  }
}

describe("servers that sign in through the browser", () => {
  test("the test says so, offers “Sign in and test”, and shows the tools once signed in", async () => {
    await withSignInServer((remote) =>
      withApp(
        (home) => {
          home.grant("cursor");
          // The sign-in address is fetched instead of opened in a browser.
          home.env.MORVANE_BROWSER = "http";
          home.write(".cursor/mcp.json", { mcpServers: { hosted: { url: remote.url } } });
        },
        async ({ page }) => {
          await page.getByRole("button", { name: "Cursor", exact: true }).click();
          await page.getByRole("button", { name: "Test", exact: true }).click();
          await page
            .getByText("This server signs you in through your browser. Cursor does that the first time it connects; you can also sign in here to test it.")
            .waitFor();
          // Waiting for a sign-in is not a failure.
          assert.equal(await page.getByText("Needs sign-in.").count(), 1);
          assert.equal(await page.getByText("✕ Failed").count(), 0);
          await page.getByRole("button", { name: "Sign in and test" }).click();
          await page.getByText("2 tools: whoami, search").waitFor({ timeout: 20000 });
          assert.ok(await page.getByText("✓ Works").isVisible());
        },
      ),
    );
  });

  test("the check after adding one says it needs sign-in, and signs in from there", async () => {
    await withSignInServer((remote) =>
      withApp(
        (home) => {
          home.grant("cursor");
          home.env.MORVANE_BROWSER = "http";
        },
        async ({ page }, home) => {
          await page.getByRole("button", { name: "Cursor", exact: true }).click();
          await page.getByRole("button", { name: "+ Add server" }).click();
          const editor = page.getByRole("dialog", { name: "Add server" });
          await editor.getByRole("button", { name: "Paste JSON" }).click();
          await editor.locator("textarea").fill(JSON.stringify({ hosted: { url: remote.url } }));
          await editor.getByRole("button", { name: "Continue" }).click();
          await editor.getByRole("button", { name: "Allow and add" }).click();
          const apply = page.getByRole("dialog", { name: "Apply changes to Cursor" });
          await apply.getByRole("heading", { name: "Saved: sign in to use it" }).waitFor({ timeout: 20000 });
          await apply.getByText("needs sign-in.").waitFor();
          assert.equal(await apply.getByText("The check above failed", { exact: false }).count(), 0);
          await apply.getByRole("button", { name: "Sign in and test" }).click();
          // Signed in, the check passes: the dialog goes by itself.
          await apply.waitFor({ state: "detached", timeout: 20000 });
          assert.deepEqual(home.json(".cursor/mcp.json").mcpServers.hosted.url, remote.url);
        },
      ),
    );
  });
});
