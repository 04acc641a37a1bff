import { useRef, useState } from "react";
import { appLabel, hasProjectPicker, type AppId, type Scope } from "../lib/apps";
import { commands, errorText, newRunId, type AppProject, type ClientStatus, type CodeScopes, type ServerItem, type TestState } from "../lib/commands";
import { entrySummary, fromClientEntry } from "../lib/entries";
import { platformWords } from "../lib/platform";
import type { RegistryUpdate } from "../lib/registry";
import { CodeScopePicker, ProjectScopePicker } from "./ScopePicker";
import { ServerRow } from "./ServerRow";
import { useLastToolLists } from "./useLastToolLists";

interface Props {
  app: AppId;
  client: string;
  scope: Scope;
  status: ClientStatus | null;
  servers: ServerItem[] | null;
  loadError: string | null;
  scopes: CodeScopes | null;
  projects: AppProject[] | null;
  testOf(server: ServerItem): TestState | undefined;
  toggling: ReadonlySet<string>;
  onScope(scope: Scope): void;
  onRefresh(): void;
  onBackups(): void;
  onAdd(): void;
  onBrowse(): void;
  updateOf(server: ServerItem): RegistryUpdate | undefined;
  onUpdate(server: ServerItem, update: RegistryUpdate): void;
  onEdit(server: ServerItem): void;
  onCopy(server: ServerItem): void;
  onDelete(server: ServerItem): void;
  onLogs(name: string): void;
  onToggle(server: ServerItem): void;
  // A test's state for the client key it was run under and the entry it tested.
  onTest(key: string, server: ServerItem, state: TestState | null): void;
  showToast(text: string, bad?: boolean): void;
}

export function matchesSearch(server: ServerItem, search: string): boolean {
  const wanted = search.trim().toLowerCase();
  return wanted === "" || `${server.name} ${entrySummary(server.entry)}`.toLowerCase().includes(wanted);
}

// How many servers "Test all" starts at once: each may be a program that starts, or a sign-in.
const testsAtOnce = 3;

