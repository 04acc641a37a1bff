import { useState } from "react";
import { MoveToKeyringDialog } from "../dialogs/MoveToKeyringDialog";
import { ServerDetails } from "../dialogs/ServerDetails";
import { entrySummary, type Entry } from "../lib/entries";
import type { LastToolList, ServerItem, TestState } from "../lib/commands";
import { aboutTokens, countingNote, toolCosts, totalTokens } from "../lib/contextCost";
import { useTokenCounter } from "../lib/useTokenCounter";
import { movableSecrets } from "../lib/keyring";
import type { RegistryUpdate } from "../lib/registry";
import { serverKind } from "../lib/serverKind";
import { RowMenu, type MenuAction } from "./RowMenu";
import { Boundary } from "../dialogs/Boundary";
import { TestResultBox } from "./TestResultBox";

interface Props {
  server: ServerItem;
  // The entry a test runs, and the client it is listed under.
  testEntry: Entry;
  client: string;
  test: TestState | undefined;
  // The tools its last test saw, kept with the pins, for its cost when it isn't tested now.
  lastTools?: LastToolList | null;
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

export function ServerRow({ server, testEntry, client, test, lastTools, update, onUpdate, toggling, showLogs, onToggle, onTest, onSignIn, onCancelTest, onLogs, onEdit, onCopy, onDelete, appName, onMovedToKeyring }: Props) {
  const summary = entrySummary(server.entry);
  // A command too long for the row opens in full on a click.
  const [whole, setWhole] = useState(false);
  const [details, setDetails] = useState(false);
  const count = useTokenCounter();
  const tested = typeof test === "object" && test.ok && test.details ? test : null;
  const tools = tested?.details?.tools ?? lastTools?.tools;
  const cost = count && tools ? totalTokens(toolCosts(tools, count)) : null;
  const older = !tested && lastTools?.older_than_entry;
  const warnings = tested?.scan?.count ?? 0;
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
          {warnings > 0 && (
            <span className="badge warn-mark" title="What the server tells the model has warnings: see the test result">
              ⚠ {warnings}
            </span>
          )}
          {cost !== null && (
            <span
              className="cost"
              title={`${countingNote}${older ? " The tool list is older than the server's entry: test it again." : ""}${!tested && lastTools ? ` Tools as seen ${lastTools.seen_at.slice(0, 10)}.` : ""}`}
            >
              {aboutTokens(cost)}
              {older ? " (older list)" : ""}
            </span>
          )}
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
          <Boundary kind="dialog" onClose={() => setDetails(false)}>
            <ServerDetails name={server.name} entry={testEntry} client={client} offer={test.details} scan={test.scan} onClose={() => setDetails(false)} />
          </Boundary>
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
