// The five client apps, the keys the backend knows them by, and the texts that differ per app.

export type AppId = "claude-desktop" | "claude-code" | "cursor" | "vscode" | "gemini";

export const apps: { id: AppId; label: string }[] = [
  { id: "claude-desktop", label: "Claude Desktop" },
  { id: "claude-code", label: "Claude Code" },
  { id: "cursor", label: "Cursor" },
  { id: "vscode", label: "VS Code · Copilot" },
  { id: "gemini", label: "Gemini CLI" },
];

export function appLabel(id: string): string {
  return apps.find((app) => app.id === id)?.label ?? id;
}

// The name used inside sentences ("Shown in Cursor as the server's name").
export function shortAppName(id: AppId): string {
  const names: Record<AppId, string> = {
    "claude-desktop": "Claude",
    "claude-code": "Claude Code",
    cursor: "Cursor",
    vscode: "VS Code",
    gemini: "Gemini CLI",
  };
  return names[id];
}

// "user", "local:" + folder or "project:" + folder.
export type Scope = string;

export function clientKey(app: AppId, scope: Scope | undefined): string {
  return !scope || scope === "user" ? app : `${app}:${scope}`;
}

export function appOfKey(key: string): string {
  return key.split(":")[0];
}

export const applyHints: Partial<Record<AppId, string>> = {
  "claude-code": "Start a new Claude Code session and it's there. In a session that's already open, type /mcp to reconnect.",
  cursor:
    "Cursor reloads its MCP servers when the file changes. If one doesn't appear, open Cursor Settings → MCP and check it's switched on.",
  vscode:
    "VS Code picks up the change. Start the server from the tools menu in Chat, or run “MCP: List Servers” from the Command Palette.",
  gemini: "Gemini CLI loads MCP servers when it starts. Start a new gemini session, then run /mcp to see it.",
};

export const projectFiles: Partial<Record<AppId, string>> = {
  cursor: ".cursor/mcp.json",
  vscode: ".vscode/mcp.json",
  gemini: ".gemini/settings.json",
};
