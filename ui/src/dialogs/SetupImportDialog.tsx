import { useCallback, useEffect, useRef, useState } from "react";
import { commands, errorText } from "../lib/commands";
import { importArgs, importOutcome, noChoices, placeholdersToAsk, unanswered, type ImportChoices, type SetupApp, type SetupPreview } from "../lib/setups";
import { Dialog } from "./Dialog";
import { PathField, PlaceholderField, SetupAppPreview } from "./SetupPreviewParts";

export type SetupSource = { name: string; file: { path: string } | { text: string } };

interface Props {
  source: SetupSource;
  onClose(): void;
  // The apps the import wrote, for their pending changes.
  onImported(apps: SetupApp[]): void;
  showToast(text: string, bad?: boolean): void;
}

// Import: the file's servers previewed per app (like a copy), each placeholder asked once, paths
// of another system mapped, then written into each app with its backup.
export function SetupImportDialog({ source, onClose, onImported, showToast }: Props) {
  const [choices, setChoices] = useState<ImportChoices>(noChoices);
  const [preview, setPreview] = useState<SetupPreview | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [importing, setImporting] = useState(false);
  const asked = useRef(0);
  // Only what changes the plan asks again: not the placeholders' answers, nor the paths mapped
  // (a path being typed would leave the list it is typed in).
  const { projectBase, conflicts } = choices;

  const look = useCallback(() => {
    const ask = ++asked.current;
    commands.importSetup(source.file, importArgs({ ...noChoices, projectBase, conflicts }, true)).then(
      (answer) => {
        if (ask !== asked.current) return;
        setPreview(answer);
        setError(null);
      },
      (failure) => ask === asked.current && setError(errorText(failure)),
    );
  }, [source, projectBase, conflicts]);
  useEffect(look, [look]);

  const missing = preview ? unanswered(preview, choices.answers) : [];
  const run = async () => {
    setImporting(true);
    try {
      const done = await commands.importSetup(source.file, importArgs(choices, false));
      const outcome = importOutcome(done.apps);
      showToast(outcome.text, outcome.bad);
      onImported(done.apps);
      onClose();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setImporting(false);
    }
  };
  const set = (change: Partial<ImportChoices>) => setChoices((old) => ({ ...old, ...change }));
  const writes = preview?.apps.some((app) => app.state === "ok" && (app.add.length > 0 || app.change.some((each) => (choices.conflicts[each.name] ?? "keep") !== "keep")));

  return (
    <Dialog
      label="Import setup"
      onDismiss={onClose}
      head={<h2>Import {source.name}</h2>}
      foot={
        <>
          {missing.length > 0 && <span className="muted">Fill in {missing.length === 1 ? "1 placeholder" : `${missing.length} placeholders`} first.</span>}
          <span className="spacer" />
          <button className="ghost" onClick={onClose}>
            Cancel
          </button>
          <button className="primary" disabled={!preview || importing || missing.length > 0 || !writes} onClick={() => void run()}>
            {importing ? "Importing…" : "Import"}
          </button>
        </>
      }
    >
      {error && (
        <p className="bad-text" role="alert">
          {error}
        </p>
      )}
      {!preview && !error && <p className="muted">Reading the file…</p>}
      {preview && (
        <>
          {(choices.projectBase !== "" || preview.apps.some((app) => app.client.includes(":") || app.note?.startsWith("Name the folder"))) && (
            <label className="field">
              <span>Project folders are in</span>
              <input value={choices.projectBase} placeholder="~/projects" onChange={(event) => set({ projectBase: event.target.value })} />
            </label>
          )}
          {preview.apps.map((app) => (
            <SetupAppPreview key={app.client} app={app} conflicts={choices.conflicts} onResolve={(name, resolution) => set({ conflicts: { ...choices.conflicts, [name]: resolution } })} />
          ))}
          {placeholdersToAsk(preview).length > 0 && (
            <fieldset className="setup-placeholders">
              <legend>Secrets the file left out</legend>
              {placeholdersToAsk(preview).map((placeholder) => (
                <PlaceholderField
                  key={placeholder.name}
                  placeholder={placeholder}
                  answer={choices.answers[placeholder.name]}
                  onAnswer={(answer) => setChoices((old) => ({ ...old, answers: { ...old.answers, [placeholder.name]: answer } }))}
                />
              ))}
            </fieldset>
          )}
          {preview.paths.length > 0 && (
            <fieldset className="setup-paths">
              <legend>Paths of another computer</legend>
              {preview.paths.map((flagged) => (
                <PathField key={`${flagged.server} ${flagged.path}`} flagged={flagged} to={choices.pathMap[flagged.path] ?? ""} onMap={(to) => set({ pathMap: { ...choices.pathMap, [flagged.path]: to } })} />
              ))}
            </fieldset>
          )}
          {preview.sets.add.length > 0 && <p className="muted">Adds the sets {preview.sets.add.map((each) => `“${each.name}”`).join(", ")}.</p>}
        </>
      )}
    </Dialog>
  );
}
