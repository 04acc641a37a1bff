// The client apps, the keys the backend knows them by, and the texts that differ per app: one
// row per app, in the order the sidebar lists them.

export type AppId =
  | "claude-desktop"
  | "claude-code"
  | "cursor"
  | "vscode"
  | "gemini"
  | "codex"
  | "copilot"
  | "opencode"
  | "cline"
  | "windsurf"
  | "zed";

interface ProjectNotes {
  user: string;
  project: string;
}

export interface AppRow {
  id: AppId;
  label: string;
  // The name the review asks consent for, when not the label.
  consentName?: string;
  // The name used inside sentences ("Shown in Cursor as the server's name").
  short: string;
  // The file the access request says Morvane saves the servers in instead of the user.
  fileName: string;
  // What to do for a change to take effect (Claude Desktop is restarted from the page instead).
  applyHint?: string;
  // The app's file in a project folder, and the notes of the project picker.
  projectFile?: string;
  projectNotes?: ProjectNotes;
  // Claude Desktop starts every server itself: a remote one goes through mcp-remote.
  noRemote?: true;
  // The backend converts entries between this app's own shape and the common one the page edits.
  convertsEntries?: boolean;
}

export const apps: AppRow[] = [
  { id: "claude-desktop", label: "Claude Desktop", short: "Claude", fileName: "claude_desktop_config.json", noRemote: true },
  {
    id: "claude-code",
    label: "Claude Code",
    short: "Claude Code",
    fileName: ".claude.json",
    applyHint: "Start a new Claude Code session and it's there. In a session that's already open, type /mcp to reconnect.",
  },
  {
    id: "cursor",
    label: "Cursor",
    short: "Cursor",
    fileName: "mcp.json",
    applyHint:
      "Cursor reloads its MCP servers when the file changes. If one doesn't appear, open Cursor Settings → MCP and check it's switched on.",
    projectFile: ".cursor/mcp.json",
    projectNotes: {
      user: "Available in all your Cursor projects. Saved in ~/.cursor/mcp.json.",
      project:
        "Saved in the project's .cursor/mcp.json, so everyone who opens the project gets it (commit it to git). Don't put passwords here: use ${env:NAME}.",
    },
  },
  {
    id: "vscode",
    label: "VS Code · Copilot",
    consentName: "VS Code",
    short: "VS Code",
    fileName: "mcp.json",
    applyHint:
      "VS Code picks up the change. Start the server from the tools menu in Chat, or run “MCP: List Servers” from the Command Palette.",
    projectFile: ".vscode/mcp.json",
    projectNotes: {
      user: "Available in all your VS Code workspaces. Saved in your VS Code profile's mcp.json.",
      project:
        "Saved in the project's .vscode/mcp.json, shared with everyone who opens it. Don't put passwords here: VS Code can ask for them with ${input:…} prompts.",
    },
  },
  {
    id: "gemini",
    label: "Gemini CLI",
    short: "Gemini CLI",
    fileName: "settings.json",
    applyHint: "Gemini CLI loads MCP servers when it starts. Start a new gemini session, then run /mcp to see it.",
    projectFile: ".gemini/settings.json",
    projectNotes: {
      user: "Available in every Gemini CLI session. Saved in ~/.gemini/settings.json.",
      project:
        "Saved in the project's .gemini/settings.json, shared with everyone who opens it. Turning a server off uses Gemini's own “excluded” list.",
    },
  },
  {
    id: "codex",
    label: "Codex CLI",
    short: "Codex",
    fileName: "config.toml",
    applyHint: "Codex loads MCP servers when it starts. Start a new codex session, then type /mcp to see it.",
    projectFile: ".codex/config.toml",
    projectNotes: {
      user: "Available in every Codex session. Saved in ~/.codex/config.toml, beside your model and profiles, which are kept as they are.",
      project:
        "Saved in the project's .codex/config.toml. Codex reads it only in projects you've marked as trusted. Turning a server off writes “enabled = false”.",
    },
    convertsEntries: true,
  },
  {
    id: "copilot",
    label: "GitHub Copilot CLI",
    short: "Copilot CLI",
    fileName: "mcp-config.json",
    applyHint: "Copilot CLI loads MCP servers when it starts. Start a new copilot session, then type /mcp show to see it.",
    convertsEntries: true,
  },
  {
    id: "opencode",
    label: "opencode",
    short: "opencode",
    fileName: "opencode.json",
    applyHint: "opencode reads its settings when it starts. Quit opencode and start it again to use the change.",
    projectFile: "opencode.json",
    projectNotes: {
      user: "Available in every opencode session. Saved in ~/.config/opencode/opencode.json.",
      project:
        "Saved in the project's opencode.json, shared with everyone who opens it. Don't put passwords here: use {env:NAME}.",
    },
    convertsEntries: true,
  },
  {
    id: "cline",
    label: "Cline",
    short: "Cline",
    fileName: "cline_mcp_settings.json",
    applyHint:
      "Cline notices the change by itself. If a server doesn't appear, open Cline's MCP Servers view and press Restart beside it.",
    convertsEntries: true,
  },
  {
    id: "windsurf",
    label: "Windsurf",
    short: "Windsurf",
    fileName: "mcp_config.json",
    applyHint: "In Windsurf, open the MCP servers panel of Cascade and press Refresh to load the change.",
    convertsEntries: true,
  },
  {
    id: "zed",
    label: "Zed",
    short: "Zed",
    fileName: "settings.json",
    applyHint: "Zed applies changes to its settings at once. Open the Agent panel's settings to see the server's status.",
    projectFile: ".zed/settings.json",
    projectNotes: {
      user: "Available in every Zed window. Saved in Zed's settings.json, whose other settings are kept as they are.",
      project: "Saved in the project's .zed/settings.json, shared with everyone who opens it.",
    },
    convertsEntries: true,
  },
];

const rows = new Map(apps.map((row) => [row.id, row]));

export function appRow(id: AppId): AppRow {
  return rows.get(id)!;
}

export function appLabel(id: string): string {
  return rows.get(id as AppId)?.label ?? id;
}

export function shortAppName(id: AppId): string {
  return appRow(id).short;
}

// The apps with project files picked from a folder (Claude Code's projects have scopes of their own).
export function hasProjectPicker(id: AppId): boolean {
  return id !== "claude-code" && appRow(id).projectFile !== undefined;
}

export function reachesRemote(id: AppId): boolean {
  return !appRow(id).noRemote;
}

// "user", "local:" + folder or "project:" + folder.
export type Scope = string;

export function clientKey(app: AppId, scope: Scope | undefined): string {
  return !scope || scope === "user" ? app : `${app}:${scope}`;
}

export function appOfKey(key: string): string {
  return key.split(":")[0];
}
