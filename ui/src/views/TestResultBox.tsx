import type { TestState } from "../lib/commands";

export function TestResultBox({ state }: { state: TestState }) {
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
