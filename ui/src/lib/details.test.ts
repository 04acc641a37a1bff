import { describe, expect, it } from "vitest";
import { applyDetails, base64Utf8, detailComplete, humanizeKey, isPlaceholder, requiredDetails, type Detail } from "./details";
import { templates } from "./templates";

const template = (id: string) => templates.find((item) => item.id === id)!.entry;

describe("isPlaceholder", () => {
  it.each([
    ["", true],
    ["   ", true],
    ["YOUR_TOKEN", true],
    ["your-api-key", true],
    ["my key", true],
    ["replace_me", true],
    ["CHANGEME", true],
    ["xxxx", true],
    ["****", true],
    ["<api key>", true],
    ["[token]", true],
    ["{{secret}}", true],
    ["...", true],
    ["todo", true],
    ["https://mcp.example.com/mcp", true],
    ["https://yoursite.org", true],
    ["sk-live-abc123", false],
    ["https://mcp.linear.app/mcp", false],
    ["my_key", true],
    ["yourApiKey", true],
    ["myToken", true],
    ["xxx", false],
    ["mysql", false],
    ["mydb", false],
    ["mypassword", false],
    ["myteam.atlassian.net", false],
    ["https://mycompany.atlassian.net", false],
    ["@benborla29/mcp-server-mysql", false],
    ["MYSQL_PASS", false],
  ])("%j → %s", (text, placeholder) => expect(isPlaceholder(text)).toBe(placeholder));
});

describe("humanizeKey", () => {
  it.each([
    ["API_BASE_URL", "API base URL"],
    ["wp-user", "WP user"],
    ["github__token", "Github token"],
    ["ssh_key_id", "SSH key ID"],
  ])("%s → %s", (name, label) => expect(humanizeKey(name)).toBe(label));
});

function summary(details: Detail[]) {
  return details.map(({ id, kind, label, secret, value, prefix }) => ({ id, kind, label, secret, value, prefix }));
}

describe("requiredDetails", () => {
  it("asks nothing for arguments that are empty on purpose or real names", () => {
    expect(requiredDetails({ command: "node", args: ["-e", "x", "", " ", "@benborla29/mcp-server-mysql"] })).toEqual([]);
  });

  it("asks for the address and the bearer token of the Remote URL template", () => {
    expect(summary(requiredDetails(template("http")))).toEqual([
      { id: "url", kind: "url", label: "Server URL", secret: false, value: "https://mcp.example.com/mcp", prefix: undefined },
      { id: "header-Authorization", kind: "header", label: "Authorization token", secret: true, value: "", prefix: "Bearer " },
    ]);
  });

  it("asks for AUTH_HEADER and the address argument of the mcp-remote template", () => {
    expect(summary(requiredDetails(template("remote")))).toEqual([
      { id: "env-AUTH_HEADER", kind: "env", label: "Auth header", secret: true, value: "", prefix: undefined },
      { id: "arg-2", kind: "arg", label: "Server URL", secret: false, value: "https://mcp.example.com/mcp", prefix: undefined },
    ]);
  });

  it("asks once for a login in an argument that uses an unset variable", () => {
    const entry = { command: "npx", args: ["mcp-remote", "https://shop.test/wp-json/mcp", "--header", "Authorization: Basic ${WP_AUTH}"] };
    const details = requiredDetails(entry);
    expect(details.map((detail) => [detail.id, detail.label])).toEqual([["basic-env-WP_AUTH", "WordPress login"]]);
  });

  it("offers an option's placeholder value as a secret labelled by the option", () => {
    const details = requiredDetails({ command: "tool", args: ["--api-key", "YOUR_API_KEY"] });
    expect(summary(details)).toEqual([{ id: "arg-1", kind: "arg", label: "API key", secret: true, value: "", prefix: undefined }]);
  });

  it("asks nothing for real-looking values", () => {
    expect(requiredDetails({ command: "npx", args: ["-y", "pkg"], env: { API_KEY: "sk-live-1" } })).toEqual([]);
    expect(requiredDetails({ url: "https://mcp.linear.app/mcp", headers: { Authorization: "Bearer real-token" } })).toEqual([]);
  });
});

describe("detailComplete", () => {
  const base: Detail = { id: "x", kind: "url", label: "Server URL", secret: false, value: "" };
  it.each([
    [{ ...base, value: "https://mcp.example.com/mcp" }, false],
    [{ ...base, value: "https://real.test/mcp" }, true],
    [{ ...base, secret: true, value: "YOUR_TOKEN" }, true],
    [{ ...base, secret: true, value: "  " }, false],
    [{ ...base, kind: "basic", secret: true, value: "pw", username: " " }, false],
    [{ ...base, kind: "basic", secret: true, value: "pw", username: "ann" }, true],
  ] as [Detail, boolean][])("%j → %s", (detail, complete) => expect(detailComplete(detail)).toBe(complete));
});

describe("applyDetails", () => {
  it("puts a typed token behind the Bearer prefix and a new address in place", () => {
    const entry = template("http");
    const details = requiredDetails(entry).map((detail) =>
      detail.kind === "url" ? { ...detail, value: " https://real.test/mcp " } : { ...detail, value: "tok" },
    );
    expect(applyDetails(entry, details)).toEqual({ type: "http", url: "https://real.test/mcp", headers: { Authorization: "Bearer tok" } });
    expect(entry).toEqual(template("http"));
  });

  it("encodes a Basic login from the UTF-8 bytes into the variable and rewrites the argument", () => {
    const entry = { command: "npx", args: ["mcp-remote", "https://s.test", "--header", "Authorization: Basic ${AUTH}"] };
    const [login] = requiredDetails(entry);
    const applied = applyDetails(entry, [{ ...login, username: "José", value: "pässwörd" }]);
    expect(applied.env).toEqual({ AUTH: "Basic " + base64Utf8("José:pässwörd") });
    expect(base64Utf8("José:pässwörd")).toBe("Sm9zw6k6cMOkc3N3w7ZyZA==");
    expect((applied.args as string[])[3]).toBe("Authorization: ${AUTH}");
  });

  it("sets a login header and leaves an entry without args or env without them", () => {
    const entry = { url: "https://s.test/mcp", headers: { Authorization: "Basic <credentials>" } };
    const [login] = requiredDetails(entry);
    expect(applyDetails(entry, [{ ...login, username: "ann", value: "pw" }])).toEqual({
      url: "https://s.test/mcp",
      headers: { Authorization: "Basic " + base64Utf8("ann:pw") },
    });
  });
});
