import { describe, expect, it } from "vitest";
import { movableSecrets, offeredSecretName, usedByText } from "./keyring";

describe("movableSecrets", () => {
  it.each([
    [{ command: "npx", env: { GITHUB_TOKEN: "ghp_1", DEBUG: "1", API_KEY: "${KEY}" } }, ["GITHUB_TOKEN"]],
    [{ command: "npx", env: { OPENAI_API_KEY: "sk", DB_PASSWORD: "pw", EMPTY_TOKEN: " " } }, ["OPENAI_API_KEY", "DB_PASSWORD"]],
    [{ url: "https://x", headers: { Authorization: "Bearer t" } }, []],
    [{ command: "npx", env: { TOKEN: "{env:TOKEN}" } }, []],
    [{ command: "npx" }, []],
  ])("finds the plain secrets of %j", (entry, variables) => {
    expect(movableSecrets(entry)).toEqual(variables);
  });
});

describe("offeredSecretName", () => {
  it.each([
    ["github", "GITHUB_TOKEN", false, "github"],
    ["brave search", "BRAVE_API_KEY", true, "brave-search.brave_api_key"],
    ["@scope/server", "TOKEN", false, "scope-server"],
    ["***", "TOKEN", false, "secret"],
  ])("offers a keyring name for %s's %s", (server, variable, several, name) => {
    expect(offeredSecretName(server, variable, several)).toBe(name);
  });
});

describe("usedByText", () => {
  it("names each entry with its app, or says none uses it", () => {
    expect(usedByText([])).toBe("Not used by any entry");
    expect(
      usedByText([
        { client: "cursor", app: "Cursor", server: "github" },
        { client: "codex", app: "Codex CLI", server: "gh" },
      ]),
    ).toBe("github in Cursor, gh in Codex CLI");
  });
});
