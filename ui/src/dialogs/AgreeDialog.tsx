import { useEffect, useRef, useState } from "react";
import { commands, errorText, type CopyResult } from "../lib/commands";
import type { OverviewGroup } from "../lib/overview";
import { ActionFoot } from "./ActionFoot";
import { shownEntry } from "./CopyDialog";
import { Dialog } from "./Dialog";

interface Props {
  group: OverviewGroup;
  // The member whose entry the others take.
  chosen: { client: string; name: string };
  labels: Map<string, string>;
  onClose(): void;
  onReplaced(replaced: { client: string; name: string }[]): void;
}

// Makes the other apps' entries of a server the same as one chosen app's: each app gets it in
// its own shape under the name it has there, its file backed up first. The preview shows what
// each app will hold.
export function AgreeDialog({ group, chosen, labels, onClose, onReplaced }: Props) {
  const others = group.members.filter((member) => member.client !== chosen.client);
  const [preview, setPreview] = useState<CopyResult[] | null>(null);
  const [results, setResults] = useState<CopyResult[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const open = useRef(true);
  useEffect(() => () => void (open.current = false), []);

  const replaceIn = async (dryRun: boolean) => {
    const answers: CopyResult[] = [];
    for (const member of others) {
      answers.push(
        ...(await commands.copyServer({ from: chosen.client, name: chosen.name, to: [member.client], as: member.name, replace: true, dryRun })),
      );
    }
    return answers;
  };
  useEffect(() => {
    replaceIn(true).then(
      (answer) => open.current && setPreview(answer),
      (failure) => open.current && setError(errorText(failure)),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const replace = async () => {
    setBusy(true);
    setError(null);
    try {
      const answer = await replaceIn(false);
      if (!open.current) return;
      setResults(answer);
      onReplaced(answer.filter((result) => result.status === "copied").map((result) => ({ client: result.client, name: result.name })));
    } catch (failure) {
      if (open.current) setError(errorText(failure));
    } finally {
      if (open.current) setBusy(false);
    }
  };

  const shown = results ?? preview;
  const replaceable = preview?.filter((result) => result.status === "would copy").length ?? 0;
  return (
    <Dialog
      label="Make the others agree"
      onDismiss={busy ? undefined : onClose}
      head={<h2>Make “{group.name}” in the other apps like {labels.get(chosen.client)}'s</h2>}
      foot={
        <ActionFoot
          done={results !== null}
          busy={busy}
          onClose={onClose}
          action={
            <button className="primary" disabled={busy || replaceable === 0} onClick={() => void replace()}>
              {busy ? "Replacing…" : replaceable === 1 ? "Replace in 1 app" : `Replace in ${replaceable} apps`}
            </button>
          }
        />
      }
    >
      {error && <p className="bad-text">{error}</p>}
      {!shown && !error && <p className="muted">Preparing the preview…</p>}
      {shown && (
        <ul className="copy-results">
          {shown.map((result) => (
            <li key={result.client} className={result.status === "failed" ? "copy-result bad" : "copy-result"}>
              <b>{labels.get(result.client) ?? result.client}</b>{" "}
              <span className={result.status === "failed" ? "bad-text" : "muted"}>
                {result.status === "failed"
                  ? (result.error ?? "Failed.")
                  : result.status === "copied"
                    ? `Replaced “${result.name}”.`
                    : `“${result.name}” will hold:`}
              </span>
              {result.warnings.map((warning) => (
                <p className="warn-note" key={warning}>
                  {warning}
                </p>
              ))}
              {!results && result.entry && result.status !== "failed" && (
                <pre className="copy-entry mono">{JSON.stringify(shownEntry(result.entry), null, 2)}</pre>
              )}
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}
