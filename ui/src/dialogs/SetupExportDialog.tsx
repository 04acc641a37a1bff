import { useState } from "react";
import { commands, errorText } from "../lib/commands";
import type { OverviewGroup } from "../lib/overview";
import { Dialog } from "./Dialog";

interface Props {
  groups: OverviewGroup[];
  labels: Map<string, string>;
  onClose(): void;
  showToast(text: string, bad?: boolean): void;
}

// Export: the servers chosen (all of them at first) into one setup file, with no secret in it.
export function SetupExportDialog({ groups, labels, onClose, showToast }: Props) {
  const [chosen, setChosen] = useState<ReadonlySet<string>>(() => new Set(groups.map((group) => group.name)));
  const [projectBase, setProjectBase] = useState("");
  const [path, setPath] = useState("~/morvane-setup.json");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const all = chosen.size === groups.length;

  const toggle = (name: string) =>
    setChosen((old) => {
      const next = new Set(old);
      if (!next.delete(name)) next.add(name);
      return next;
    });

  const save = async () => {
    setBusy(true);
    setError(null);
    try {
      const answer = await commands.exportSetup({
        ...(all ? {} : { servers: [...chosen] }),
        ...(projectBase.trim() ? { projectBase: projectBase.trim() } : {}),
        path: path.trim(),
      });
      const placeholders = (answer.setup.placeholders as unknown[] | undefined)?.length ?? 0;
      showToast(
        `Saved ${chosen.size === 1 ? "1 server" : `${chosen.size} servers`} to ${answer.path}.` +
          (placeholders === 1 ? " 1 secret was left out as a placeholder." : placeholders > 1 ? ` ${placeholders} secrets were left out as placeholders.` : ""),
      );
      onClose();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      label="Export setup"
      onDismiss={onClose}
      onEnter={() => void save()}
      head={<h2>Export servers to a setup file</h2>}
      foot={
        <>
          <span className="spacer" />
          <button className="ghost" onClick={onClose}>
            Cancel
          </button>
          <button className="primary" disabled={busy || chosen.size === 0 || path.trim() === ""} onClick={() => void save()}>
            {busy ? "Exporting…" : "Export"}
          </button>
        </>
      }
    >
      <p className="muted">Secrets are never written: each becomes a named placeholder, asked for when the file is imported.</p>
      <fieldset className="setup-servers">
        <legend>
          Servers{" "}
          <button className="link" onClick={() => setChosen(all ? new Set() : new Set(groups.map((group) => group.name)))}>
            {all ? "Choose none" : "Choose all"}
          </button>
        </legend>
        {groups.map((group) => (
          <label key={group.name} className="check">
            <input type="checkbox" checked={chosen.has(group.name)} onChange={() => toggle(group.name)} />
            <span>{group.name}</span>
            <span className="muted"> · {group.members.map((member) => labels.get(member.client) ?? member.client).join(", ")}</span>
          </label>
        ))}
      </fieldset>
      <label className="field">
        <span>Project folders are relative to</span>
        <input value={projectBase} placeholder="~/projects" onChange={(event) => setProjectBase(event.target.value)} />
      </label>
      <label className="field">
        <span>Save to</span>
        <input value={path} data-autofocus onChange={(event) => setPath(event.target.value)} />
      </label>
      {error && (
        <p className="bad-text" role="alert">
          {error}
        </p>
      )}
    </Dialog>
  );
}
