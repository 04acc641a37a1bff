import { useState } from "react";
import { appLabel, appRow, shortAppName, type AppId } from "../lib/apps";
import type { ClientStatus } from "../lib/commands";
import { thisMachine } from "../lib/platform";

function intro(app: AppId): string {
  if (app === "claude-code") {
    return "Morvane manages Claude Code's MCP servers for you, so you never have to run “claude mcp add” or edit JSON. It needs your permission to read and change:";
  }
  if (app === "claude-desktop") {
    return "Morvane manages Claude's MCP servers for you, so you never have to open Settings → Developer or edit a JSON file. It needs your permission to read and change Claude's settings file:";
  }
  return `Morvane manages ${shortAppName(app)}'s MCP servers for you, so you never have to edit ${appRow(app).fileName} by hand. It needs your permission to read and change:`;
}

function filesText(app: AppId, path: string): string {
  if (app === "claude-code") return path + " and the .mcp.json file of a project, when you choose “shared with team”";
  const projectFile = appRow(app).projectFile;
  return projectFile ? `${path} and the ${projectFile} file of a project folder you choose` : path;
}

export function AccessGate({ app, status, onAllow }: { app: AppId; status: ClientStatus | null; onAllow(): Promise<void> }) {
  const [allowing, setAllowing] = useState(false);
  const allow = async () => {
    setAllowing(true);
    try {
      await onAllow();
    } finally {
      setAllowing(false);
    }
  };
  const machine = thisMachine();
  const promises: [string, string][] = [
    [
      "✓",
      app === "claude-code"
        ? "Changes only MCP server settings. Claude Code's other data in that file (history, trusted folders…) is kept exactly as it is."
        : `Changes only the MCP servers section. Your other ${appRow(app).short} settings are kept as they are.`,
    ],
    ["✓", "Makes a backup before every change, so you can undo anything from Backups."],
    ["✓", "Asks you to review and allow each new server before it's added."],
    [
      "✓",
      `When you copy a server's settings from a web page or another app, offers to add it. The clipboard is read only on ${machine}.`,
    ],
    ["✕", `Never uploads your settings, passwords or keys. Everything stays on ${machine}.`],
  ];
  return (
    <section className="gate">
      <img src="/brand/icon-orange-tile.svg" alt="" width={52} height={52} />
      <h1>Allow access to {appLabel(app)}?</h1>
      <p className="muted">{intro(app)}</p>
      <p className="muted mono breakable">{filesText(app, status?.config_path ?? "…")}</p>
      <ul className="promises">
        {promises.map(([mark, text]) => (
          <li key={text}>
            <span className={mark === "✓" ? "mark ok" : "mark bad"}>{mark}</span> {text}
          </li>
        ))}
      </ul>
      <div className="gate-actions">
        <button className="primary" disabled={allowing} onClick={() => void allow()}>
          {allowing ? "Allowing…" : "Allow access"}
        </button>
        <span className="muted">You can revoke this any time from the sidebar.</span>
      </div>
    </section>
  );
}
