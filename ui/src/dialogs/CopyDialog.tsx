import { useEffect, useMemo, useRef, useState } from "react";
import { appLabel, appOfKey, appRow, apps, hasProjectPicker, type AppId } from "../lib/apps";
import { commands, errorText, type CopyResult, type ServerItem } from "../lib/commands";
import { applyDetails, detailComplete, requiredDetails, type Detail } from "../lib/details";
import type { Entry } from "../lib/entries";
import { maskJson } from "../lib/masking";
import { withSecretReferences } from "../lib/secretReferences";
import { Dialog } from "./Dialog";
import { DetailField } from "./ReviewStep";

interface Props {
  server: ServerItem;
  from: string; // the client key the server is listed under
  fromApp: AppId;
  onClose(): void;
  // The copies written, by target app, so each app's pending changes are noted.
  onCopied(copied: { app: AppId; name: string }[]): void;
  // The targets ticked when the dialog opens.
  initialTargets?: string[];
  // The apps not on this computer: offered apart, and a copy to one says it creates its file.
  notFound?: ReadonlySet<string>;
}

interface Choice {
  key: string;
  label: string;
}

// Every other app, then the projects of the apps that have them (as far as each app's projects can be read).
export function useChoices(fromApp: AppId | null): Choice[] {
  const [projects, setProjects] = useState<Choice[]>([]);
  useEffect(() => {
    let open = true;
    const add = (found: Choice[]) => open && setProjects((all) => [...all, ...found]);
    for (const row of apps) {
      if (row.id === fromApp) continue;
      if (hasProjectPicker(row.id)) {
        commands.appProjects(row.id).then(
          (list) =>
            add(list.filter((p) => p.exists).map((p) => ({ key: `${row.id}:project:${p.path}`, label: `${row.label} · ${p.name}` }))),
          () => undefined,
        );
      }
      if (row.id === "claude-code") {
        commands.codeScopes().then(
          (scopes) =>
            add(
              scopes.projects
                .filter((p) => p.exists)
                .flatMap((p) => [
                  { key: `claude-code:local:${p.path}`, label: `Claude Code · ${p.name}: just me` },
                  { key: `claude-code:project:${p.path}`, label: `Claude Code · ${p.name}: shared with team` },
                ]),
            ),
          () => undefined,
        );
      }
    }
    return () => void (open = false);
  }, [fromApp]);
  const users = apps.filter((row) => row.id !== fromApp).map((row) => ({ key: row.id, label: row.label }));
  return [...users, ...projects.sort((a, b) => a.label.localeCompare(b.label))];
}

// The preview never shows a secret: it is masked by the rules every view uses.
export function shownEntry(entry: Entry): Entry {
  return maskJson("", entry) as Entry;
}

// What a target does with a server of the same name it already has.
export type Clash = { kind: "leave" } | { kind: "replace" } | { kind: "rename"; as: string };

function statusText(result: CopyResult, preview: boolean, sourceName: string): string {
  if (result.status === "copied") return result.name === sourceName ? "Copied." : `Copied as “${result.name}”.`;
  if (result.status === "would copy") return "Will be added.";
  if (result.status === "exists") {
    return preview ? `Already has a server named “${result.name}”.` : `Already has a server named “${result.name}”: it is left as it is.`;
  }
  return result.error ?? "Failed.";
}

// What to do in a target app for the copy to take effect.
function applyHintOf(key: string): string {
  const app = appOfKey(key) as AppId;
  return appRow(app).applyHint ?? `Restart ${appLabel(app)} to load it: its page in Morvane offers the restart.`;
}

interface ListProps {
  sourceName: string;
  results: CopyResult[];
  labels: Map<string, string>;
  preview: boolean;
  clashes?: Record<string, Clash>;
  onClash?(key: string, clash: Clash): void;
  closed?: ReadonlySet<string>;
  onAllow?(key: string): void;
  notFound?: ReadonlySet<string>;
}

function ClashChoice({ result, clash, onClash }: { result: CopyResult; clash: Clash; onClash(clash: Clash): void }) {
  const group = `clash-${result.client}`;
  return (
    <div className="clash" role="radiogroup" aria-label={`What to do with ${result.name} there`}>
      <label className="check-row">
        <input type="radio" name={group} checked={clash.kind === "leave"} onChange={() => onClash({ kind: "leave" })} /> Leave it as it is
      </label>
      <label className="check-row">
        <input type="radio" name={group} checked={clash.kind === "replace"} onChange={() => onClash({ kind: "replace" })} /> Replace it with
        this copy (a backup is made first)
      </label>
      <label className="check-row">
        <input type="radio" name={group} checked={clash.kind === "rename"} onChange={() => onClash({ kind: "rename", as: `${result.name}-2` })} />{" "}
        Copy under another name
      </label>
      {clash.kind === "rename" && (
        <input
          className="clash-name"
          aria-label="Name of the copy"
          value={clash.as}
          onChange={(event) => onClash({ kind: "rename", as: event.target.value })}
        />
      )}
    </div>
  );
}

