import { useState } from "react";
import { commands, errorText } from "../lib/commands";
import type { OverviewGroup } from "../lib/overview";
import { ActionFoot } from "./ActionFoot";
import { Dialog } from "./Dialog";

interface Props {
  group: OverviewGroup;
  labels: Map<string, string>;
  onClose(): void;
  // Each app the server was deleted from, by client key and the name it had there.
  onDeleted(deleted: { client: string; name: string }[]): void;
}

// Deletes one server from the apps chosen among those that have it, each app's file backed up
// first, and says per app what happened.
export function DeleteFromAppsDialog({ group, labels, onClose, onDeleted }: Props) {
  const [chosen, setChosen] = useState<string[]>(group.members.map((member) => member.client));
  const [results, setResults] = useState<{ client: string; error: string | null }[] | null>(null);
  const [busy, setBusy] = useState(false);
  const remove = async () => {
    setBusy(true);
    const done: { client: string; error: string | null }[] = [];
    for (const member of group.members.filter((each) => chosen.includes(each.client))) {
      try {
        await commands.remove(member.client, member.name);
        done.push({ client: member.client, error: null });
      } catch (failure) {
        done.push({ client: member.client, error: errorText(failure) });
      }
    }
    setResults(done);
    setBusy(false);
    onDeleted(done.filter((result) => result.error === null).map((result) => ({
      client: result.client,
      name: group.members.find((member) => member.client === result.client)!.name,
    })));
  };
  const toggle = (client: string) => setChosen((all) => (all.includes(client) ? all.filter((each) => each !== client) : [...all, client]));
  return (
    <Dialog
      label="Delete from apps"
      onDismiss={busy ? undefined : onClose}
      head={<h2>Delete “{group.name}” from the apps</h2>}
      foot={
        <ActionFoot
          done={results !== null}
          busy={busy}
          onClose={onClose}
          action={
            <button className="danger" disabled={busy || chosen.length === 0} onClick={() => void remove()}>
              {busy ? "Deleting…" : chosen.length === 1 ? "Delete from 1 app" : `Delete from ${chosen.length} apps`}
            </button>
          }
        />
      }
    >
      {results ? (
        <ul className="copy-results">
          {results.map((result) => (
            <li key={result.client} className={result.error ? "copy-result bad" : "copy-result"}>
              <b>{labels.get(result.client) ?? result.client}</b>{" "}
              <span className={result.error ? "bad-text" : "muted"}>{result.error ?? "Deleted."}</span>
            </li>
          ))}
        </ul>
      ) : (
        <fieldset className="copy-targets">
          <legend className="muted">Each app's file is backed up before its server is deleted; a backup restores it.</legend>
          {group.members.map((member) => (
            <label key={member.client} className="check-row">
              <input type="checkbox" checked={chosen.includes(member.client)} onChange={() => toggle(member.client)} />{" "}
              {labels.get(member.client) ?? member.client}
              {member.name !== group.name ? ` (as “${member.name}”)` : ""}
            </label>
          ))}
        </fieldset>
      )}
    </Dialog>
  );
}
