import { useState } from "react";
import { commands, errorText, type ServerItem } from "../lib/commands";
import { movableSecrets, offeredSecretName, secretNamePattern } from "../lib/keyring";
import { Dialog } from "./Dialog";

interface Props {
  server: ServerItem;
  client: string;
  appName: string;
  onClose(): void;
  // The target's servers as now written.
  onMoved(servers: unknown[]): void;
}

interface Choice {
  variable: string;
  secret: string;
  move: boolean;
}

// "Move to the keyring": each plain secret of the server's environment, under the name it will
// have in the keyring; then the backups that still hold a moved value, each offered for deletion.
export function MoveToKeyringDialog({ server, client, appName, onClose, onMoved }: Props) {
  const variables = movableSecrets(server.entry);
  const [choices, setChoices] = useState<Choice[]>(() =>
    variables.map((variable) => ({ variable, secret: offeredSecretName(server.name, variable, variables.length > 1), move: true })),
  );
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [backups, setBackups] = useState<string[] | null>(null);
  const chosen = choices.filter((choice) => choice.move);
  const valid = chosen.length > 0 && chosen.every((choice) => secretNamePattern.test(choice.secret));
  const update = (index: number, change: Partial<Choice>) =>
    setChoices(choices.map((choice, at) => (at === index ? { ...choice, ...change } : choice)));

  const move = async () => {
    if (!valid || busy) return;
    setBusy(true);
    setError("");
    try {
      const moved = await commands.moveToKeyring(client, server.name, chosen.map(({ variable, secret }) => ({ variable, secret })));
      onMoved(moved.servers);
      setBackups(moved.backups);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  if (backups) return <BackupsStillHolding backups={backups} client={client} appName={appName} onClose={onClose} />;
  return (
    <Dialog
      label="Move to the keyring"
      size="small"
      onDismiss={busy ? undefined : onClose}
      onEnter={() => void move()}
      head={<h2>Move “{server.name}”'s secrets to the keyring</h2>}
      foot={
        <>
          <button className="ghost" onClick={onClose} disabled={busy}>
            Cancel
          </button>
          <span className="spacer" />
          <button className="primary" onClick={() => void move()} disabled={!valid || busy}>
            {busy ? "Moving…" : "Move to the keyring"}
          </button>
        </>
      }
    >
      <p>
        Each value goes into your system's keyring and leaves {appName}'s file. {appName} then starts the server through
        Morvane's launcher, which puts the value into the server's environment.
      </p>
      <ul className="keyring-moves">
        {choices.map((choice, index) => (
          <li key={choice.variable}>
            <label className="check">
              <input type="checkbox" checked={choice.move} onChange={(event) => update(index, { move: event.target.checked })} />
              <code>{choice.variable}</code>
            </label>
            <label className="keyring-name">
              <span>Name in the keyring</span>
              <input
                value={choice.secret}
                disabled={!choice.move}
                aria-invalid={choice.move && !secretNamePattern.test(choice.secret)}
                onChange={(event) => update(index, { secret: event.target.value })}
              />
            </label>
          </li>
        ))}
      </ul>
      {!valid && chosen.length > 0 && (
        <p className="bad-text">A name is 1 to 100 letters, digits, “_”, “-” or “.”.</p>
      )}
      {error && (
        <p className="bad-text" role="alert">
          {error}
        </p>
      )}
    </Dialog>
  );
}

function BackupsStillHolding({ backups, client, appName, onClose }: { backups: string[]; client: string; appName: string; onClose(): void }) {
  const [kept, setKept] = useState<Set<string>>(new Set());
  const [deleted, setDeleted] = useState(false);
  const [error, setError] = useState("");
  const chosen = backups.filter((name) => !kept.has(name));
  const remove = async () => {
    setError("");
    try {
      await commands.deleteBackups(client, chosen);
      setDeleted(true);
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  const toggle = (name: string) => {
    const next = new Set(kept);
    if (next.has(name)) next.delete(name);
    else next.add(name);
    setKept(next);
  };
  return (
    <Dialog
      label="Moved to the keyring"
      size="small"
      onDismiss={onClose}
      head={<h2>Moved to the keyring</h2>}
      foot={
        <>
          <span className="spacer" />
          {backups.length > 0 && !deleted ? (
            <>
              <button className="ghost" onClick={onClose}>
                Keep the backups
              </button>
              <button className="danger" disabled={chosen.length === 0} onClick={() => void remove()}>
                Delete {chosen.length === 1 ? "this backup" : `these ${chosen.length} backups`}
              </button>
            </>
          ) : (
            <button className="primary" onClick={onClose}>
              Done
            </button>
          )}
        </>
      }
    >
      <p>The value is gone from {appName}'s file: the entry now names the secret, and the keyring holds it.</p>
      {backups.length === 0 && <p className="muted">No backup of the file holds it.</p>}
      {backups.length > 0 && !deleted && (
        <>
          <p>Earlier backups of the file still hold the value. Delete them so it is nowhere in plain text:</p>
          <ul className="backup-choices">
            {backups.map((name) => (
              <li key={name}>
                <label className="check">
                  <input type="checkbox" checked={!kept.has(name)} onChange={() => toggle(name)} />
                  <code>{name}</code>
                </label>
              </li>
            ))}
          </ul>
        </>
      )}
      {deleted && <p role="status">The backups that held it are deleted.</p>}
      {error && (
        <p className="bad-text" role="alert">
          {error}
        </p>
      )}
    </Dialog>
  );
}
