import { useEffect, useRef, useState, type ReactNode } from "react";
import { appRow, type AppId } from "../lib/apps";
import {
  afterChecks,
  allConnected,
  applyTitle,
  checkServers,
  failures,
  initialPhase,
  needsSignIn,
  signInsNeeded,
  restartAndWatch,
  type ApplyDeps,
  type CheckState,
  type Phase,
} from "../lib/applyFlow";
import { commands, errorText, newRunId, type ConnectionState } from "../lib/commands";
import type { Entry } from "../lib/entries";
import { maskText } from "../lib/masking";
import { firstRunNote } from "../lib/serverKind";
import { useElapsed } from "../views/useElapsed";
import type { ApplyRequest } from "../lib/pending";
import { platformName, platformWords } from "../lib/platform";
import { Dialog } from "./Dialog";
import { StepItem, type StepState } from "./StepItem";

interface Props {
  request: ApplyRequest;
  claudeRunning: boolean;
  claudeInstalled: boolean;
  watch: boolean;
  target: "desktop" | "code";
  appName: string;
  app: AppId;
  // done: the user finished it; checks: what the check found, for the servers' rows.
  onClose(done: boolean, checks: Record<string, CheckState>): void;
  returnFocus?: () => HTMLElement | null;
}

// One server's check: how long it has run, then its outcome in the server's own words.
function CheckLine({ name, entry, state, onSignIn }: { name: string; entry: Entry; state: CheckState | undefined; onSignIn(): void }) {
  const waiting = state === undefined || state === "running" || state === "signing-in";
  const elapsed = useElapsed(waiting);
  let line: ReactNode;
  if (state === "signing-in") line = `signing in… ${elapsed}s. Finish signing in in your browser.`;
  else if (waiting) line = `checking… ${elapsed}s. ${firstRunNote(entry)}`;
  else if (state.ok) line = <span className="ok-text">✓ works · {(state.tools ?? []).length} tools</span>;
  else if (needsSignIn(state))
    line = (
      <>
        <span className="warn-text">needs sign-in.</span> {state.error}{" "}
        <button className="ghost small" onClick={onSignIn}>
          Sign in and test
        </button>
      </>
    );
  else line = <span className="bad-text">✕ {state.error}</span>;
  return (
    <div className="check-line">
      <b>{name}</b> {line}
    </div>
  );
}

function connectionLine(item: ConnectionState | undefined, done: boolean, timedOut: boolean) {
  const state = item?.state ?? "waiting";
  if (state === "connected") return <span className="ok-text">✓ connected in Claude</span>;
  if (state === "failed") return <span className="bad-text">✕ failed: {item?.detail ? maskText(item.detail) : "see Logs"}</span>;
  if (done && timedOut) return "not confirmed yet. Open a new chat in Claude, or check Logs.";
  if (state === "starting") return "starting…";
  return "waiting for Claude…";
}

