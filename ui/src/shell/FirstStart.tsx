import { useState } from "react";
import { commands, errorText } from "../lib/commands";
import type { OverviewApp } from "../lib/overview";

interface Props {
  found: OverviewApp[];
  onDone(): void;
}

// The first start: the apps found on this computer, each ticked with its file named, allowed in
// one step. Morvane reads none of them before this.
export function FirstStart({ found, onDone }: Props) {
  const [ticked, setTicked] = useState<string[]>(found.map((app) => app.client));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const allow = async () => {
    setBusy(true);
    setError(null);
    try {
      for (const client of ticked) await commands.setAccess(client, true);
      onDone();
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
    }
  };
  const toggle = (client: string) => setTicked((all) => (all.includes(client) ? all.filter((each) => each !== client) : [...all, client]));
  return (
    <section className="gate first-start">
      <h1>Welcome to Morvane</h1>
      <p>
        These apps have MCP settings on this computer. Morvane reads and changes only the files you allow, and backs each one up
        before every change.
      </p>
      <fieldset className="copy-targets">
        <legend>Apps found</legend>
        {found.map((app) => (
          <label key={app.client} className="check-row">
            <input type="checkbox" checked={ticked.includes(app.client)} onChange={() => toggle(app.client)} />
            <span>
              <b>{app.app}</b> <span className="mono muted">{app.path}</span>
            </span>
          </label>
        ))}
      </fieldset>
      {error && <p className="bad-text">{error}</p>}
      <div className="gate-actions">
        <button className="primary" data-autofocus disabled={busy || ticked.length === 0} onClick={() => void allow()}>
          {busy ? "Allowing…" : "Allow access to the apps found"}
        </button>
        <button className="ghost" disabled={busy} onClick={onDone}>
          Not now
        </button>
      </div>
      <p className="muted">Each other app asks when you open it. Access can be revoked at any time.</p>
    </section>
  );
}