export function ResultList({ sourceName, results, labels, preview, clashes, onClash, closed, onAllow, notFound }: ListProps) {
  return (
    <ul className="copy-results">
      {results.map((result) => {
        const label = labels.get(result.client) ?? appLabel(appOfKey(result.client));
        return (
          <li key={result.client} className={result.status === "failed" ? "copy-result bad" : "copy-result"}>
            <b>{label}</b> <span className={result.status === "failed" ? "bad-text" : "muted"}>{statusText(result, preview, sourceName)}</span>
            {preview && result.status === "failed" && closed?.has(result.client) && onAllow && (
              <div>
                <button className="ghost small" onClick={() => onAllow(result.client)}>
                  Allow Morvane to change {appLabel(appOfKey(result.client))}
                </button>
              </div>
            )}
            {preview && result.status === "exists" && onClash && (
              <ClashChoice result={result} clash={clashes?.[result.client] ?? { kind: "leave" }} onClash={(clash) => onClash(result.client, clash)} />
            )}
            {preview && result.status === "would copy" && notFound?.has(result.client) && (
              <p className="warn-note">
                {appLabel(appOfKey(result.client))} isn't found on this computer: copying creates its settings file for it.
              </p>
            )}
            {result.warnings.map((warning) => (
              <p className="warn-note" key={warning}>
                {warning}
              </p>
            ))}
            {!preview && result.status === "copied" && <p className="muted">{applyHintOf(result.client)}</p>}
            {preview && result.entry && result.status !== "failed" && (
              <pre className="copy-entry mono">{JSON.stringify(shownEntry(result.entry), null, 2)}</pre>
            )}
          </li>
        );
      })}
    </ul>
  );
}

// The copy requests for the targets: those that replace, and each renamed one, go on their own.
export function copyGroups(targets: string[], clashes: Record<string, Clash>): { to: string[]; replace?: true; as?: string }[] {
  const plain = targets.filter((key) => (clashes[key]?.kind ?? "leave") === "leave");
  const replacing = targets.filter((key) => clashes[key]?.kind === "replace");
  const groups: { to: string[]; replace?: true; as?: string }[] = [];
  if (plain.length) groups.push({ to: plain });
  if (replacing.length) groups.push({ to: replacing, replace: true });
  for (const key of targets) {
    const clash = clashes[key];
    if (clash?.kind === "rename") groups.push({ to: [key], as: clash.as });
  }
  return groups;
}

