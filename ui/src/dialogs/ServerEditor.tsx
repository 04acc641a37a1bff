import { useEffect, useMemo, useRef, useState } from "react";
import { shortAppName, type AppId } from "../lib/apps";
import { commands, errorText, type ServerItem } from "../lib/commands";
import { applyDetails, detailComplete } from "../lib/details";
import {
  collectServers,
  entryFromFields,
  exampleConfig,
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
import type { TestState } from "../shell/MainView";
import { TestResultBox } from "../views/TestResultBox";
import { Dialog } from "./Dialog";
import { Field } from "./Field";
import { KeyValueList } from "./KeyValueList";
import { Segmented } from "./Segmented";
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
  onSaved(message: string, saved: { name: string; entry: Entry }[]): void;
}

export function ServerEditor({ request, client, app, existingNames, onClose, onSaved }: Props) {
  const editing = request.original !== undefined;
  const original = useMemo(() => (request.original ? fromClientEntry(app, request.original.entry) : undefined), [request, app]);
  const templates = offeredTemplates(app);
  const [mode, setMode] = useState<"form" | "json">(request.initialJson !== undefined ? "json" : "form");
  const [templateId, setTemplateId] = useState(editing ? "" : "npx");
  const [name, setName] = useState(request.original?.name ?? "");
  const [fields, setFields] = useState<FormFields>(() => fieldsFromEntry(original ?? templates[0].entry));
  const [jsonText, setJsonText] = useState(request.initialJson ?? "");
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [test, setTest] = useState<TestState | null>(null);
  const [review, setReview] = useState<ReviewItem[] | null>(null);

  const formEntry = () => entryFromFields(fields, original);
  const nameExists = (item: string) => !editing && existingNames.includes(item);
  const reviewComplete = review !== null && review.every((item) => item.details.every(detailComplete));
  const remoteAvailable = app !== "claude-desktop";

  const chooseTemplate = (id: string) => {
    const template = templates.find((item) => item.id === id);
    if (!template) return;
    setTemplateId(id);
    setFields(fieldsFromEntry(template.entry));
    if (template.name && name.trim() === "") setName(template.name);
    setTest(null);
  };

  const switchMode = (to: "form" | "json") => {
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
      setFields(fieldsFromEntry(parsed.entry));
    } else {
      const names = Object.keys(parsed.servers);
      if (names.length > 1) return setError("This JSON has several servers. Save them from the JSON tab.");
      if (names.length === 1) {
        setName(names[0]);
        setFields(fieldsFromEntry(parsed.servers[names[0]]));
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
    setSaving(false);
    if ("error" in outcome) setError(outcome.error);
    else onSaved(outcome.message, outcome.saved);
  };

  const proceed = () => {
    setError(null);
    const collected = collectServers(mode, jsonText, name, formEntry(), editing);
    if ("error" in collected) return setError(collected.error);
    if (editing && collected.items.every((item) => item.details.length === 0)) return void save(collected.items);
    setReview(collected.items);
    setTest(null);
  };

  // An import lands straight on the review step.
  const started = useRef(false);
  useEffect(() => {
    if (started.current || request.initialJson === undefined) return;
    started.current = true;
    proceed();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const entryToTest = (): Entry => {
    if (review) return applyDetails(review[0].entry, review[0].details);
    if (mode === "json") {
      const parsed = parseServerText(jsonText);
      if (parsed.kind === "single") return parsed.entry;
      if (parsed.kind === "servers" && Object.keys(parsed.servers).length > 0) return Object.values(parsed.servers)[0];
    }
    return formEntry();
  };
  const runTest = async () => {
    setTest("running");
    try {
      setTest(await commands.test(entryToTest()));
    } catch (failure) {
      setTest(null);
      setError(errorText(failure));
    }
  };

  const title = review ? "Review and allow" : editing ? `Edit “${request.original!.name}”` : "Add a server";
  const canTest = !(review && review.length > 1);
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
      onDismiss={onClose}
      head={
        <>
          <h2>{title}</h2>
          <span className="spacer" />
          {!review && (
            <Segmented label="Mode" options={[["form", "Form"], ["json", "Paste JSON"]]} value={mode} onChange={switchMode} />
          )}
        </>
      }
      foot={
        <>
          {canTest && (
            <button className="ghost" disabled={saving || test === "running" || (review !== null && !reviewComplete)} onClick={() => void runTest()}>
              {test === "running" ? "Testing…" : "Test server"}
            </button>
          )}
          <span className="spacer" />
          {review ? (
            <>
              <button
                className="ghost"
                onClick={() => {
                  setReview(null);
                  setTest(null);
                  setError(null);
                }}
              >
                Back
              </button>
              <button className="primary" disabled={saving || !reviewComplete} onClick={() => void save(review)}>
                {primaryLabel}
              </button>
            </>
          ) : (
            <>
              <button className="ghost" onClick={onClose}>
                Cancel
              </button>
              <button className="primary" disabled={saving} onClick={proceed}>
                {primaryLabel}
              </button>
            </>
          )}
        </>
      }
    >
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
          <Field label="Name" note={`Shown in ${shortAppName(app)} as the server's name. Letters, numbers and dashes work best.`}>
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
                note="For a WordPress site: Authorization = Basic …. Leave it as a placeholder and you'll be asked for the username and application password."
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
              <KeyValueList
                label="Environment variables"
                keyPlaceholder="NAME"
                addLabel="+ Add variable"
                note="API keys are stored as plain text in the config file, as Claude requires. Don't share that file."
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
      {test && <TestResultBox state={test} />}
      {error && (
        <div className="error-box" role="alert">
          <div className="error-text">{error}</div>
        </div>
      )}
    </Dialog>
  );
}
