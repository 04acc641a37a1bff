import { useEffect, useMemo, useRef, useState } from "react";
import { appRow, reachesRemote, shortAppName, type AppId } from "../lib/apps";
import { commands, errorText, newRunId, type ServerItem, type TestState } from "../lib/commands";
import { detailComplete, looksLikeWordPress } from "../lib/details";
import {
  argsHoldLineBreaks,
  collectServers,
  entryFromFields,
  entriesToTest,
  exampleConfig,
  finalEntry,
  fieldsFromEntry,
  liveCheck,
  saveServers,
  type FormFields,
  type ReviewItem,
} from "../lib/editorForm";
import { fromClientEntry, type Entry } from "../lib/entries";
import { parseServerText } from "../lib/parsing";
import { platformWords } from "../lib/platform";
import { exampleAddress, offeredTemplates } from "../lib/templates";
import { TestResultBox } from "../views/TestResultBox";
import { Dialog } from "./Dialog";
import { Field } from "./Field";
import { KeyValueList } from "./KeyValueList";
import { Segmented } from "./Segmented";
import { Boundary } from "./Boundary";
import { ServerDetails } from "./ServerDetails";
import { ReviewStep } from "./ReviewStep";

export interface EditorRequest {
  original?: ServerItem;
  initialJson?: string;
}

interface Props {
  request: EditorRequest;
  client: string;
  app: AppId;
  existingNames: string[];
  onClose(): void;
  // The answer of a save belongs to this editor's request, even when it arrives after the editor closed.
  // servers: the client's servers as the last save answered them.
  onSaved(
    request: EditorRequest,
    message: string,
    saved: { name: string; entry: Entry }[],
    incomplete: boolean,
    servers?: { key: string; list: ServerItem[] },
    pastedText?: string, // the JSON the servers were added from, when they were pasted
  ): void;
  onSaveFailed(request: EditorRequest, message: string): void;
  returnFocus?: () => HTMLElement | null;
}

interface EditorTest {
  index: number;
  name?: string;
  entry: Entry;
  state: TestState | "queued";
}

// The form's fields and the entry they were filled from, which carries what the form does not show.
interface Draft {
  base: Entry;
  fields: FormFields;
}

const draftOf = (entry: Entry): Draft => ({ base: entry, fields: fieldsFromEntry(entry) });

