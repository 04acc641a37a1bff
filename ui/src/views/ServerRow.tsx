import { entrySummary } from "../lib/entries";
import type { ServerItem, TestState } from "../lib/commands";
import { serverKind } from "../lib/serverKind";
import { TestResultBox } from "./TestResultBox";

interface Props {
  server: ServerItem;
  test: TestState | undefined;
  toggling: boolean;
  showLogs: boolean;
  onToggle(): void;
  onTest(): void;
  onSignIn(): void;
  onLogs(): void;
  onEdit(): void;
  onCopy(): void;
  onDelete(): void;
}

export function ServerRow({ server, test, toggling, showLogs, onToggle, onTest, onSignIn, onLogs, onEdit, onCopy, onDelete }: Props) {
  const summary = entrySummary(server.entry);
  return (
    <li className={server.enabled ? "server-row" : "server-row off"}>
      <button
        role="switch"
        aria-checked={server.enabled}
        aria-label={`${server.enabled ? "Disable" : "Enable"} ${server.name}`}
        title={server.enabled ? "Turn off" : "Turn on"}
        className="switch"
        disabled={toggling}
        onClick={onToggle}
      >
        <span className="knob" />
      </button>
      <div className="server-main">
        <div className="server-title">
          <span className="server-name">{server.name}</span> <span className="badge">{serverKind(server.entry)}</span>
        </div>
        <div className="summary" title={summary}>
          {summary}
        </div>
        {test && <TestResultBox state={test} onSignIn={onSignIn} />}
      </div>
      <div className="row-actions">
        <button className="ghost small" disabled={test === "running" || test === "signing-in"} onClick={onTest}>
          Test
        </button>
        {showLogs && (
          <button className="ghost small" onClick={onLogs}>
            Logs
          </button>
        )}
        <button className="ghost small" onClick={onEdit}>
          Edit
        </button>
        <button className="ghost small" aria-label={`Copy ${server.name} to other apps`} onClick={onCopy}>
          Copy to…
        </button>
        <button className="ghost small danger-text" onClick={onDelete}>
          Delete
        </button>
      </div>
    </li>
  );
}
