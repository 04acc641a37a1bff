import { useEffect, useMemo, useRef, useState } from "react";
import { appOfKey, type AppId } from "../lib/apps";
import { commands, errorText, newRunId, type CopyResult, type TestState } from "../lib/commands";
import type { Entry } from "../lib/entries";
import {
  ageText,
  defaultName,
  initialValues,
  missingFields,
  readFromVariables,
  runsFrom,
  valuesToSend,
  webLink,
  type FieldValue,
  type RegistryChoice,
  type RegistryField,
  type RegistryPage,
  type RegistryServer,
  type RegistrySummary,
} from "../lib/registry";
import { TestResultBox } from "../views/TestResultBox";
import { copyGroups, ResultList, useChoices, type Clash } from "./CopyDialog";
import { Dialog } from "./Dialog";
import { RegistryFieldInput } from "./RegistryFieldInput";

interface Props {
  // The target chosen first: the app (or scope) on screen.
  current: string;
  onClose(): void;
  // The servers added, by target app, so each app's pending changes are noted.
  onAdded(added: { key: string; app: AppId; name: string; result: CopyResult }[]): void;
}

type Step = "search" | "setup" | "preview" | "done";

// Results as you type: each search is a run, and a newer one cancels the one before; an answer
// is shown only when it belongs to the latest search.
function useRegistrySearch(query: string, includeInactive: boolean) {
  const [page, setPage] = useState<RegistryPage | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [searching, setSearching] = useState(false);
  const latest = useRef<string | null>(null);
  const run = (cursor: string) => {
    if (latest.current) void commands.cancelRun(latest.current).catch(() => undefined);
    const runId = newRunId();
    latest.current = runId;
    setSearching(true);
    commands.registrySearch(query.trim(), cursor, runId, includeInactive).then(
      (answer) => {
        if (latest.current !== runId) return;
        setError(null);
        setPage((old) => (cursor && old ? { ...answer, servers: [...old.servers, ...answer.servers] } : answer));
        setSearching(false);
      },
      (failure) => {
        if (latest.current !== runId) return;
        setError(errorText(failure));
        setSearching(false);
      },
    );
  };
  useEffect(() => {
    const timer = setTimeout(() => run(""), 250);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [query, includeInactive]);
  useEffect(() => () => {
    if (latest.current) void commands.cancelRun(latest.current).catch(() => undefined);
    latest.current = null;
  }, []);
  return { page, error, searching, more: () => page?.nextCursor && run(page.nextCursor), again: () => run("") };
}

const officialRegistry = "https://registry.modelcontextprotocol.io";

// Which registry is searched: the official one unless the user gave another address.
function RegistryAddress({ address, onChanged }: { address: string; onChanged(): void }) {
  const [editing, setEditing] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const save = async (url: string | null) => {
    try {
      await commands.setRegistryUrl(url);
      setEditing(null);
      setError(null);
      onChanged();
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  if (editing === null) {
    return (
      <p className="muted small registry-address">
        {address ? `Registry: ${address} ` : ""}
        <button className="link-button" onClick={() => setEditing(address)}>
          {address ? "Change…" : "Change the registry's address…"}
        </button>
      </p>
    );
  }
  return (
    <div className="registry-address-edit">
      <input aria-label="Registry address" value={editing} onChange={(event) => setEditing(event.target.value)} />
      <button className="ghost small" onClick={() => void save(editing.trim())}>
        Save
      </button>
      {address !== officialRegistry && address !== "" && (
        <button className="ghost small" onClick={() => void save(null)}>
          Use the official registry
        </button>
      )}
      {error && <p className="bad-text">{error}</p>}
    </div>
  );
}

function SearchStep({ query, onQuery, onPick }: { query: string; onQuery(query: string): void; onPick(name: string): void }) {
  const [includeInactive, setIncludeInactive] = useState(false);
  const { page, error, searching, more, again } = useRegistrySearch(query, includeInactive);
  return (
    <div className="registry-search">
      <input
        type="search"
        className="search"
        data-autofocus
        aria-label="Search the registry"
        placeholder="Search the MCP Registry"
        value={query}
        onChange={(event) => onQuery(event.target.value)}
      />
      <label className="check-row small">
        <input type="checkbox" checked={includeInactive} onChange={() => setIncludeInactive(!includeInactive)} /> Show deprecated servers too
      </label>
      {error && (
        <p className="bad-text" role="alert">
          {error}
        </p>
      )}
      {page?.ageSeconds !== undefined && (
        <p className="warn-note">The registry can't be reached: these are its results from {ageText(page.ageSeconds)} ago.</p>
      )}
      {page && page.servers.length === 0 && !searching && <p className="muted">No servers match “{query.trim()}”.</p>}
      {page && page.servers.length > 0 && (
        <ul className="registry-results" aria-busy={searching}>
          {page.servers.map((server) => (
            <li key={server.name}>
              <button className="registry-result" onClick={() => onPick(server.name)}>
                <span className="registry-title">
                  <b>{server.title || defaultName(server.name)}</b> <span className="muted">{server.name}</span>
                </span>
                <span className="registry-description">{server.description}</span>
                <span className="muted small">{[server.version, runsFrom(server), server.status !== "active" ? server.status : ""].filter(Boolean).join(" · ")}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {page?.nextCursor && (
        <button className="ghost" disabled={searching} onClick={() => more()}>
          More results
        </button>
      )}
      {!page && !error && <p className="muted">Searching…</p>}
      {(page || error) && <RegistryAddress address={page?.registry ?? ""} onChanged={again} />}
    </div>
  );
}

// Every argument and value the registry fixes, shown before Test or Add can run them.
function FixedByRegistry({ fixed }: { fixed: string[] }) {
  if (fixed.length === 0) return null;
  return (
    <div className="field">
      <span>Set by the registry</span>
      <ul className="registry-fixed" aria-label="Set by the registry">
        {fixed.map((text, at) => (
          <li key={at}>
            <code className="breakable">{text}</code>
          </li>
        ))}
      </ul>
    </div>
  );
}

// The fields the user left to variables, named wherever the entry is about to be used.
function VariablesNote({ fields }: { fields: RegistryField[] }) {
  if (fields.length === 0) return null;
  return (
    <p className="muted small registry-variables">
      Read from variables where the app runs: {fields.map((field) => `\${${field.variable}} (${field.label})`).join(", ")}. Set{" "}
      {fields.length === 1 ? "it" : "them"} there before the server starts.
    </p>
  );
}

function ServerHead({ summary, deprecated }: { summary: RegistrySummary; deprecated: boolean }) {
  const source = webLink(summary.repository);
  const site = webLink(summary.websiteUrl);
  return (
    <div className="registry-head">
      <p>{summary.description}</p>
      <p className="muted small">
        {summary.name}
        {source && (
          <>
            {" · "}
            <a href={source} target="_blank" rel="noreferrer">
              Source code
            </a>
          </>
        )}
        {site && (
          <>
            {" · "}
            <a href={site} target="_blank" rel="noreferrer">
              Website
            </a>
          </>
        )}
      </p>
      {deprecated && <p className="warn-note">The registry marks this version as {summary.status}.</p>}
    </div>
  );
}

// Picks a registry server, fills in what it needs, tests it, and adds it to the apps chosen.
export function RegistryDialog({ current, onClose, onAdded }: Props) {
  const [step, setStep] = useState<Step>("search");
  const [query, setQuery] = useState("");
  const [picked, setPicked] = useState<{ name: string; version?: string } | null>(null);
  const [server, setServer] = useState<{ asked: string; answer: RegistryServer } | null>(null);
  const [choiceId, setChoiceId] = useState<string | null>(null);
  const [values, setValues] = useState<Record<string, FieldValue>>({});
  const [name, setName] = useState("");
  const [targets, setTargets] = useState<string[]>([current]);
  const [test, setTest] = useState<{ state: TestState; entry?: Entry } | null>(null);
  const [fromVariables, setFromVariables] = useState<string[]>([]);
  const [preview, setPreview] = useState<{ asked: string; results: CopyResult[]; entry: Entry; warnings: string[] } | null>(null);
  const [results, setResults] = useState<CopyResult[] | null>(null);
  const [clashes, setClashes] = useState<Record<string, Clash>>({});
  const [error, setError] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const open = useRef(true);
  const testRun = useRef<string | null>(null);
  useEffect(() => () => void (open.current = false), []);
  const choices = useChoices(null);
  const labels = useMemo(() => new Map(choices.map((choice) => [choice.key, choice.label])), [choices]);

  // One server's details belong to the name and version they were asked for.
  const asked = picked ? `${picked.name}\n${picked.version ?? ""}` : "";
  useEffect(() => {
    if (!picked) return;
    setError(null);
    commands.registryServer(picked.name, picked.version).then(
      (answer) => {
        if (!open.current) return;
        setServer({ asked, answer });
        const usable = answer.choices.find((choice) => !choice.unsupported);
        setChoiceId((old) => (old && answer.choices.some((c) => c.id === old && !c.unsupported) ? old : usable?.id ?? null));
      },
      (failure) => open.current && setError(errorText(failure)),
    );
  }, [asked, picked]);
  const detail = server?.asked === asked ? server.answer : null;
  const choice: RegistryChoice | undefined = detail?.choices.find((c) => c.id === choiceId);
  const version = detail ? String(detail.server.version ?? "") : "";
  // Another version or way to run it keeps what the user typed into the settings it shares.
  useEffect(() => {
    if (choice) {
      setValues((typed) => {
        const fresh = initialValues(choice.fields);
        for (const id of Object.keys(fresh)) if (typed[id] !== undefined) fresh[id] = typed[id];
        return fresh;
      });
    }
    setTest(null);
  }, [choice?.id, version]); // eslint-disable-line react-hooks/exhaustive-deps

  const fields = choice?.fields ?? [];
  const missing = missingFields(fields, values, fromVariables);
  const fromVariable = readFromVariables(fields, values, fromVariables);
  const request = {
    name: picked?.name ?? "",
    version,
    choice: choiceId ?? "",
    values: valuesToSend(fields, values),
    fromVariables: fromVariable.map((field) => field.id),
    as: name.trim(),
  };
  const previewAsked = JSON.stringify({ request, targets });

  useEffect(() => {
    if (step !== "preview") return;
    const { request: sent, targets: to } = JSON.parse(previewAsked) as { request: typeof request; targets: string[] };
    // The entry previewed is the one the add writes: the add sends it back and the backend
    // refuses when the registry now builds another.
    commands
      .registryEntry(sent)
      .then(async (built) => ({ built, results: await commands.registryAdd({ ...sent, to, dryRun: true, previewed: built.entry }) }))
      .then(
        ({ built, results }) => open.current && setPreview({ asked: previewAsked, results, entry: built.entry, warnings: built.warnings }),
        (failure) => open.current && setError(errorText(failure)),
      );
  }, [step, previewAsked]);

  const pick = (registryName: string) => {
    setPicked({ name: registryName });
    setName(defaultName(registryName));
    setChoiceId(null);
    setStep("setup");
  };

  const runTest = async () => {
    const runId = newRunId();
    testRun.current = runId;
    setTest({ state: "running" });
    try {
      const built = await commands.registryEntry(request);
      if (testRun.current !== runId) return;
      setTest({ state: "running", entry: built.entry });
      const result = await commands.test(built.entry, { runId, client: current });
      if (open.current && testRun.current === runId) setTest({ state: result, entry: built.entry });
    } catch (failure) {
      if (!open.current || testRun.current !== runId) return;
      setTest(null);
      setError(errorText(failure));
    }
  };
  const cancelTest = () => {
    const runId = testRun.current;
    testRun.current = null;
    setTest(null);
    if (runId) void commands.cancelRun(runId).catch(() => undefined);
  };

  const add = async () => {
    const previewedEntry = preview?.asked === previewAsked ? preview.entry : undefined;
    if (!previewedEntry) return;
    setAdding(true);
    setError(null);
    try {
      const answers: CopyResult[] = [];
      for (const group of copyGroups(targets, clashes)) {
        answers.push(...(await commands.registryAdd({ ...request, ...group, as: group.as ?? request.as, previewed: previewedEntry })));
      }
      const ordered = targets.flatMap((key) => answers.filter((result) => result.client === key));
      if (!open.current) return;
      setResults(ordered);
      setStep("done");
      onAdded(
        ordered
          .filter((result) => result.status === "copied")
          .map((result) => ({ key: result.client, app: appOfKey(result.client) as AppId, name: result.name, result })),
      );
    } catch (failure) {
      if (open.current) setError(errorText(failure));
    } finally {
      if (open.current) setAdding(false);
    }
  };

  const current_preview = preview?.asked === previewAsked ? preview.results : null;
  const addable =
    current_preview?.some((r) => r.status === "would copy" || (r.status === "exists" && (clashes[r.client]?.kind ?? "leave") !== "leave")) ?? false;
  const toggleTarget = (key: string) => setTargets((all) => (all.includes(key) ? all.filter((item) => item !== key) : [...all, key]));
  const title = detail ? detail.summary.title || defaultName(detail.summary.name) : picked ? defaultName(picked.name) : "";
  const leaveToVariable = (id: string, on: boolean) => {
    setFromVariables((all) => (on ? [...all, id] : all.filter((each) => each !== id)));
    if (on) setValues((all) => ({ ...all, [id]: "" }));
  };

  return (
    <Dialog
      label="Browse registry"
      onDismiss={adding ? undefined : onClose}
      onEnter={step === "setup" && missing.length === 0 && targets.length > 0 && choice ? () => setStep("preview") : undefined}
      head={<h2>{step === "search" ? "Add from the MCP Registry" : `Add “${title}”`}</h2>}
      foot={
        step === "search" ? (
          <>
            <span className="spacer" />
            <button className="ghost" onClick={onClose}>
              Close
            </button>
          </>
        ) : step === "setup" ? (
          <>
            <button className="ghost" onClick={() => setStep("search")}>
              Back
            </button>
            <span className="spacer" />
            <button className="ghost" disabled={!choice || missing.length > 0 || test?.state === "running"} onClick={() => void runTest()}>
              Test
            </button>
            <button className="primary" disabled={!choice || missing.length > 0 || targets.length === 0 || name.trim() === ""} onClick={() => setStep("preview")}>
              Preview
            </button>
          </>
        ) : step === "preview" ? (
          <>
            <button className="ghost" disabled={adding} onClick={() => setStep("setup")}>
              Back
            </button>
            <span className="spacer" />
            <button className="primary" disabled={adding || !addable} onClick={() => void add()}>
              {adding ? "Adding…" : targets.length === 1 ? "Add" : `Add to ${targets.length} apps`}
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
      {error && (
        <p className="bad-text" role="alert">
          {error}
        </p>
      )}
      {step === "search" && <SearchStep query={query} onQuery={setQuery} onPick={pick} />}
      {step === "setup" && !detail && !error && <p className="muted">Reading the server's details…</p>}
      {step === "setup" && detail && (
        <div className="registry-setup">
          <ServerHead summary={detail.summary} deprecated={detail.summary.status !== "active"} />
          {detail.versions.length > 1 && (
            <label className="field">
              <span>Version</span>
              <select value={version} onChange={(event) => setPicked({ name: picked!.name, version: event.target.value })}>
                {detail.versions.map((each) => (
                  <option key={each.version} value={each.version}>
                    {each.version}
                    {each.isLatest ? " (latest)" : ""}
                    {each.status !== "active" ? ` (${each.status})` : ""}
                  </option>
                ))}
              </select>
            </label>
          )}
          <fieldset className="registry-choices">
            <legend>Run it from</legend>
            {detail.choices.map((each) => (
              <label key={each.id} className="check-row">
                <input
                  type="radio"
                  name="registry-choice"
                  disabled={each.unsupported !== undefined}
                  checked={each.id === choiceId}
                  onChange={() => setChoiceId(each.id)}
                />
                <span>
                  {each.label}
                  {each.unsupported && <span className="muted small"> · {each.unsupported}</span>}
                </span>
              </label>
            ))}
            {detail.choices.length === 0 && <p className="muted">This server lists no package or remote to run.</p>}
          </fieldset>
          {choice && (
            <>
              <label className="field">
                <span>Name in your apps</span>
                <input value={name} onChange={(event) => setName(event.target.value)} />
              </label>
              {fields.map((field) => (
                <RegistryFieldInput
                  key={`${choice.id}/${field.id}`}
                  field={field}
                  value={values[field.id] ?? (field.repeated ? [""] : "")}
                  onChange={(value) => setValues((all) => ({ ...all, [field.id]: value }))}
                  fromVariable={fromVariables.includes(field.id)}
                  onFromVariable={(on) => leaveToVariable(field.id, on)}
                />
              ))}
              <FixedByRegistry fixed={choice.fixed} />
              <VariablesNote fields={fromVariable} />
              {test && (
                <TestResultBox
                  state={test.state}
                  entry={test.entry}
                  onCancel={cancelTest}
                />
              )}
              <fieldset className="copy-targets">
                <legend>Add to</legend>
                {choices.map((target) => (
                  <label key={target.key} className="check-row">
                    <input type="checkbox" checked={targets.includes(target.key)} onChange={() => toggleTarget(target.key)} /> {target.label}
                  </label>
                ))}
              </fieldset>
            </>
          )}
        </div>
      )}
      {step === "preview" && current_preview && preview && (
        <>
          <VariablesNote fields={fromVariable} />
          {preview.warnings.map((warning) => (
            <p key={warning} className="warn-note">
              {warning}
            </p>
          ))}
        </>
      )}
      {step === "preview" &&
        (current_preview ? (
          <ResultList
            sourceName={name.trim()}
            results={current_preview}
            labels={labels}
            preview
            clashes={clashes}
            onClash={(key, clash) => setClashes((all) => ({ ...all, [key]: clash }))}
          />
        ) : (
          <p className="muted">Preparing the preview…</p>
        ))}
      {step === "done" && results && <ResultList sourceName={name.trim()} results={results} labels={labels} preview={false} />}
    </Dialog>
  );
}