// Copies one server to other apps: choose the targets, see each one's converted entry and what it
// can't hold, fill in what the entry still needs, then copy and see what happened per target.
export function CopyDialog({ server, from, fromApp, onClose, onCopied, initialTargets = [], notFound = new Set() }: Props) {
  const choices = useChoices(fromApp);
  const labels = useMemo(() => new Map(choices.map((choice) => [choice.key, choice.label])), [choices]);
  const [checked, setChecked] = useState<string[]>(initialTargets);
  const [step, setStep] = useState<"choose" | "preview" | "done">("choose");
  const [details, setDetails] = useState<Detail[]>(() => requiredDetails(server.entry));
  const [preview, setPreview] = useState<{ asked: string; results: CopyResult[] } | null>(null);
  const [results, setResults] = useState<CopyResult[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [copying, setCopying] = useState(false);
  const [keepOff, setKeepOff] = useState(false);
  const [asReferences, setAsReferences] = useState(false);
  const [clashes, setClashes] = useState<Record<string, Clash>>({});
  // The targets that failed because Morvane may not change them yet; a grant asks the preview again.
  const [closed, setClosed] = useState<ReadonlySet<string>>(new Set());
  const [grants, setGrants] = useState(0);
  const open = useRef(true);
  useEffect(() => () => void (open.current = false), []);

  const filled = details.length > 0 ? applyDetails(server.entry, details) : undefined;
  const referenced = withSecretReferences(filled ?? server.entry, server.name);
  const entry = asReferences && referenced.variables.length > 0 ? referenced.entry : filled;
  const targets = choices.map((choice) => choice.key).filter((key) => checked.includes(key));
  const asked = JSON.stringify({ targets, entry });

  // The preview answers the targets and details it was asked for; a late answer for others is dropped.
  useEffect(() => {
    if (step !== "preview") return;
    const request = JSON.parse(asked) as { targets: string[]; entry?: Record<string, unknown> };
    commands.copyServer({ from, name: server.name, to: request.targets, dryRun: true, entry: request.entry }).then(
      async (answer) => {
        const failed = answer.filter((result) => result.status === "failed").map((result) => result.client);
        const statuses = await Promise.all(failed.map((key) => commands.status(key).catch(() => null)));
        if (!open.current) return;
        setClosed(new Set(failed.filter((_, index) => statuses[index]?.access_granted === false)));
        setPreview({ asked, results: answer });
      },
      (failure) => open.current && setError(errorText(failure)),
    );
  }, [step, asked, from, server.name, grants]);

  const allow = async (key: string) => {
    try {
      await commands.setAccess(key, true);
      if (open.current) setGrants((count) => count + 1);
    } catch (failure) {
      if (open.current) setError(errorText(failure));
    }
  };

  const current = preview?.asked === asked ? preview.results : null;
  // A secret bound for a project's shared file can be written as a reference to a variable instead.
  const secretShared = current?.some((result) => result.warnings.some((warning) => warning.includes(" is usually committed with the project; ")));
  const offerReferences = referenced.variables.length > 0 && (asReferences || secretShared);
  const detailsDone = details.every(detailComplete);
  const copyable = current?.some((result) => result.status === "would copy" || (result.status === "exists" && (clashes[result.client]?.kind ?? "leave") !== "leave")) ?? false;
  const renamesNamed = Object.values(clashes).every((clash) => clash.kind !== "rename" || clash.as.trim() !== "");

  const copy = async () => {
    setCopying(true);
    setError(null);
    try {
      const answers: CopyResult[] = [];
      for (const group of copyGroups(targets, clashes)) {
        answers.push(...(await commands.copyServer({ from, name: server.name, entry, keepOff, ...group })));
      }
      const answer = targets.flatMap((key) => answers.filter((result) => result.client === key));
      if (!open.current) return;
      setResults(answer);
      setStep("done");
      onCopied(answer.filter((result) => result.status === "copied").map((result) => ({ app: appOfKey(result.client) as AppId, name: result.name })));
    } catch (failure) {
      if (open.current) setError(errorText(failure));
    } finally {
      if (open.current) setCopying(false);
    }
  };

  const toggle = (key: string) => setChecked((all) => (all.includes(key) ? all.filter((item) => item !== key) : [...all, key]));
  const choiceRow = (choice: Choice) => (
    <label key={choice.key} className="check-row">
      <input type="checkbox" checked={checked.includes(choice.key)} onChange={() => toggle(choice.key)} /> {choice.label}
    </label>
  );

  return (
    <Dialog
      label="Copy server"
      onDismiss={copying ? undefined : onClose}
      head={<h2>Copy “{server.name}” to other apps</h2>}
      foot={
        step === "choose" ? (
          <>
            <button className="ghost" onClick={onClose}>
              Cancel
            </button>
            <span className="spacer" />
            <button className="primary" disabled={targets.length === 0} onClick={() => setStep("preview")}>
              Preview
            </button>
          </>
        ) : step === "preview" ? (
          <>
            <button className="ghost" disabled={copying} onClick={() => setStep("choose")}>
              Back
            </button>
            <span className="spacer" />
            <button className="primary" disabled={copying || !copyable || !detailsDone || !renamesNamed} onClick={() => void copy()}>
              {copying ? "Copying…" : "Copy"}
            </button>
          </>
        ) : (
          <>
            <span className="spacer" />
            <button className="primary" onClick={onClose}>
              Done
            </button>
          </>
        )
      }
    >
      {error && <p className="bad-text">{error}</p>}
      {step === "choose" && (
        <fieldset className="copy-targets">
          <legend className="muted">Each app gets the server in its own format. Nothing is written until you press Copy.</legend>
          {choices.filter((choice) => !notFound.has(choice.key)).map(choiceRow)}
          {choices.some((choice) => notFound.has(choice.key)) && (
            <details className="copy-absent" open={targets.some((key) => notFound.has(key))}>
              <summary className="muted">Not found on this computer</summary>
              {choices.filter((choice) => notFound.has(choice.key)).map(choiceRow)}
            </details>
          )}
          {!server.enabled && (
            <label className="check-row keep-off">
              <input type="checkbox" checked={keepOff} onChange={() => setKeepOff(!keepOff)} /> Copy it switched off, as it is here
            </label>
          )}
        </fieldset>
      )}
      {step === "preview" && (
        <>
          {details.length > 0 && (
            <div className="details-box">
              <b>This server needs a few details</b>
              {details.map((detail, at) => (
                <DetailField
                  key={detail.id}
                  detail={detail}
                  onChange={(changed) => setDetails(details.map((old, i) => (i === at ? changed : old)))}
                />
              ))}
            </div>
          )}
          {offerReferences && (
            <div className="details-box">
              <label className="check-row">
                <input type="checkbox" checked={asReferences} onChange={() => setAsReferences(!asReferences)} /> Write references to
                variables instead of the secrets
              </label>
              <p className="muted">
                Every app chosen gets {referenced.variables.map((name) => `\${${name}}`).join(", ")}; set{" "}
                {referenced.variables.length === 1 ? "that variable" : "those variables"} where the app runs.
              </p>
            </div>
          )}
          {current ? (
            <ResultList
              sourceName={server.name}
              results={current}
              labels={labels}
              preview
              clashes={clashes}
              onClash={(key, clash) => setClashes((all) => ({ ...all, [key]: clash }))}
              closed={closed}
              onAllow={(key) => void allow(key)}
              notFound={notFound}
            />
          ) : (
            <p className="muted">Preparing the preview…</p>
          )}
        </>
      )}
      {step === "done" && results && <ResultList sourceName={server.name} results={results} labels={labels} preview={false} />}
    </Dialog>
  );
}
