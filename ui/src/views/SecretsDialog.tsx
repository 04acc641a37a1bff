import { useCallback, useEffect, useRef, useState } from "react";
import { Dialog } from "../dialogs/Dialog";
import { commands, errorText } from "../lib/commands";
import { secretNamePattern, type KeyringState } from "../lib/keyring";
import { SecretRow } from "./SecretRow";

// Morvane's secrets in the system's keyring: names and the entries using each, never a value
// unless one is asked for. Without a keyring, or with a locked one, it says so and offers nothing
// it can't do.
export function SecretsDialog({ onClose }: { onClose(): void }) {
  const [state, setState] = useState<KeyringState | null>(null);
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");
  const [name, setName] = useState("");
  const [value, setValue] = useState("");
  const open = useRef(true);
  const load = useCallback(() => {
    commands.listSecrets().then(
      (answer) => open.current && setState(answer),
      (failure) => open.current && setError(errorText(failure)),
    );
  }, []);
  useEffect(() => {
    load();
    return () => void (open.current = false);
  }, [load]);
  const changed = (message: string) => {
    setNotice(message);
    load();
  };
  const add = async () => {
    setError("");
    try {
      await commands.setSecret(name, value);
      changed(`${name} is set.`);
      setName("");
      setValue("");
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  const ready = state?.available && !state.locked;
  return (
    <Dialog label="Secrets in the keyring" onDismiss={onClose} head={<h2>Secrets in the keyring</h2>} foot={<><span className="spacer" /><button className="primary" onClick={onClose}>Close</button></>}>
      <p className="muted">
        Servers whose entries run through Morvane's launcher get these in their environment when their app starts them. Each entry names the secret; the value stays in the keyring.
      </p>
      {state === null && !error && <p className="muted">Reading the keyring…</p>}
      {state?.message && (
        <p className="notice" role="status">
          {state.message}
        </p>
      )}
      {state && state.available && state.secrets.length === 0 && <p className="muted">No secrets yet.</p>}
      {state && state.secrets.length > 0 && (
        <ul className="secret-list" aria-label="Secrets">
          {state.secrets.map((secret) => (
            <SecretRow key={secret.name} secret={secret} actions={Boolean(ready)} onChanged={changed} />
          ))}
        </ul>
      )}
      {ready && (
        <form className="secret-form add" onSubmit={(event) => (event.preventDefault(), void add())}>
          <input aria-label="Name of a new secret" placeholder="Name" value={name} onChange={(event) => setName(event.target.value)} />
          <input aria-label="Value of the new secret" placeholder="Value" type="password" autoComplete="off" value={value} onChange={(event) => setValue(event.target.value)} />
          <button className="ghost" disabled={!secretNamePattern.test(name) || value === ""}>
            Add secret
          </button>
        </form>
      )}
      {notice && <p role="status" className="muted">{notice}</p>}
      {error && (
        <p className="bad-text" role="alert">
          {error}
        </p>
      )}
    </Dialog>
  );
}
