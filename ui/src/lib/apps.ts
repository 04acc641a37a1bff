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
  | "zed"
  | "antigravity"
  | "kiro"
  | "qwen"
  | "goose"
  | "amp"
  | "factory"
  | "kilo"
  | "lmstudio"
  | "warp"
  | "junie"
  | "trae"
  | "visualstudio"
  | "crush"
  | "augment";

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
  {
    id: "antigravity",
    label: "Antigravity",
    short: "Antigravity",
    fileName: "mcp_config.json",
    applyHint: "In Antigravity, open Manage MCP Servers from the agent panel's menu and press Refresh to load the change.",
    convertsEntries: true,
  },
  {
    id: "kiro",
    label: "Kiro",
    short: "Kiro",
    fileName: "mcp.json",
    applyHint: "Kiro reconnects its MCP servers when the file is saved. Open the Kiro panel's MCP Servers view to see the server.",
    projectFile: ".kiro/settings/mcp.json",
    projectNotes: {
      user: "Available in every Kiro workspace and kiro-cli session. Saved in ~/.kiro/settings/mcp.json.",
      project:
        "Saved in the project's .kiro/settings/mcp.json, shared with everyone who opens it. Turning a server off writes “disabled”: true.",
    },
    convertsEntries: true,
  },
  {
    id: "qwen",
    label: "Qwen Code",
    short: "Qwen Code",
    fileName: "settings.json",
    applyHint: "Qwen Code loads MCP servers when it starts. Start a new qwen session, then run /mcp to see it.",
    projectFile: ".qwen/settings.json",
    projectNotes: {
      user: "Available in every Qwen Code session. Saved in ~/.qwen/settings.json.",
      project: "Saved in the project's .qwen/settings.json, shared with everyone who opens it.",
    },
    convertsEntries: true,
  },
  {
    id: "goose",
    label: "Goose",
    short: "Goose",
    fileName: "config.yaml",
    applyHint: "Goose loads its extensions when a session starts. Start a new goose session to use the change.",
    convertsEntries: true,
  },
  {
    id: "amp",
    label: "Amp",
    short: "Amp",
    fileName: "settings.json",
    applyHint: "Amp reads its settings when it starts. Start a new amp thread to use the change.",
    projectFile: ".amp/settings.json",
    projectNotes: {
      user: "Available in every Amp thread. Saved under “amp.mcpServers” in ~/.config/amp/settings.json.",
      project: "Saved in the project's .amp/settings.json, shared with everyone who opens it.",
    },
    convertsEntries: true,
  },
  {
    id: "factory",
    label: "Factory Droid",
    short: "Droid",
    fileName: "mcp.json",
    applyHint: "Droid loads MCP servers when it starts. Start a new droid session, then type /mcp to see it.",
    projectFile: ".factory/mcp.json",
    projectNotes: {
      user: "Available in every Droid session. Saved in ~/.factory/mcp.json.",
      project: "Saved in the project's .factory/mcp.json, shared with everyone who opens it.",
    },
    convertsEntries: true,
  },
  {
    id: "kilo",
    label: "Kilo Code",
    short: "Kilo Code",
    fileName: "kilo.jsonc",
    applyHint: "Kilo Code reads its settings when it starts. Quit it and start it again to use the change.",
    projectFile: "kilo.jsonc",
    projectNotes: {
      user: "Available in every Kilo Code session. Saved in ~/.config/kilo/kilo.jsonc.",
      project: "Saved in the project's kilo.jsonc, shared with everyone who opens it. Don't put passwords here: use {env:NAME}.",
    },
    convertsEntries: true,
  },
  {
    id: "lmstudio",
    label: "LM Studio",
    short: "LM Studio",
    fileName: "mcp.json",
    applyHint: "LM Studio reloads mcp.json when it changes. Open the Program tab of the chat's side panel to see the server.",
    convertsEntries: true,
  },
  {
    id: "warp",
    label: "Warp",
    short: "Warp",
    fileName: ".mcp.json",
    applyHint: "Open Warp's MCP servers page (Settings → MCP Servers) and start the server there.",
    projectFile: ".warp/.mcp.json",
    projectNotes: {
      user: "Available in every Warp window. Saved in ~/.warp/.mcp.json.",
      project: "Saved in the project's .warp/.mcp.json, shared with everyone who opens it.",
    },
    convertsEntries: true,
  },
  {
    id: "junie",
    label: "Junie",
    short: "Junie",
    fileName: "mcp.json",
    applyHint: "Junie loads MCP servers when a task starts. Open Junie's MCP settings to see the server.",
    projectFile: ".junie/mcp/mcp.json",
    projectNotes: {
      user: "Available in every project Junie works on. Saved in ~/.junie/mcp/mcp.json.",
      project: "Saved in the project's .junie/mcp/mcp.json, shared with everyone who opens it.",
    },
    convertsEntries: true,
  },
  {
    id: "trae",
    label: "Trae",
    short: "Trae",
    fileName: "mcp.json",
    applyHint: "In Trae, open the MCP panel of the AI chat's settings to see the server.",
    projectFile: ".trae/mcp.json",
    projectNotes: {
      user: "Available in every Trae workspace. Saved in Trae's own mcp.json.",
      project: "Saved in the project's .trae/mcp.json. Trae reads it only where you've turned project MCP on.",
    },
    convertsEntries: true,
  },
  {
    id: "visualstudio",
    label: "Visual Studio",
    short: "Visual Studio",
    fileName: ".mcp.json",
    applyHint: "Visual Studio picks up the change. Open the tools list in Copilot Chat's agent mode to see the server.",
    projectFile: ".vs/mcp.json",
    projectNotes: {
      user: "Available in every solution. Saved in .mcp.json in your user folder.",
      project: "Saved in the solution's .vs/mcp.json, beside the solution. Don't put passwords here: use ${env:NAME}.",
    },
    convertsEntries: true,
  },
  {
    id: "crush",
    label: "Crush",
    short: "Crush",
    fileName: "crush.json",
    applyHint: "Crush reads its settings when it starts. Quit crush and start it again to use the change.",
    projectFile: ".crush.json",
    projectNotes: {
      user: "Available in every Crush session. Saved in Crush's own crush.json.",
      project: "Saved in the project's .crush.json, shared with everyone who opens it. Turning a server off writes “disabled”: true.",
    },
    convertsEntries: true,
  },
  {
    id: "augment",
    label: "Augment (Auggie CLI)",
    consentName: "Augment",
    short: "Auggie",
    fileName: "settings.json",
    applyHint: "Auggie loads MCP servers when it starts. Start a new auggie session to use the change.",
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
