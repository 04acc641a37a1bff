import { useEffect, useRef, useState } from "react";
import { commands, errorText, newRunId, type ServerQuestion, type ToolCallResult, type ToolInfo } from "../lib/commands";
import type { Entry } from "../lib/entries";
import { annotationBadges, type Schema } from "../lib/schemaForm";
import { useElapsed } from "../views/useElapsed";
import { Boundary } from "./Boundary";
import { LongText } from "./LongText";
import { QuestionForm } from "./QuestionForm";
import { SchemaField, useSchemaValue } from "./SchemaForm";
import { ToolResultView } from "./ToolResultView";

interface Props {
  server: string;
  entry: Entry;
  client: string;
  // The details' session: a sign-in is kept for the runs that follow.
  session: string;
  tool: ToolInfo;
}

type Run = { state: "asking" } | { state: "running"; runId: string } | { state: "done"; result: ToolCallResult } | { state: "failed"; error: string };

// One tool tried: a form from its input schema (or its arguments as JSON), a question first when
// the tool may change things, then its answer. A run can be cancelled.
export function ToolRunner({ server, entry, client, session, tool }: Props) {
  const schema: Schema = tool.inputSchema ?? { type: "object" };
  const { fits, raw, switchRaw, value, setValue, jsonText, setJsonText, parsed, problems } = useSchemaValue(schema);
  const [run, setRun] = useState<Run | null>(null);
  const [question, setQuestion] = useState<ServerQuestion | null>(null);
  // Resolved when the user has answered the question on screen: only then is the next one asked for.
  const answered = useRef<(() => void) | null>(null);
  const lastAnswered = useRef(0);
  const current = useRef<string | null>(null);
  const elapsed = useElapsed(run?.state === "running");
  useEffect(
    () => () => {
      if (current.current) void commands.cancelRun(current.current).catch(() => undefined);
    },
    [],
  );

  const readOnly = tool.annotations?.readOnlyHint === true;

  // The server's questions during the run, one at a time, until the call answers.
  const listen = async (runId: string, finished: () => boolean) => {
    while (current.current === runId && !finished()) {
      let asked: { question: ServerQuestion | null; running: boolean };
      try {
        asked = await commands.runQuestion(runId);
      } catch {
        return;
      }
      if (current.current !== runId) return;
      if (asked.question && asked.question.id <= lastAnswered.current) {
        await new Promise((done) => window.setTimeout(done, 100));
      } else if (asked.question) {
        setQuestion(asked.question);
        await new Promise<void>((done) => (answered.current = done));
      } else if (!asked.running) {
        await new Promise((done) => window.setTimeout(done, 100));
      }
    }
  };

  const start = async () => {
    if (!("value" in parsed)) return;
    const runId = newRunId();
    current.current = runId;
    setRun({ state: "running", runId });
    let finished = false;
    void listen(runId, () => finished);
    try {
      const result = await commands.callTool(entry, tool.name, parsed.value, { runId, client, inputPolicy: "ask", signIn: true, sessionId: session });
      if (current.current === runId) setRun({ state: "done", result });
    } catch (error) {
      if (current.current === runId) setRun({ state: "failed", error: errorText(error) });
    } finally {
      finished = true;
      setQuestion(null);
      answered.current?.();
      if (current.current === runId) current.current = null;
    }
  };
  const answer = (action: "accept" | "decline" | "cancel", content?: Record<string, unknown>) => {
    const runId = current.current;
    if (!runId || !question) return;
    setQuestion(null);
    lastAnswered.current = question.id;
    // The next question is asked for once the server has this answer.
    void commands
      .answerQuestion(runId, question.id, action, content)
      .catch(() => undefined)
      .then(() => answered.current?.());
  };
  const cancel = () => {
    if (current.current) void commands.cancelRun(current.current).catch(() => undefined);
    current.current = null;
    setQuestion(null);
    answered.current?.();
    setRun(null);
  };

  const runnable = !("error" in parsed) && problems.length === 0;
  const ask = () => (readOnly ? void start() : setRun({ state: "asking" }));
  // Enter in a one-line field runs the tool, as the form's Run button would.
  const runOnEnter = (event: React.KeyboardEvent) => {
    const field = event.target as HTMLInputElement;
    const oneLine = field.tagName === "INPUT" && !["checkbox", "radio", "button"].includes(field.type);
    if (event.key !== "Enter" || !oneLine || event.nativeEvent.isComposing) return;
    event.preventDefault();
    const idle = run === null || run.state === "done" || run.state === "failed";
    if (runnable && idle) ask();
  };
  return (
    <div className="tool-runner">
      <div className="tool-head">
        <h3>{tool.title ?? tool.annotations?.title ?? tool.name}</h3>
        {annotationBadges(tool.annotations).map((badge) => (
          <span key={badge} className="badge">
            {badge}
          </span>
        ))}
      </div>
      {tool.description && <LongText block className="tool-description" text={tool.description} />}
      <div className="tool-form" onKeyDown={runOnEnter}>
        {raw ? (
          <div className="field">
            <label className="label" htmlFor="tool-arguments">
              Arguments (JSON)
            </label>
            <textarea id="tool-arguments" className="mono" rows={8} spellCheck={false} value={jsonText} onChange={(event) => setJsonText(event.target.value)} />
            {"error" in parsed && <span className="note bad-text">{parsed.error}</span>}
            {!fits && <span className="note">This tool's arguments have a shape the form can't show, so they are written as JSON.</span>}
          </div>
        ) : (
          <SchemaField schema={schema} root={schema} value={value} onChange={setValue} label="arguments" />
        )}
        {fits && (
          <button className="link" onClick={switchRaw}>
            {raw ? "Use the form" : "Edit as JSON"}
          </button>
        )}
      </div>
      {problems.length > 0 && <p className="note">Still needed: {problems.join("; ")}</p>}
      {run?.state === "asking" ? (
        <div className="restore-ask" role="alertdialog" aria-label="Run this tool?">
          <p>This tool may change things in {server}: run it?</p>
          <div className="row-actions">
            <button className="ghost small" onClick={() => setRun(null)}>
              Cancel
            </button>
            <button className="primary small" autoFocus onClick={() => void start()}>
              Run it
            </button>
          </div>
        </div>
      ) : run?.state === "running" && question ? (
        <Boundary kind="panel" onClose={() => answer("decline")}>
          <QuestionForm key={question.id} server={server} question={question} onAnswer={answer} />
        </Boundary>
      ) : run?.state === "running" ? (
        <div className="test-box running" role="status">
          <b>Running…</b> {elapsed}s. If {server} signs you in, finish signing in in your browser.
          <div className="test-actions">
            <button className="ghost small" onClick={cancel}>
              Cancel
            </button>
          </div>
        </div>
      ) : (
        <button className="primary" disabled={!runnable} onClick={ask}>
          Run
        </button>
      )}
      {run?.state === "done" && (
        <Boundary kind="panel" onClose={() => setRun(null)}>
          <ToolResultView result={run.result} />
        </Boundary>
      )}
      {run?.state === "failed" && (
        <div className="error-box" role="alert">
          <div className="error-text">{run.error}</div>
        </div>
      )}
    </div>
  );
}