export function ServerEditor({ request, client, app, existingNames, onClose, onSaved, onSaveFailed, returnFocus }: Props) {
  const editing = request.original !== undefined;
  const original = useMemo(() => (request.original ? fromClientEntry(app, request.original.entry) : undefined), [request, app]);
  const templates = offeredTemplates(app);
  const [mode, setMode] = useState<"form" | "json">(request.initialJson !== undefined ? "json" : "form");
  const [templateId, setTemplateId] = useState(editing ? "" : "npx");
  const [name, setName] = useState(request.original?.name ?? "");
  const [draft, setDraft] = useState<Draft>(() => draftOf(original ?? templates[0].entry));
  const fields = draft.fields;
  const setFields = (next: FormFields) => setDraft({ ...draft, fields: next });
  const [jsonText, setJsonText] = useState(request.initialJson ?? "");
  const [touched, setTouched] = useState(false);
  const [confirmingClose, setConfirmingClose] = useState(false);
  const open = useRef(true);
  useEffect(() => () => void (open.current = false), []);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  // The tests of the entries on screen, in order; "queued" waits for the one before it.
  const [tests, setTests] = useState<EditorTest[]>([]);
  // The test whose server's offer is open over the editor.
  const [details, setDetails] = useState<EditorTest | null>(null);
  const round = useRef(0);
  const running = useRef<string | null>(null);
  const testing = tests.some((item) => item.state === "queued" || item.state === "running" || item.state === "signing-in");
  // Forgets the tests on screen, cancelling the one that runs.
  const clearTests = () => {
    round.current += 1;
    if (running.current) void commands.cancelRun(running.current).catch(() => undefined);
    running.current = null;
    setTests([]);
  };
  useEffect(() => () => clearTests(), []);
  const [review, setReview] = useState<ReviewItem[] | null>(null);
  // The review opens on its main action, or on the first detail it still needs.
  const mainAction = useRef<HTMLButtonElement>(null);
  const reviewShown = review !== null;
  useEffect(() => {
    if (!reviewShown) return;
    const needed = [...document.querySelectorAll<HTMLInputElement>(".review-card input:not([disabled])")].find((input) => input.value === "");
    (needed ?? mainAction.current)?.focus();
  }, [reviewShown]);

  const formEntry = () => entryFromFields(draft.fields, draft.base);
  const nameExists = (item: string) => !editing && existingNames.includes(item);
  const reviewComplete = review !== null && review.every((item) => item.details.every(detailComplete));
  // Claude Desktop reaches remote servers through a local bridge, so it offers no remote form, but
  // an entry that is already remote opens as remote, with its address.
  const remoteAvailable = reachesRemote(app) || fields.remote;

  const chooseTemplate = (id: string) => {
    const template = templates.find((item) => item.id === id);
    if (!template) return;
    setTemplateId(id);
    setDraft(draftOf(template.entry));
    if (template.name && name.trim() === "") setName(template.name);
    clearTests();
  };

  const switchMode = (to: "form" | "json") => {
    if (to === mode) return;
    setError(null);
    if (to === "json") {
      const entry = formEntry();
      setJsonText(editing || name.trim() !== "" ? JSON.stringify(name.trim() ? { [name.trim()]: entry } : entry, null, 2) : "");
      setMode("json");
      return;
    }
    if (jsonText.trim() === "") {
      setMode("form");
      return;
    }
    const parsed = parseServerText(jsonText);
    if (parsed.kind === "error") return setError(parsed.message);
    if (parsed.kind === "single") {
      setDraft(draftOf(parsed.entry));
    } else {
      const names = Object.keys(parsed.servers);
      if (names.length > 1) return setError("This JSON has several servers. Save them from the JSON tab.");
      if (names.length === 1) {
        setName(names[0]);
        setDraft(draftOf(parsed.servers[names[0]]));
      }
    }
    setMode("form");
  };

  const save = async (items: ReviewItem[]) => {
    setError(null);
    setSaving(true);
    const parsed = mode === "json" ? parseServerText(jsonText) : null;
    const outcome = await saveServers(
      app,
      items,
      {
        editingName: editing ? request.original!.name : null,
        exists: nameExists,
        inputs: parsed?.kind === "servers" ? parsed.inputs : undefined,
      },
      {
        save: (originalName, name, entry) => commands.save(client, originalName, name, entry),
        addInputs: (inputs) => commands.addVscodeInputs(client, inputs),
      },
    );
    if (!open.current) {
      if ("error" in outcome) onSaveFailed(request, `${items.map((item) => item.name).join(", ")} was not saved: ${outcome.error}`);
      else onSaved(request, outcome.message, outcome.saved, outcome.incomplete, outcome.servers && { key: client, list: outcome.servers }, parsed ? jsonText : undefined);
      return;
    }
    setSaving(false);
    if ("error" in outcome) setError(outcome.error);
    else onSaved(request, outcome.message, outcome.saved, outcome.incomplete, outcome.servers && { key: client, list: outcome.servers }, parsed ? jsonText : undefined);
  };

  // Closing by Escape or a press beside the dialog asks first when something was typed.
  const dismiss = () => {
    if (touched && !saving) setConfirmingClose(true);
    else onClose();
  };

  // An edit that needs no details is saved at once, unless the app's own shape can't hold all of
  // it: then the review says what would be left out first.
  const proceed = async () => {
    setError(null);
    const collected = collectServers(mode, jsonText, name, formEntry(), editing);
    if ("error" in collected) return setError(collected.error);
    if (editing && collected.items.every((item) => item.details.length === 0)) {
      if (!(await loses(collected.items))) return void save(collected.items);
      if (!open.current) return;
    }
    setReview(collected.items);
    clearTests();
  };

  const loses = async (items: ReviewItem[]) => {
    if (!appRow(app).convertsEntries) return false;
    try {
      const converted = await Promise.all(items.map((item) => commands.convertEntry(app, finalEntry(app, item))));
      return converted.some((answer) => answer.warnings.length > 0);
    } catch {
      return false;
    }
  };

  // An import lands straight on the review step.
  const started = useRef(false);
  useEffect(() => {
    if (started.current || request.initialJson === undefined) return;
    started.current = true;
    proceed();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const runTests = async (items: EditorTest[], signIn: boolean) => {
    const mine = ++round.current;
    const show = (index: number, state: EditorTest["state"] | null) =>
      setTests((old) => (state === null ? old.filter((item) => item.index !== index) : old.map((item) => (item.index === index ? { ...item, state } : item))));
    for (const item of items) {
      if (round.current !== mine) return;
      const runId = newRunId();
      running.current = runId;
      show(item.index, signIn ? "signing-in" : "running");
      try {
        const result = await commands.test(item.entry, { signIn, client, name: item.name, runId });
        if (round.current !== mine) return;
        show(item.index, result);
      } catch (failure) {
        if (round.current !== mine) return;
        show(item.index, null);
        setError(errorText(failure));
      }
    }
    running.current = null;
  };

  const runTest = (signIn = false, only?: EditorTest) => {
    if (only) {
      setTests((old) => old.map((item) => (item.index === only.index ? { ...item, state: "signing-in" } : item)));
      return void runTests([only], signIn);
    }
    const found = entriesToTest(review, mode, jsonText, formEntry);
    if ("error" in found) {
      clearTests();
      return setError(found.error);
    }
    setError(null);
    const items = found.items.map((item, index): EditorTest => ({ ...item, index, state: "queued" }));
    setTests(items);
    void runTests(items, signIn);
  };

  const title = review ? "Review and allow" : editing ? `Edit “${request.original!.name}”` : "Add a server";
  const check = mode === "json" && jsonText.trim() !== "" ? liveCheck(jsonText) : null;
  const primaryLabel = saving
    ? "Saving…"
    : review
      ? editing
        ? "Allow and save"
        : review.some((item) => nameExists(item.name))
          ? "Allow and update"
          : "Allow and add"
      : editing
        ? "Save"
        : "Continue";
  const template = templates.find((item) => item.id === templateId);

  return (
    <Dialog
      label={editing ? "Edit server" : "Add server"}
      onDismiss={dismiss}
      returnFocus={returnFocus}
      head={
        <>
          <h2>{title}</h2>
          <span className="spacer" />
          {!review && (
            <Segmented label="Mode" options={[["form", "Form"], ["json", "Paste JSON"]]} value={mode} onChange={switchMode} />
          )}
        </>
      }
      onEnter={review ? (reviewComplete && !saving ? () => void save(review) : undefined) : saving ? undefined : () => void proceed()}
      foot={
        confirmingClose ? (
          <div className="foot-confirm" role="alertdialog" aria-label="Discard your changes?">
            <span className="warn-text">Discard your changes?</span>
            <span className="spacer" />
            <button className="ghost" data-autofocus autoFocus onClick={() => setConfirmingClose(false)}>
              Keep editing
            </button>
            <button className="primary danger" onClick={onClose}>
              Discard
            </button>
          </div>
        ) : (
          <>
            <button className="ghost" disabled={saving || testing || (review !== null && !reviewComplete)} onClick={() => runTest()}>
              {testing ? "Testing…" : "Test server"}
            </button>
            <span className="spacer" />
            {review ? (
              <>
                <button
                  className="ghost"
                  onClick={() => {
                    setReview(null);
                    clearTests();
                    setError(null);
                  }}
                >
                  Back
                </button>
                {!reviewComplete && <span className="note">{stillNeeded(review)}</span>}
                <button ref={mainAction} className="primary" disabled={saving || !reviewComplete} onClick={() => void save(review)}>
                  {primaryLabel}
                </button>
              </>
            ) : (
              <>
                <button className="ghost" onClick={onClose}>
                  Cancel
                </button>
                <button className="primary" disabled={saving} onClick={() => void proceed()}>
                  {primaryLabel}
                </button>
              </>
            )}
          </>
        )
      }
    >
      <div style={{ display: "contents" }} onInput={() => setTouched(true)}>
      {review ? (
        <ReviewStep
          app={app}
          items={review}
          existing={nameExists}
          onDetails={(index, details) => setReview(review.map((item, at) => (at === index ? { ...item, details } : item)))}
        />
      ) : mode === "form" ? (
        <>
          {!editing && (
            <Field label="Template" note={template?.hint}>
              {(id, note) => (
                <select id={id} aria-describedby={note} value={templateId} onChange={(event) => chooseTemplate(event.target.value)}>
                  {templates.map((item) => (
                    <option key={item.id} value={item.id}>
                      {item.label}
                    </option>
                  ))}
                </select>
              )}
            </Field>
          )}
          <Field
            label="Name"
            note={
              /\s/.test(name.trim()) ? (
                <span className="warn-text">A name with spaces is hard to use in {shortAppName(app)}'s commands: use dashes instead, like {name.trim().split(/\s+/).join("-")}.</span>
              ) : (
                `Shown in ${shortAppName(app)} as the server's name. Letters, numbers and dashes work best.`
              )
            }
          >
            {(id, note) => (
              <input id={id} aria-describedby={note} data-autofocus placeholder="e.g. github" value={name} onChange={(event) => setName(event.target.value)} />
            )}
          </Field>
          {remoteAvailable && (
            <div className="field">
              <span className="label">Connection</span>
              <Segmented
                label="Connection"
                options={[["local", `Runs on this ${platformWords().machine}`], ["remote", "Remote URL"]]}
                value={fields.remote ? "remote" : "local"}
                onChange={(connection) => setFields({ ...fields, remote: connection === "remote" })}
              />
            </div>
          )}
          {fields.remote && remoteAvailable ? (
            <>
              <Field label="Server URL">
                {(id) => (
                  <input id={id} placeholder={exampleAddress} spellCheck={false} value={fields.url} onChange={(event) => setFields({ ...fields, url: event.target.value })} />
                )}
              </Field>
              <KeyValueList
                label="Headers"
                keyPlaceholder="Authorization"
                addLabel="+ Add header"
                note={
                  looksLikeWordPress(entryFromFields(fields, draft.base))
                    ? "For a WordPress site: Authorization = Basic …. Leave it as a placeholder and you'll be asked for the username and application password."
                    : undefined
                }
                rows={fields.headers}
                onChange={(headers) => setFields({ ...fields, headers })}
              />
            </>
          ) : (
            <>
              <Field label="Command">
                {(id) => (
                  <input id={id} placeholder="npx" spellCheck={false} value={fields.command} onChange={(event) => setFields({ ...fields, command: event.target.value })} />
                )}
              </Field>
              <Field
                label={
                  <>
                    Arguments <span className="muted">(one per line)</span>
                  </>
                }
              >
                {(id) => (
                  <textarea id={id} rows={4} className="mono" spellCheck={false} value={fields.argsText} onChange={(event) => setFields({ ...fields, argsText: event.target.value })} />
                )}
              </Field>
              {argsHoldLineBreaks(draft.base) && (
                <p className="note">
                  An argument holds a line break, which one line per argument can't show. It is kept as it is while you leave the arguments
                  alone; to change it, use Paste JSON.
                </p>
              )}
              <KeyValueList
                label="Environment variables"
                keyPlaceholder="NAME"
                addLabel="+ Add variable"
                note={`API keys are stored as plain text in ${shortAppName(app)}'s config file, which is how ${shortAppName(app)} reads them. Don't share that file.`}
                rows={fields.env}
                onChange={(env) => setFields({ ...fields, env })}
              />
            </>
          )}
        </>
      ) : (
        <Field label={editing ? "Server JSON" : "Paste from a README or another config"}>
          {(id) => (
            <>
              <textarea id={id} rows={14} className="mono" spellCheck={false} placeholder={exampleConfig} value={jsonText} onChange={(event) => setJsonText(event.target.value)} />
              <span className={check?.bad ? "note bad-text" : "note"}>
                {check?.text ?? 'Accepts a full config, a {"name": {...}} block, or a single server.'}
              </span>
            </>
          )}
        </Field>
      )}
      </div>
      {tests.map((item) =>
        item.state === "queued" ? (
          <div key={item.index} className="test-box running">
            <b>{item.name}: </b>waits for the test before it.
          </div>
        ) : (
          <TestResultBox
            key={item.index}
            state={item.state}
            entry={item.entry}
            name={item.name}
            onSignIn={testing ? undefined : () => runTest(true, item)}
            onCancel={() => clearTests()}
            onDetails={() => setDetails(item)}
          />
        ),
      )}
      {error && (
        <div className="error-box" role="alert">
          <div className="error-text">{error}</div>
        </div>
      )}
      {details && typeof details.state === "object" && details.state.details && (
        <Boundary kind="dialog" onClose={() => setDetails(null)}>
          <ServerDetails
            name={details.name ?? (name.trim() || "this server")}
            entry={details.entry}
            client={client}
            offer={details.state.details}
            onClose={() => setDetails(null)}
          />
        </Boundary>
      )}
    </Dialog>
  );
}

// What "Allow and …" still waits for, named by the details' labels.
function stillNeeded(review: ReviewItem[]): string {
  const missing = review.flatMap((item) => item.details.filter((detail) => !detailComplete(detail)).map((detail) => detail.label));
  return `Still needed: ${[...new Set(missing)].join(", ")}`;
}
