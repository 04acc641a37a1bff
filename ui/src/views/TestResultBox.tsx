import { useEffect, useState } from "react";
import { PinChanges } from "../dialogs/PinChanges";
import { commands, errorText, type TestState } from "../lib/commands";
import { pinSentence, warningCount } from "../lib/pinChanges";
import { maskText } from "../lib/masking";
import type { Entry } from "../lib/entries";
import { firstRunNote } from "../lib/serverKind";
import { useElapsed } from "./useElapsed";

interface Props {
  state: TestState;
  // The entry under test, for what its first start may wait on.
  entry?: Entry;
  // Named when the box is one of several.
  name?: string;
  // Offered when the server wants a browser sign-in before it answers.
  onSignIn?: () => void;
  // Offered while the test runs.
  onCancel?: () => void;
  // Offered when the server answered: what it offers, and its tools to try.
  onDetails?: () => void;
}

// What the user did with this result's pin: trusted its tools, or the trust failed.
type PinAction = { trusted: true } | { error: string } | null;

export function TestResultBox({ state, entry, name, onSignIn, onCancel, onDetails }: Props) {
  const waiting = state === "running" || state === "signing-in";
  const elapsed = useElapsed(waiting);
  const [reviewing, setReviewing] = useState(false);
  const [pinAction, setPinAction] = useState<PinAction>(null);
  // A new result starts with nothing done to its pin.
  useEffect(() => setPinAction(null), [state]);
  const who = name ? <b>{name}: </b> : null;
  if (waiting) {
    return (
      <div className="test-box running" role="status">
        {who}
        {state === "signing-in" ? (
          <>
            <b>Signing in…</b> {elapsed}s. Finish signing in in your browser, then the test goes on. This waits up to two
            minutes.
          </>
        ) : (
          <>
            <b>Testing…</b> {elapsed}s. Starting the server and saying hello. {firstRunNote(entry)}
          </>
        )}
        {onCancel && (
          <div className="test-actions">
            <button className="ghost small" onClick={onCancel}>
              Cancel
            </button>
          </div>
        )}
      </div>
    );
  }
  const seconds = (state.elapsed_ms / 1000).toFixed(1);
  const tools = state.tools ?? [];
  const signIn = !state.ok && state.error_kind === "sign_in_required";
  return (
    <div className={state.ok ? "test-box ok" : signIn ? "test-box sign-in" : "test-box failed"}>
      {who}
      {state.ok ? (
        <>
          <b className="ok-text">✓ Works</b> in {seconds}s
          {state.server_name ? ` · ${state.server_name}${state.server_version ? " " + state.server_version : ""}` : ""}
          {tools.length > 0 && (
            <div className="muted">
              {tools.length} tools: {tools.slice(0, 30).join(", ")}
              {tools.length > 30 ? "…" : ""}
            </div>
          )}
          {warningCount(state.scan) && (
            <div className="scan-note" role="note">
              <b className="warn-text">⚠ {warningCount(state.scan)}</b> in what the server tells the model:{" "}
              {[...new Set(state.scan!.findings.map((finding) => finding.sentence))].slice(0, 2).join(" ")}
            </div>
          )}
          {state.pins && (
            <div className={state.pins.state === "changed" && !pinAction ? "pin-note changed" : "pin-note"}>
              {pinAction && "trusted" in pinAction ? "Tools trusted as they are now." : pinSentence(state.pins)}
              {pinAction && "error" in pinAction && <span className="bad-text"> {pinAction.error}</span>}{" "}
              {!pinAction && state.pins.state === "changed" && (
                <button className="ghost small" onClick={() => setReviewing(true)}>
                  Review changes…
                </button>
              )}
              {!pinAction && state.pins.state === "new" && (
                <button
                  className="ghost small"
                  onClick={() =>
                    commands.trustPin(state.pins!.key).then(
                      () => setPinAction({ trusted: true }),
                      (failure) => setPinAction({ error: errorText(failure) }),
                    )
                  }
                >
                  Trust these tools
                </button>
              )}
            </div>
          )}
          {reviewing && state.pins && (
            <PinChanges
              name={name ?? state.server_name ?? "the server"}
              pins={state.pins}
              onClose={() => setReviewing(false)}
              onTrusted={() => {
                setReviewing(false);
                setPinAction({ trusted: true });
              }}
            />
          )}
          {onDetails && state.details && (
            <div className="test-actions">
              <button className="ghost small" onClick={onDetails}>
                What it offers…
              </button>
            </div>
          )}
        </>
      ) : signIn ? (
        <>
          <b className="warn-text">Needs sign-in.</b> {state.error}
          {onSignIn && (
            <div className="test-actions">
              <button className="ghost small" onClick={onSignIn}>
                Sign in and test
              </button>
            </div>
          )}
        </>
      ) : (
        <>
          <b className="bad-text">✕ Failed</b> after {seconds}s. {maskText(state.error ?? "")}
        </>
      )}
      {state.stderr.trim() !== "" && (
        <details open={!state.ok && !signIn}>
          <summary>Server output</summary>
          <pre className="server-output">{maskText(state.stderr)}</pre>
        </details>
      )}
    </div>
  );
}