export function ApplyDialog({ request, claudeRunning, claudeInstalled, watch, target, appName, app, onClose, returnFocus }: Props) {
  const turnedOn = request.on;
  const checked = request.checked;
  const [phase, setPhase] = useState<Phase>(() => initialPhase(request.check, checked, target));
  const [checks, setChecks] = useState<Record<string, CheckState>>({});
  const [connections, setConnections] = useState<ConnectionState[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [timedOut, setTimedOut] = useState(false);
  const closed = useRef(false);
  // The check in flight, cancelled when the dialog closes.
  const running = useRef<string | null>(null);
  const testing = (entry: Entry, signIn = false) => {
    const runId = newRunId();
    running.current = runId;
    return commands.test(entry, { runId, signIn, client: app });
  };
  const deps: ApplyDeps = {
    test: testing,
    restart: commands.restartClaude,
    status: commands.connectionStatus,
    sleep: (ms) => new Promise((resolve) => window.setTimeout(resolve, ms)),
    now: () => Date.now(),
    closed: () => closed.current,
  };

  useEffect(() => {
    closed.current = false;
    if (phase === "checking") {
      void checkServers(checked, deps, (name, state) => setChecks((all) => ({ ...all, [name]: state }))).then(() => {
        if (!closed.current) setPhase(afterChecks(target));
      });
    }
    return () => {
      closed.current = true;
    };
    // The checks run once, when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const restart = () =>
    void restartAndWatch(
      turnedOn.map((server) => server.name),
      watch,
      deps,
      (change) => {
        if (change.error !== undefined) setError(change.error);
        if (change.connections) setConnections(change.connections);
        if (change.timedOut) setTimedOut(true);
        if (change.phase) setPhase(change.phase);
      },
    );

  const close = (done: boolean) => {
    closed.current = true;
    if (running.current) void commands.cancelRun(running.current).catch(() => undefined);
    onClose(done, checks);
  };

  const signIn = async (server: { name: string; entry: Entry }) => {
    setChecks((all) => ({ ...all, [server.name]: "signing-in" }));
    let state: CheckState;
    try {
      state = await testing(server.entry, true);
    } catch (failure) {
      state = { ok: false, error: errorText(failure) };
    }
    if (!closed.current) setChecks((all) => ({ ...all, [server.name]: state }));
  };

  const failedNames = failures(checks);
  const failed = failedNames.length > 0;
  const signInNeeded = signInsNeeded(checks).length > 0;
  // Claude Desktop can only be opened when it is there to open.
  const canOpen = claudeRunning || claudeInstalled;
  const connected = allConnected(connections);
  const done = phase === "done";
  const busy = phase === "checking" || phase === "restarting" || phase === "watching";
  const showCheck = request.check && checked.length > 0;
  const checkState: StepState = phase === "checking" ? "active" : failed ? "warn" : "done";
  const restartState: StepState = phase === "confirm" ? "active" : phase === "checking" ? "todo" : "done";
  const connectState: StepState = phase === "watching" ? "active" : done ? (connected || turnedOn.length === 0 ? "done" : "warn") : "todo";
  // A check that passed needs no answer: the dialog goes, the rows keep the results and the
  // banner says how the app picks the change up.
  const passed = done && target === "code" && showCheck && !failed && !signInNeeded;
  useEffect(() => {
    if (passed && !closed.current) close(false);
    // close reads the checks of this render, which are final once passed holds.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [passed]);
  const primaryLabel =
    phase === "checking" ? "Checking…" : phase === "restarting" ? "Restarting…" : phase === "watching" ? "Connecting…" : claudeRunning ? "Restart Claude now" : "Open Claude";

  return (
    <Dialog
      label={target === "desktop" ? "Apply changes to Claude" : `Apply changes to ${appName}`}
      size="small"
      // Once done, Escape closes it as its Done button does.
      onDismiss={done ? () => close(true) : undefined}
      returnFocus={returnFocus}
      head={<h2>{applyTitle(phase, target, failedNames, connected, turnedOn.length === 0, signInNeeded)}</h2>}
      foot={
        <>
          <span className="spacer" />
          {done ? (
            <button className="primary" onClick={() => close(true)}>
              Done
            </button>
          ) : (
            <>
              <button className="ghost" disabled={phase === "restarting"} onClick={() => close(false)}>
                {phase === "watching" ? "Close" : "Later"}
              </button>
              {target === "desktop" && canOpen && (
                <button className="primary" disabled={busy} onClick={restart}>
                  {primaryLabel}
                </button>
              )}
              {target === "code" && (
                <button className="primary" disabled>
                  Checking…
                </button>
              )}
            </>
          )}
        </>
      }
    >
      <ol className="steps">
        {showCheck && (
          <StepItem state={checkState} title="Check the server works">
            {checked.map((server) => (
              <CheckLine key={server.name} name={server.name} entry={server.entry} state={checks[server.name]} onSignIn={() => void signIn(server)} />
            ))}
          </StepItem>
        )}
        {target === "code" && (
          <StepItem state={done ? "done" : "todo"} title={`Use it in ${appName}`}>
            {done && (
              <>
                {appRow(app).applyHint}
                {failed && <span className="warn-text"> The check above failed, so fix that first.</span>}
              </>
            )}
          </StepItem>
        )}
        {target === "desktop" && (
          <StepItem state={restartState} title={claudeRunning ? "Restart Claude" : "Open Claude"}>
            {phase === "confirm" && !canOpen && (
              <>
                Claude Desktop isn't installed on this {platformWords().machine}, so Morvane can't open it. Your changes are
                saved: Claude loads them when you install and open it.
              </>
            )}
            {phase === "confirm" && canOpen && (
              <>
                {claudeRunning
                  ? "Claude will quit completely and open again, so it loads your changes. If Claude is writing a reply right now, that reply will stop."
                  : "Claude isn't running. It will open with your changes."}
                {failed && (
                  <span className="warn-text">
                    {" "}
                    The check above failed, so Claude will probably fail to connect too. You can restart anyway, or go back
                    and fix the server first.
                  </span>
                )}
              </>
            )}
            {phase === "restarting" && (
              <span className="muted">
                Quitting and reopening Claude…
                {platformName() === "mac" && (
                  <>
                    {" "}
                    If macOS asks whether Morvane may control “Claude”, click <b>OK</b>.
                  </>
                )}
              </span>
            )}
          </StepItem>
        )}
        {target === "desktop" && watch && (turnedOn.length > 0 || request.off.length > 0) && (
          <StepItem state={connectState} title="Claude connects">
            {(phase === "watching" || done) &&
              turnedOn.map((server) => (
                <div key={server.name}>
                  <b>{server.name}</b> {connectionLine(connections.find((item) => item.name === server.name), done, timedOut)}
                </div>
              ))}
            {done &&
              request.off.map((name) => (
                <div key={name}>
                  <b>{name}</b> turned off. Claude no longer starts it.
                </div>
              ))}
          </StepItem>
        )}
      </ol>
      {error && (
        <div className="error-box" role="alert">
          <div className="error-text">{error}</div>
        </div>
      )}
    </Dialog>
  );
}
