import type { AnswerKind, FlaggedPath, Placeholder, PlaceholderAnswer, Resolution, SetupApp } from "../lib/setups";
import { appSummary } from "../lib/setups";

// One app's part of the import, like a copy's preview: what it adds, changes and leaves, and
// for each conflict whether the app's own server is kept, replaced or the file's renamed.
export function SetupAppPreview({ app, conflicts, onResolve }: { app: SetupApp; conflicts: Record<string, Resolution>; onResolve(name: string, resolution: Resolution): void }) {
  return (
    <section className="setup-app" aria-label={app.client.includes(":") ? `${app.app} · ${app.client.split(":").slice(2).join(":")}` : app.app}>
      <h3>
        {app.app}
        {app.client.includes(":") && <span className="muted mono"> {app.client.split(":").slice(2).join(":")}</span>}
      </h3>
      <p className={app.state === "ok" ? "muted" : "warn-text"}>{appSummary(app)}</p>
      {app.state === "ok" && (
        <ul className="setup-list">
          {app.add.map((each) => (
            <li key={`add ${each.name}`}>
              <span className="badge">new</span> {each.name}
              {!each.enabled && <span className="muted"> (off)</span>}
            </li>
          ))}
          {app.change.map((each) => {
            const resolution = conflicts[each.name] ?? "keep";
            const kind = typeof resolution === "string" ? resolution : "rename";
            return (
              <li key={`change ${each.name}`}>
                <span className="badge warn">differs</span> {each.name}{" "}
                <select
                  aria-label={`${each.name} in ${app.app}`}
                  value={kind}
                  onChange={(event) => {
                    const chosen = event.target.value;
                    onResolve(each.name, chosen === "rename" ? { rename: `${each.name}-2` } : (chosen as Resolution));
                  }}
                >
                  <option value="keep">Keep this computer's</option>
                  <option value="replace">Replace with the file's</option>
                  <option value="rename">Add the file's under another name</option>
                </select>
                {typeof resolution === "object" && (
                  <input
                    aria-label={`New name for ${each.name}`}
                    value={resolution.rename}
                    onChange={(event) => onResolve(each.name, { rename: event.target.value })}
                  />
                )}
              </li>
            );
          })}
          {app.leave.map((each) => (
            <li key={`leave ${each.name}`} className="muted">
              {each.name}: already the same
            </li>
          ))}
          {app.extra.length > 0 && <li className="muted">Only on this computer: {app.extra.join(", ")}</li>}
        </ul>
      )}
    </section>
  );
}

// A placeholder, asked once: its value, a variable that holds it, or a keyring entry.
export function PlaceholderField({ placeholder, answer, onAnswer }: { placeholder: Placeholder; answer?: PlaceholderAnswer; onAnswer(answer: PlaceholderAnswer): void }) {
  const kind = answer?.kind ?? "value";
  return (
    <div className="placeholder-field">
      <label htmlFor={`placeholder ${placeholder.name}`}>{placeholder.name}</label>
      <select aria-label={`How to fill ${placeholder.name}`} value={kind} onChange={(event) => onAnswer({ kind: event.target.value as AnswerKind, text: answer?.text ?? "" })}>
        <option value="value">Value</option>
        <option value="variable">Variable</option>
        <option value="keyring">Keyring entry</option>
      </select>
      <input
        id={`placeholder ${placeholder.name}`}
        type={kind === "value" ? "password" : "text"}
        autoComplete="off"
        placeholder={kind === "variable" ? placeholder.variable : ""}
        value={answer?.text ?? ""}
        onChange={(event) => onAnswer({ kind, text: event.target.value })}
      />
    </div>
  );
}

// A path of another system, with what it becomes here.
export function PathField({ flagged, to, onMap }: { flagged: FlaggedPath; to: string; onMap(to: string): void }) {
  return (
    <div className="path-field">
      <span className="mono">{flagged.path}</span>
      <span className="muted"> ({flagged.reason}, {flagged.server})</span>
      <input aria-label={`Map ${flagged.path} to`} placeholder="Path on this computer" value={to} onChange={(event) => onMap(event.target.value)} />
    </div>
  );
}
