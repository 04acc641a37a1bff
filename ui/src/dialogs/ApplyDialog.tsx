import { useEffect, useRef, useState } from "react";
import { appRow, type AppId } from "../lib/apps";
import {
  afterChecks,
  allConnected,
  applyTitle,
  checkServers,
  failures,
  initialPhase,
  restartAndWatch,
  type ApplyDeps,
  type CheckState,
  type Phase,
} from "../lib/applyFlow";
import { commands, type ConnectionState } from "../lib/commands";
import type { ApplyRequest } from "../lib/pending";
import { platformName } from "../lib/platform";
import { Dialog } from "./Dialog";
import { StepItem, type StepState } from "./StepItem";

interface Props {
  request: ApplyRequest;
  claudeRunning: boolean;
  watch: boolean;
  target: "desktop" | "code";
  appName: string;
  app: AppId;
  onClose(done: boolean): void;
}

function checkLine(state: CheckState | undefined): string {
  if (state === undefined || state === "running") return "checking… (the first time can take a minute while it downloads)";
  return state.ok ? `works · ${(state.tools ?? []).length} tools` : `didn't respond: ${state.error}`;
}

function connectionLine(item: ConnectionState | undefined, done: boolean, timedOut: boolean) {
  const state = item?.state ?? "waiting";
  if (state === "connected") return <span className="ok-text">✓ connected in Claude</span>;
  if (state === "failed") return <span className="bad-text">✕ failed: {item?.detail ?? "see Logs"}</span>;
  if (done && timedOut) return "not confirmed yet. Open a new chat in Claude, or check Logs.";
  if (state === "starting") return "starting…";
  return "waiting for Claude…";
}

export function ApplyDialog({ request, claudeRunning, watch, target, appName, app, onClose }: Props) {
  const turnedOn = request.on;
  const [phase, setPhase] = useState<Phase>(() => initialPhase(request.check, turnedOn, target));
  const [checks, setChecks] = useState<Record<string, CheckState>>({});
  const [connections, setConnections] = useState<ConnectionState[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [timedOut, setTimedOut] = useState(false);
  const closed = useRef(false);
  const deps: ApplyDeps = {
    test: commands.test,
    restart: commands.restartClaude,
    status: commands.connectionStatus,
    sleep: (ms) => new Promise((resolve) => window.setTimeout(resolve, ms)),
    now: () => Date.now(),
    closed: () => closed.current,
  };

  useEffect(() => {
    closed.current = false;
    if (phase === "checking") {
      void checkServers(turnedOn, deps, (name, state) => setChecks((all) => ({ ...all, [name]: state }))).then(() => {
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
    onClose(done);
  };

  const failed = failures(checks).length > 0;
  const connected = allConnected(connections);
  const done = phase === "done";
  const busy = phase === "checking" || phase === "restarting" || phase === "watching";
  const showCheck = request.check && turnedOn.length > 0;
  const checkState: StepState = phase === "checking" ? "active" : failed ? "warn" : "done";
  const restartState: StepState = phase === "confirm" ? "active" : phase === "checking" ? "todo" : "done";
  const connectState: StepState = phase === "watching" ? "active" : done ? (connected || turnedOn.length === 0 ? "done" : "warn") : "todo";
  const primaryLabel =
    phase === "checking" ? "Checking…" : phase === "restarting" ? "Restarting…" : phase === "watching" ? "Connecting…" : claudeRunning ? "Restart Claude now" : "Open Claude";

  return (
    <Dialog
      label={target === "desktop" ? "Apply changes to Claude" : `Apply changes to ${appName}`}
      size="small"
      head={<h2>{applyTitle(phase, target, failed, connected, turnedOn.length === 0)}</h2>}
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
              {target === "desktop" && (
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
            {turnedOn.map((server) => (
              <div key={server.name}>
                <b>{server.name}</b> {checkLine(checks[server.name])}
              </div>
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
            {phase === "confirm" && (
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
