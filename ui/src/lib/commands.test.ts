import { afterEach, describe, expect, it } from "vitest";
import { commands, errorText } from "./commands";

describe("the command layer", () => {
  const sent: [string, unknown][] = [];
  afterEach(() => {
    sent.length = 0;
    delete (globalThis as { window?: unknown }).window;
  });

  function fakeBridge() {
    (globalThis as { window?: unknown }).window = {
      morvane: {
        invoke: async (name: string, args: unknown) => {
          sent.push([name, args]);
          return null;
        },
        readClipboardText: async () => "",
      },
    };
  }

  it("sends the backend's names and camelCase arguments", async () => {
    fakeBridge();
    await commands.save("cursor", null, "a", { command: "x" });
    await commands.restore("vscode", "mcp.1.json");
    await commands.connectionStatus(["a"], 5);
    await commands.appProjects("gemini");
    await commands.restartClaude();
    expect(sent).toEqual([
      ["save_server", { client: "cursor", originalName: null, name: "a", entry: { command: "x" } }],
      ["restore_backup", { client: "vscode", fileName: "mcp.1.json" }],
      ["claude_connection_status", { names: ["a"], sinceMs: 5 }],
      ["app_projects", { appId: "gemini" }],
      ["restart_claude", {}],
    ]);
  });

  it("shows every failure as text by one rule", () => {
    expect(errorText("ACCESS_NOT_GRANTED")).toBe("ACCESS_NOT_GRANTED");
    expect(errorText(new Error("boom"))).toBe("boom");
    expect(errorText({ code: 1 })).toBe('{"code":1}');
  });
});
