import { useEffect, useRef, useState } from "react";
import { appOfKey, type AppId } from "../lib/apps";
import { commands, errorText } from "../lib/commands";
import type { OverviewGroup, ServerSet } from "../lib/overview";
import { memberKey, memberLabel, setChoices, type SetMember } from "../lib/serverSets";
import { Dialog } from "../dialogs/Dialog";

interface Props {
  groups: OverviewGroup[];
  onSwitched(): void;
  onChanged(app: AppId, turnedOn: string[], turnedOff: string[]): void;
  showToast(text: string, bad?: boolean): void;
}

function NewSetDialog({ groups, onClose, onSaved }: { groups: OverviewGroup[]; onClose(): void; onSaved(sets: ServerSet[]): void }) {
  const [name, setName] = useState("");
  const [chosen, setChosen] = useState<SetMember[]>([]);
  const [error, setError] = useState<string | null>(null);
  const save = async () => {
    try {
      onSaved(await commands.saveServerSet(name.trim(), chosen));
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  const ready = name.trim() !== "" && chosen.length > 0;
  const picked = new Set(chosen.map(memberKey));
  const toggle = (member: SetMember) =>
    setChosen((all) =>
      picked.has(memberKey(member)) ? all.filter((each) => memberKey(each) !== memberKey(member)) : [...all, member],
    );
  return (
    <Dialog
      label="New server set"
      onDismiss={onClose}
      onEnter={ready ? () => void save() : undefined}
      head={<h2>New server set</h2>}
      foot={
        <>
          <button className="ghost" onClick={onClose}>
            Cancel
          </button>
          <span className="spacer" />
          <button className="primary" disabled={!ready} onClick={() => void save()}>
            Save set
          </button>
        </>
      }
    >
      <label className="field">
        <span>Name</span>
        <input data-autofocus value={name} placeholder="Work" onChange={(event) => setName(event.target.value)} />
      </label>
      <fieldset className="copy-targets">
        <legend className="muted">Its servers are switched on or off together in every app that has them, with each app's own switch.</legend>
        {setChoices(groups).map((choice) => (
          <label key={choice.key} className="check-row">
            <input type="checkbox" checked={picked.has(choice.key)} onChange={() => toggle(choice.member)} /> {choice.label}
          </label>
        ))}
      </fieldset>
      {error && <p className="bad-text">{error}</p>}
    </Dialog>
  );
}

// The user's sets of servers, each switched on or off in one press.
export function ServerSets({ groups, onSwitched, onChanged, showToast }: Props) {
  const [sets, setSets] = useState<ServerSet[] | null>(null);
  const [creating, setCreating] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const open = useRef(true);
  useEffect(() => {
    commands.serverSets().then((answer) => open.current && setSets(answer), () => undefined);
    return () => void (open.current = false);
  }, []);

  const switchSet = async (set: ServerSet, enabled: boolean) => {
    setBusy(set.name);
    try {
      const results = await commands.switchServerSet(set.name, enabled);
      const switched = results.filter((result) => result.status === "switched");
      for (const result of switched) onChanged(appOfKey(result.client) as AppId, enabled ? [result.name] : [], enabled ? [] : [result.name]);
      const failed = results.filter((result) => result.status === "failed");
      const apps = new Set(results.map((result) => result.client)).size;
      if (failed.length > 0) showToast(failed.map((result) => result.error).join(" "), true);
      else showToast(`${set.name} is ${enabled ? "on" : "off"} in ${apps === 1 ? "1 app" : `${apps} apps`}.`);
    } catch (failure) {
      showToast(errorText(failure), true);
    } finally {
      if (open.current) setBusy(null);
      onSwitched();
    }
  };
  const remove = async (set: ServerSet) => {
    try {
      setSets(await commands.deleteServerSet(set.name));
    } catch (failure) {
      showToast(errorText(failure), true);
    }
  };

  return (
    <div className="server-sets" role="group" aria-label="Server sets">
      <span className="muted small">Sets:</span>
      {sets?.map((set) => (
        <span key={set.name} className="server-set" title={set.servers.map(memberLabel).join(", ")}>
          <b>{set.name}</b>
          <button className="ghost small" disabled={busy !== null} aria-label={`Switch ${set.name} on`} onClick={() => void switchSet(set, true)}>
            On
          </button>
          <button className="ghost small" disabled={busy !== null} aria-label={`Switch ${set.name} off`} onClick={() => void switchSet(set, false)}>
            Off
          </button>
          <button className="ghost small" aria-label={`Delete the set ${set.name}`} onClick={() => void remove(set)}>
            ✕
          </button>
        </span>
      ))}
      <button className="ghost small" onClick={() => setCreating(true)}>
        New set…
      </button>
      {creating && (
        <NewSetDialog
          groups={groups}
          onClose={() => setCreating(false)}
          onSaved={(saved) => {
            setSets(saved);
            setCreating(false);
          }}
        />
      )}
    </div>
  );
}
