import { describe, expect, it } from "vitest";
import { entryHosts, entrySummary, fromClientEntry, toClientEntry } from "./entries";
import { isSecretName } from "./masking";
import { serverKind } from "./serverKind";

describe("isSecretName", () => {
  it.each([
    ["API_KEY", true],
    ["GITHUB_PERSONAL_ACCESS_TOKEN", true],
    ["Authorization", true],
    ["WP_APP_PASSWORD", true],
    ["session_id", true],
    ["DEBUG", false],
    ["BASE_URL", false],
  ])("%s → %s", (name, secret) => expect(isSecretName(name)).toBe(secret));
});

describe("entrySummary", () => {
  it.each([
    ["masks an --api-key= value", { command: "npx", args: ["-y", "pkg", "--api-key=sk-1"] }, "npx -y pkg --api-key=••••"],
    ["masks the word after a --token option", { command: "tool", args: ["--token", "abc", "next"] }, "tool --token •••• next"],
    ["masks an authorization header line", { command: "npx", args: ["mcp-remote", "--header", "Authorization: Bearer x"] }, 'npx mcp-remote --header "Authorization: ••••"'],
    ["masks a bearer word", { command: "a", args: ["Bearer xyz"] }, 'a "Bearer ••••"'],
    ["quotes arguments with spaces", { command: "npx", args: ["/home/me/My Files"] }, 'npx "/home/me/My Files"'],
    ["never shows env values", { command: "uvx", args: ["x"], env: { KEY: "secret" } }, "uvx x"],
    ["a missing command is empty", { args: ["a"] }, " a"],
    ["a remote entry without headers", { url: "https://a/mcp" }, "https://a/mcp"],
    [
      "masks secret header names only",
      { url: "https://a/mcp", headers: { Authorization: "Bearer t", "X-Region": "eu" } },
      "https://a/mcp  (Authorization: ••••, X-Region)",
    ],
    ["reads Gemini's httpUrl", { httpUrl: "https://g/mcp" }, "https://g/mcp"],
    ["masks a secret query value of the address", { url: "https://a/mcp?api_key=sk-1&region=eu" }, "https://a/mcp?api_key=••••&region=eu"],
    ["masks a token in an argument's address", { command: "npx", args: ["mcp-remote", "https://a/sse?token=t0k"] }, "npx mcp-remote https://a/sse?token=••••"],
    ["masks -e NAME=value with a secret name", { command: "docker", args: ["run", "-e", "GITHUB_TOKEN=ghp_1", "-e", "DEBUG=1"] }, "docker run -e GITHUB_TOKEN=•••• -e DEBUG=1"],
    ["masks the password of a connection string", { command: "pg", args: ["postgres://me:hunter2@db.example/x"] }, "pg postgres://me:••••@db.example/x"],
    ["masks the password of an address", { url: "https://me:pw@a.example/mcp" }, "https://me:••••@a.example/mcp"],
    ["masks --env NAME=value with a secret name", { command: "x", args: ["--env", "API_KEY=k", "--env=DB_PASSWORD=p"] }, "x --env API_KEY=•••• --env=DB_PASSWORD=••••"],
  ])("%s", (_, entry, summary) => expect(entrySummary(entry)).toBe(summary));
});

describe("the client dialects", () => {
  it("Gemini's httpUrl comes in as url with type http and goes back without type", () => {
    const stored = { httpUrl: "https://g/mcp", headers: { A: "b" } };
    const common = fromClientEntry("gemini", stored);
    expect(common).toEqual({ url: "https://g/mcp", type: "http", headers: { A: "b" } });
    expect(toClientEntry("gemini", common)).toEqual(stored);
    expect(fromClientEntry("gemini", { url: "https://g/sse" })).toEqual({ url: "https://g/sse", type: "sse" });
    expect(toClientEntry("gemini", { url: "https://g/sse", type: "sse" })).toEqual({ url: "https://g/sse" });
  });

  it.each([
    [
      "Claude Desktop turns a remote entry into mcp-remote",
      "claude-desktop",
      { type: "http", url: "https://r/mcp", headers: { Authorization: "Bearer t" }, env: { A: "1" }, extra: 1 },
      { command: "npx", args: ["-y", "mcp-remote", "https://r/mcp", "--header", "Authorization: Bearer t"], env: { A: "1" } },
    ],
    ["Cursor drops type http of a remote entry", "cursor", { type: "http", url: "u" }, { url: "u" }],
    ["Cursor adds type stdio to a local entry", "cursor", { command: "npx" }, { command: "npx", type: "stdio" }],
    ["VS Code adds type stdio to a local entry", "vscode", { command: "npx" }, { command: "npx", type: "stdio" }],
    ["VS Code sets http on a remote entry", "vscode", { url: "u", type: "streamable-http" }, { url: "u", type: "http" }],
    ["Claude Code sets http on a remote entry", "claude-code", { url: "u" }, { url: "u", type: "http" }],
    ["Claude Code leaves a local entry alone", "claude-code", { command: "npx" }, { command: "npx" }],
  ] as const)("%s", (_, app, entry, converted) => expect(toClientEntry(app, { ...entry })).toEqual(converted));
});

describe("entryHosts", () => {
  it("finds the distinct hosts of the URL, arguments and env values in order", () => {
    expect(
      entryHosts({
        url: "https://a.example.org/mcp",
        args: ["--url=https://b.test:8443/x", 'say "http://a.example.org/y"'],
        env: { BASE: "https://c.test" },
      }),
    ).toEqual(["a.example.org", "b.test:8443", "c.test"]);
  });
});

describe("serverKind", () => {
  it.each([
    [{ url: "u", type: "sse" }, "remote · sse"],
    [{ httpUrl: "h" }, "remote"],
    [{ url: "u" }, "remote"],
    [{ command: "npx", args: ["-y", "mcp-remote", "u"] }, "remote"],
    [{ command: "C:\\Program Files\\nodejs\\npx.cmd" }, "node"],
    [{ command: "C:\\nodejs\\node.exe" }, "custom"],
    [{ command: "/usr/bin/python3" }, "python"],
    [{ command: "uvx" }, "python"],
    [{ command: "docker" }, "docker"],
    [{ command: "Docker" }, "custom"],
    [{}, "custom"],
  ])("%j → %s", (entry, kind) => expect(serverKind(entry)).toBe(kind));
});
