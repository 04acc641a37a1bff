import { describe, expect, it } from "vitest";
import { entrySummary } from "./entries";
import { maskArguments, maskJson, maskText, maskValue } from "./masking";
import { shownValue } from "./overview";
import { shownEntry } from "../dialogs/CopyDialog";

// Secrets as they stand in servers' entries and in what servers and apps write.
const texts: [string, string][] = [
  ["https://api.example.com/mcp?api_key=sk-live-51HbQeR2xYz0AbCdEf", "https://api.example.com/mcp?api_key=••••"],
  ["Authorization: Bearer ghp_16C7e42F292c6912E7710c838347Ae178B4a", "Authorization: ••••"],
  ["https://user:hunter2@mcp.example.com/sse?token=t0k3n&region=eu", "https://user:••••@mcp.example.com/sse?token=••••&region=eu"],
  ["postgres://u:PASSWORD@db.internal:5432/app", "postgres://u:••••@db.internal:5432/app"],
  ["X-Custom: sk-proj-AbCdEfGhIjKlMnOpQr", "X-Custom: ••••"],
  ["[error] Server disconnected. Authorization: Bearer sk-secret-123", "[error] Server disconnected. Authorization: ••••"],
  ["header \"Basic dXNlcjpwdw==\" refused", "header \"Basic •••• refused"],
  ["BEARER abc", "BEARER ••••"],
  ["Bearer  token x", "Bearer  •••• x"],
  ["Bearer Bearer token", "Bearer •••• token"],
  ["starting with API_KEY=abc123 and PORT=3000", "starting with API_KEY=•••• and PORT=3000"],
  ['{"api_key": "abc", "region": "eu"}', '{"api_key": "••••", "region": "eu"}'],
  ["token: xoxb-1234567890-abcdefghij", "token: ••••"],
  ["Bearer ${GITHUB_TOKEN}", "Bearer ${GITHUB_TOKEN}"],
  ["API_KEY=${API_KEY}", "API_KEY=${API_KEY}"],
  ["nothing secret here: https://example.com/a?b=c", "nothing secret here: https://example.com/a?b=c"],
];

describe("one set of masking rules", () => {
  it.each(texts)("%s", (text, masked) => expect(maskText(text)).toBe(masked));

  it.each([
    ["GITHUB_TOKEN", "ghp_anything", "••••"],
    ["GITHUB_TOKEN", "${GITHUB_TOKEN}", "${GITHUB_TOKEN}"],
    ["DATABASE_URL", "postgres://u:PASSWORD@db/app", "postgres://u:••••@db/app"],
    ["X-Custom", "sk-live-AbCdEfGhIjKlMnOp", "••••"],
    ["REGION", "eu-west-1", "eu-west-1"],
  ])("a value under %s", (name, value, shown) => expect(maskValue(name, value)).toBe(shown));

  it("hides an option's secret by the option before it", () => {
    expect(maskArguments(["--token", "abc", "--api-key=sk-1", "-e", "API_KEY=abc", "-e", "MODE=fast", "next"])).toEqual([
      "--token", "••••", "--api-key=••••", "-e", "API_KEY=••••", "-e", "MODE=fast", "next",
    ]);
  });

  // The five the overview once showed, through each view that shows an entry's parts.
  const entry = {
    command: "npx",
    args: ["mcp-remote", "https://user:hunter2@mcp.example.com/sse?token=t0k3n", "--header", "Authorization: Bearer ghp_16C7e42F292c6912E7710c838347Ae178B4a", "https://a.example.com/?api_key=sk-live-51HbQeR2xYz0AbCdEf"],
    env: { DATABASE_URL: "postgres://u:PASSWORD@db.internal/app" },
    headers: { "X-Custom": "sk-proj-AbCdEfGhIjKlMnOpQr" },
  };
  const secrets = ["hunter2", "t0k3n", "ghp_16C7", "sk-live-51", "PASSWORD", "sk-proj-"];

  it.each([
    ["the server row", entrySummary(entry)],
    ["the overview's differences", ["args", "env.DATABASE_URL", "headers.X-Custom"].map((field) => shownValue(field, field === "args" ? entry.args : field.startsWith("env") ? entry.env.DATABASE_URL : entry.headers["X-Custom"])).join(" ")],
    ["the copy preview", JSON.stringify(shownEntry(entry))],
    ["a test's output", maskText(JSON.stringify(entry))],
    ["the whole entry as JSON", JSON.stringify(maskJson("", entry))],
  ])("%s shows none of them", (_, shown) => {
    for (const secret of secrets) expect(shown).not.toContain(secret);
    expect(shown).toContain("••••");
  });
});
