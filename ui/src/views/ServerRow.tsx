import { useState } from "react";
import { MoveToKeyringDialog } from "../dialogs/MoveToKeyringDialog";
import { ServerDetails } from "../dialogs/ServerDetails";
import { entrySummary, type Entry } from "../lib/entries";
import { movableSecrets } from "../lib/keyring";
import type { ServerItem, TestState } from "../lib/commands";
import type { RegistryUpdate } from "../lib/registry";
import { serverKind } from "../lib/serverKind";
import { RowMenu, type MenuAction } from "./RowMenu";
import { TestResultBox } from "./TestResultBox";

interface Props {
  server: ServerItem;
  // The entry a test runs, and the client it is listed under.
  testEntry: Entry;
  client: string;
  test: TestState | undefined;
  // The registry's newer version of the server, when it was added from there.
  update?: RegistryUpdate;
  onUpdate?(update: RegistryUpdate): void;
  toggling: boolean;
  showLogs: boolean;
  onToggle(): void;
  onTest(): void;
  onSignIn(): void;
  onCancelTest(): void;
  onLogs(): void;
  onEdit(): void;
  onCopy(): void;
  onDelete(): void;
  // The app's name in sentences, and what a move to the keyring left in the file.
  appName: string;
  onMovedToKeyring(servers: unknown[]): void;
}

export function ServerRow({ server, testEntry, client, test, update, onUpdate, toggling, showLogs, onToggle, onTest, onSignIn, onCancelTest, onLogs, onEdit, onCopy, onDelete, appName, onMovedToKeyring }: Props) {
  const summary = entrySummary(server.entry);
  // A command too long for the row opens in full on a click.
  const [whole, setWhole] = useState(false);
  const [details, setDetails] = useState(false);
  const [moving, setMoving] = useState(false);
  const movable = movableSecrets(server.entry).length > 0;
  const actions: MenuAction[] = [
    ...(showLogs ? [{ label: "Logs", onSelect: onLogs }] : []),
    { label: "Edit", onSelect: onEdit },
    { label: "Copy to…", onSelect: onCopy },
    ...(movable ? [{ label: "Move to the keyring…", onSelect: () => setMoving(true) }] : []),
    { label: "Delete", danger: true, onSelect: onDelete },
  ];
  return (
    <li className={server.enabled ? "server-row" : "server-row off"} data-server={server.name}>
      <button
        role="switch"
        aria-checked={server.enabled}
        aria-label={`${server.enabled ? "Disable" : "Enable"} ${server.name}`}
        title={server.enabled ? "Turn off" : "Turn on"}
        className="switch"
        // Busy, not disabled: a disabled control drops the keyboard focus.
        aria-disabled={toggling}
        onClick={() => !toggling && onToggle()}
      >
        <span className="knob" />
      </button>
      <div className="server-main">
        <div className="server-title">
          <span className="server-name">{server.name}</span> <span className="badge">{serverKind(server.entry)}</span>
          {update && (
            <span className="update-note">
              Update available ({update.version} → {update.latest}){" "}
              <button className="ghost small" onClick={() => onUpdate?.(update)}>
                Update
              </button>
            </span>
          )}
        </div>
        <button
          className={whole ? "summary whole" : "summary"}
          title={whole ? undefined : summary}
          aria-expanded={whole}
          onClick={() => setWhole(!whole)}
        >
          {summary}
        </button>
        {test && <TestResultBox state={test} entry={server.entry} onSignIn={onSignIn} onCancel={onCancelTest} onDetails={() => setDetails(true)} />}
        {moving && (
          <MoveToKeyringDialog server={server} client={client} appName={appName} onClose={() => setMoving(false)} onMoved={onMovedToKeyring} />
        )}
        {details && typeof test === "object" && test.details && (
          <ServerDetails name={server.name} entry={testEntry} client={client} offer={test.details} onClose={() => setDetails(false)} />
        )}
      </div>
      <div className="row-actions">
        <button className="ghost small" disabled={test === "running" || test === "signing-in"} onClick={onTest}>
          Test
        </button>
        <span className="wide-actions">
          {showLogs && (
            <button className="ghost small" onClick={onLogs}>
              Logs
            </button>
          )}
          <button className="ghost small" data-action="edit" onClick={onEdit}>
            Edit
          </button>
          <button className="ghost small" aria-label={`Copy ${server.name} to other apps`} onClick={onCopy}>
            Copy to…
          </button>
          {movable && (
            <button className="ghost small" aria-label={`Move ${server.name}'s secrets to the keyring`} onClick={() => setMoving(true)}>
              Move to the keyring…
            </button>
          )}
          <button className="ghost small danger-text" onClick={onDelete}>
            Delete
          </button>
        </span>
        <span className="narrow-actions">
          <RowMenu label={`More actions for ${server.name}`} actions={actions} />
        </span>
      </div>
    </li>
  );
}
