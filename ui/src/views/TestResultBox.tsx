import type { TestState } from "../lib/commands";

// onSignIn: offered when the server wants a browser sign-in before it answers.
export function TestResultBox({ state, onSignIn }: { state: TestState; onSignIn?: () => void }) {
  if (state === "signing-in") {
    return (
      <div className="test-box running" role="status">
        <b>Signing in…</b> Finish signing in in your browser, then the test goes on. This waits up to two minutes.
      </div>
    );
  }
  if (state === "running") {
    return (
      <div className="test-box running" role="status">
        <b>Testing…</b> Starting the server and saying hello. The first run of an npx package can take up to a minute
        while it downloads.
      </div>
    );
  }
  const seconds = (state.elapsed_ms / 1000).toFixed(1);
  const tools = state.tools ?? [];
  return (
    <div className={state.ok ? "test-box ok" : "test-box failed"}>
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
        </>
      ) : (
        <>
          <b className="bad-text">✕ Failed</b> after {seconds}s. {state.error}
          {state.error_kind === "sign_in_required" && onSignIn && (
            <div className="test-actions">
              <button className="ghost small" onClick={onSignIn}>
                Sign in and test
              </button>
            </div>
          )}
        </>
      )}
      {state.stderr.trim() !== "" && (
        <details open={!state.ok}>
          <summary>Server output</summary>
          <pre className="server-output">{state.stderr}</pre>
        </details>
      )}
    </div>
  );
}
