import { useState } from "react";
import { commands, errorText } from "../lib/commands";
import { secretNamePattern, usedByText, type KeyringSecret } from "../lib/keyring";

interface Props {
  secret: KeyringSecret;
  // Only a keyring that is there and unlocked offers what changes it or shows a value.
  actions: boolean;
  onChanged(message: string): void;
}

type Mode = "idle" | "rename" | "set" | "delete";

// One secret by name, with the entries that use it; its value only after the user asks for it.
export function SecretRow({ secret, actions, onChanged }: Props) {
  const [mode, setMode] = useState<Mode>("idle");
  const [text, setText] = useState("");
  const [value, setValue] = useState<string | null>(null);
  const [error, setError] = useState("");
  const run = async (step: () => Promise<unknown>, message: string) => {
    setError("");
    try {
      await step();
      setMode("idle");
      setText("");
      onChanged(message);
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  const reveal = async () => {
    setError("");
    try {
      setValue((await commands.revealSecret(secret.name)).value);
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  const open = (next: Mode) => {
    setMode(next);
    setText(next === "rename" ? secret.name : "");
    setError("");
  };
  return (
    <li className="secret-row" data-secret={secret.name}>
      <div className="secret-main">
        <code className="secret-name">{secret.name}</code>
        {!secret.stored && <span className="bad-text small"> Not in the keyring: set its value.</span>}
        <div className="muted small">{usedByText(secret.usedBy)}</div>
        {value !== null && (
          <div className="secret-value">
            <code aria-label={`Value of ${secret.name}`}>{value}</code>
            <button className="ghost small" onClick={() => setValue(null)}>
              Hide
            </button>
          </div>
        )}
        {mode === "rename" && (
          <form className="secret-form" onSubmit={(event) => (event.preventDefault(), void run(() => commands.renameSecret(secret.name, text), `Renamed ${secret.name} to ${text}.`))}>
            <input aria-label={`New name for ${secret.name}`} value={text} autoFocus onChange={(event) => setText(event.target.value)} />
            <button className="primary small" disabled={!secretNamePattern.test(text) || text === secret.name}>
              Rename
            </button>
            <button type="button" className="ghost small" onClick={() => setMode("idle")}>
              Cancel
            </button>
          </form>
        )}
        {mode === "set" && (
          <form className="secret-form" onSubmit={(event) => (event.preventDefault(), void run(() => commands.setSecret(secret.name, text), `${secret.name} is set.`))}>
            <input type="password" aria-label={`New value for ${secret.name}`} value={text} autoFocus autoComplete="off" onChange={(event) => setText(event.target.value)} />
            <button className="primary small" disabled={text === ""}>
              Save
            </button>
            <button type="button" className="ghost small" onClick={() => setMode("idle")}>
              Cancel
            </button>
          </form>
        )}
        {mode === "delete" && (
          <div className="secret-form">
            <span>
              Delete {secret.name} from the keyring?{secret.usedBy.length > 0 && " The entries that use it will fail to start."}
            </span>
            <button className="danger small" onClick={() => void run(() => commands.deleteSecret(secret.name), `${secret.name} is deleted.`)}>
              Delete
            </button>
            <button className="ghost small" onClick={() => setMode("idle")}>
              Cancel
            </button>
          </div>
        )}
        {error && (
          <p className="bad-text" role="alert">
            {error}
          </p>
        )}
      </div>
      {actions && mode === "idle" && (
        <div className="row-actions">
          {secret.stored && value === null && (
            <button className="ghost small" aria-label={`Reveal ${secret.name}`} onClick={() => void reveal()}>
              Reveal
            </button>
          )}
          <button className="ghost small" aria-label={`Set ${secret.name}`} onClick={() => open("set")}>
            Set…
          </button>
          {secret.stored && (
            <>
              <button className="ghost small" aria-label={`Rename ${secret.name}`} onClick={() => open("rename")}>
                Rename…
              </button>
              <button className="ghost small danger-text" aria-label={`Delete ${secret.name}`} onClick={() => open("delete")}>
                Delete…
              </button>
            </>
          )}
        </div>
      )}
    </li>
  );
}