export function ServerList(props: Props) {
  const { app, client, status, servers, loadError } = props;
  const [search, setSearch] = useState("");
  const lastTools = useLastToolLists(app, client, servers);
  const reveal = () => commands.revealConfig(client).catch((error) => props.showToast(errorText(error), true));
  // The run of each row's test in flight, by client key and name: an answer whose run was
  // cancelled or followed by another is dropped.
  const runs = useRef(new Map<string, string>());
  const test = async (server: ServerItem, signIn = false) => {
    const key = client;
    const row = `${key}\n${server.name}`;
    const runId = newRunId();
    runs.current.set(row, runId);
    props.onTest(key, server, signIn ? "signing-in" : "running");
    try {
      const result = await commands.test(fromClientEntry(app, server.entry), { signIn, client: key, name: server.name, runId });
      if (runs.current.get(row) === runId) props.onTest(key, server, result);
    } catch (error) {
      if (runs.current.get(row) !== runId) return;
      props.onTest(key, server, null);
      props.showToast(errorText(error), true);
    } finally {
      if (runs.current.get(row) === runId) runs.current.delete(row);
    }
  };
  const cancelTest = (server: ServerItem) => {
    const row = `${client}\n${server.name}`;
    const runId = runs.current.get(row);
    if (runId === undefined) return;
    runs.current.delete(row);
    props.onTest(client, server, null);
    void commands.cancelRun(runId).catch(() => undefined);
  };
  // "Test all": the servers shown, a few at a time; Cancel ends the batch and the tests running.
  const [batch, setBatch] = useState<{ left: number } | null>(null);
  const batchRun = useRef(0);
  const testAll = async (shown: ServerItem[]) => {
    const id = ++batchRun.current;
    const queue = [...shown];
    setBatch({ left: queue.length });
    const worker = async () => {
      while (queue.length > 0 && batchRun.current === id) {
        await test(queue.shift()!);
        if (batchRun.current === id) setBatch((old) => old && { left: old.left - 1 });
      }
    };
    await Promise.all(Array.from({ length: testsAtOnce }, worker));
    if (batchRun.current === id) setBatch(null);
  };
  const cancelAll = () => {
    batchRun.current += 1;
    setBatch(null);
    for (const server of servers ?? []) if (runs.current.has(`${client}\n${server.name}`)) cancelTest(server);
  };
  const shown = (servers ?? []).filter((server) => matchesSearch(server, search));
  return (
    <section className="panel">
      <header className="panel-head">
        <div className="title-block">
          <h1>{appLabel(app)}</h1>
          <button className="path" title={`Show in ${platformWords().fileManager}`} onClick={reveal}>
            {status?.config_path ?? "…"}
          </button>
          {app === "claude-code" && <CodeScopePicker scope={props.scope} scopes={props.scopes} onScope={props.onScope} />}
          {hasProjectPicker(app) && (
            <ProjectScopePicker
              app={app}
              scope={props.scope}
              projects={props.projects}
              onScope={props.onScope}
              showToast={props.showToast}
            />
          )}
        </div>
        <div className="head-actions">
          <button className="ghost" onClick={props.onBrowse}>
            Browse registry
          </button>
          <button className="primary" onClick={props.onAdd}>
            + Add server
          </button>
        </div>
      </header>
      {loadError !== null ? (
        <div className="error-box" role="alert">
          <b>Can't read the config file.</b>
          <div className="error-text">{loadError}</div>
          <div className="error-actions">
            <button className="ghost" onClick={reveal}>
              Show file
            </button>
            <button className="ghost" onClick={props.onBackups}>
              Restore a backup
            </button>
            <button className="ghost" onClick={props.onRefresh}>
              Try again
            </button>
          </div>
        </div>
      ) : servers === null ? (
        <div className="empty">Loading…</div>
      ) : servers.length === 0 ? (
        <div className="empty">
          <h2>No MCP servers {app === "claude-desktop" ? "yet" : "here"}</h2>
          <p>
            Add one from a template, or paste the JSON {app === "claude-code" ? "or the “claude mcp add” command " : ""}
            from a server's setup page. No file editing needed.
          </p>
          <div className="empty-actions">
            <button className="primary" onClick={props.onAdd}>
              + Add your first server
            </button>
            <button className="ghost" onClick={props.onBrowse}>
              Browse registry
            </button>
          </div>
        </div>
      ) : (
        <>
          <div className="toolbar">
            <input
              className="search"
              type="search"
              placeholder="Search servers"
              aria-label="Search servers"
              value={search}
              onChange={(event) => setSearch(event.target.value)}
            />
            <span className="muted">
              {servers.filter((server) => server.enabled).length} of {servers.length} on
            </span>
            <span className="spacer" />
            {batch ? (
              <button className="ghost small" onClick={cancelAll}>
                Cancel tests ({batch.left} left)
              </button>
            ) : (
              <button className="ghost small" disabled={shown.length === 0} onClick={() => void testAll(shown)}>
                Test all
              </button>
            )}
          </div>
          <ul className="server-list">
            {servers
              .filter((server) => matchesSearch(server, search))
              .map((server) => (
                <ServerRow
                  key={server.name}
                  server={server}
                  test={props.testOf(server)}
                  lastTools={lastTools.get(server.name)}
                  update={props.updateOf(server)}
                  onUpdate={(update) => props.onUpdate(server, update)}
                  toggling={props.toggling.has(server.name)}
                  testEntry={fromClientEntry(app, server.entry)}
                  client={client}
                  showLogs={app === "claude-desktop"}
                  onToggle={() => props.onToggle(server)}
                  onTest={() => void test(server)}
                  onSignIn={() => void test(server, true)}
                  onCancelTest={() => cancelTest(server)}
                  onLogs={() => props.onLogs(server.name)}
                  onEdit={() => props.onEdit(server)}
                  onCopy={() => props.onCopy(server)}
                  onDelete={() => props.onDelete(server)}
                  appName={appLabel(app)}
                  onMovedToKeyring={props.onRefresh}
                />
              ))}
            {!servers.some((server) => matchesSearch(server, search)) && (
              <li className="server-row no-match">No servers match “{search}”.</li>
            )}
          </ul>
        </>
      )}
    </section>
  );
}
