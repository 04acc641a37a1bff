import { Suspense, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { appLabel, appOfKey, apps, clientKey, shortAppName, type AppId, type Scope } from "../lib/apps";
import { commands, errorText, type ServerItem, type TestState } from "../lib/commands";
import type { Entry } from "../lib/entries";
import { applyRequest, noPending, notePending, type ApplyRequest } from "../lib/pending";
import { ServerList } from "../views/ServerList";
import type { EditorRequest } from "../dialogs/ServerEditor";
import { useRegistryUpdates } from "./useRegistryUpdates";
import { useAppStates } from "./useAppStates";
import { FirstStart } from "./FirstStart";
import { notFoundApps, type OverviewApp } from "../lib/overview";
import { credentialHints } from "../lib/credentials";
import {
  ApplyDialog,
  BackupsPanel,
  CopyDialog,
  DeleteDialog,
  loadLaterParts,
  LogDrawer,
  OverviewPanel,
  RegistryDialog,
  ServerEditor,
  SetupImportDialog,
} from "./laterParts";
import { Boundary } from "../dialogs/Boundary";
import type { SetupSource } from "../dialogs/SetupImportDialog";
import { useFileDrop } from "./useFileDrop";
import { AccessGate } from "./AccessGate";
import { Banners } from "./Banners";
import { Sidebar } from "./Sidebar";
import { useClientData } from "./useClientData";
import { firstApp } from "./firstAnswer";
import { usePending } from "./usePending";
import { useToast } from "./useToast";
import { firstTime } from "../lib/toldOnce";


// The sidebar's states, with the app on screen counted from its list as it now is (a change
// answers the list; the overview is read again only when the window gains focus).
function withCurrentList(states: OverviewApp[] | null, client: string, servers: ServerItem[] | null): OverviewApp[] | null {
  if (states === null || servers === null) return states;
  return states.map((each) => (each.client === client && each.state !== "needs access" ? { ...each, state: "ok", servers } : each));
}

export function MainView() {
  const [app, setApp] = useState<AppId>(firstApp);
  const [scopes, setScopes] = useState<Partial<Record<AppId, Scope>>>({});
  const [view, setView] = useState<"servers" | "backups" | "overview">("servers");
  const client = clientKey(app, scopes[app]);
  const data = useClientData(client);
  const { toast, showToast } = useToast();
  const pending = usePending();
  const states = useAppStates();
  useEffect(() => {
    // As soon as the first screen is up (its command left before the page's script was read): the
    // dialogs are then ready before anyone reaches for them.
    const timer = setTimeout(loadLaterParts, 0);
    return () => clearTimeout(timer);
  }, []);
  // The first start's step shows while no app may be opened yet and some are found, until the
  // user answers it or goes to an app.
  // Ctrl+F (Cmd+F on a Mac) goes to the search of the view on screen, as in any app with a list.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || event.key.toLowerCase() !== "f") return;
      if (document.querySelector("[role=dialog], [role=alertdialog]")) return;
      const search = document.querySelector<HTMLInputElement>("main input[type=search]");
      if (!search) return;
      event.preventDefault();
      search.focus();
      search.select();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  const [firstStartDone, setFirstStartDone] = useState(false);
  const found = (states.apps ?? []).filter((each) => each.state === "needs access" && each.found);
  const firstStart =
    !firstStartDone && states.apps !== null && found.length > 0 && states.apps.every((each) => each.state === "needs access");
  const [editor, setEditorState] = useState<EditorRequest | null>(null);
  // The editor on screen, read by answers that arrive late: an answer belongs to the request that sent it.
  const openEditor = useRef<EditorRequest | null>(null);
  const setEditor = useCallback((request: EditorRequest | null) => {
    openEditor.current = request;
    setEditorState(request);
  }, []);
  // The row a closed editor or apply dialog gives the focus back to when the control that opened
  // it is gone (the row was renamed): the server saved last.
  const lastSaved = useRef<string | null>(null);
  const savedRowControl = useCallback(() => {
    if (lastSaved.current === null) return null;
    const row = document.querySelector(`li[data-server="${CSS.escape(lastSaved.current)}"]`);
    const controls = [...(row?.querySelectorAll<HTMLElement>('button[data-action="edit"], .row-menu > button') ?? [])];
    return controls.find((control) => control.offsetParent !== null) ?? null;
  }, []);
  const [deleteTarget, setDeleteTarget] = useState<ServerItem | null>(null);
  // The server being copied, with the client it was listed under when the dialog opened.
  const [copyTarget, setCopyTarget] = useState<{ server: ServerItem; from: string; app: AppId } | null>(null);
  const [logTarget, setLogTarget] = useState<string | null>(null);
  // A setup file picked in All apps or dropped on the window, being imported.
  const [setupSource, setSetupSource] = useState<SetupSource | null>(null);
  const draggingFile = useFileDrop(setSetupSource);
  const [browsing, setBrowsing] = useState(false);
  const [apply, setApply] = useState<ApplyRequest | null>(null);
  // Each row's last test, by client key and server name, with the entry it tested: it stays on
  // the row across reloads of the list until the entry changes, and goes when the user leaves the
  // app (or scope), so a result is never one of another moment. A test that answers after the
  // user left is dropped.
  const [tests, setTests] = useState<Record<string, { state: TestState; entry: string }>>({});
  const shownClient = useRef(client);
  useEffect(() => {
    shownClient.current = client;
    setTests({});
  }, [client]);
  // Every switch whose request is in flight stays busy until its own answer arrives.
  const [toggling, setToggling] = useState<ReadonlySet<string>>(new Set());

  const setScope = useCallback((scope: Scope) => setScopes((all) => ({ ...all, [app]: scope })), [app]);
  const setTest = useCallback(
    (key: string, server: ServerItem, state: TestState | null) =>
      setTests((old) => {
        if (key !== shownClient.current) return old;
        const next = { ...old };
        const id = `${key}\n${server.name}`;
        if (state === null) delete next[id];
        else next[id] = { state, entry: JSON.stringify(server.entry) };
        return next;
      }),
    [],
  );
  const testOf = useCallback(
    (server: ServerItem) => {
      const found = tests[`${client}\n${server.name}`];
      return found && found.entry === JSON.stringify(server.entry) ? found.state : undefined;
    },
    [tests, client],
  );

  // Every change marks what its app has to load and brings the sidebar's count of each app it
  // touched up to date: the app on screen counts from its list, which the change answered; the
  // others are read again.
  const noteApp = useCallback(
    (target: AppId, turnedOn: string[], turnedOff: string[]) => {
      pending.note(target, turnedOn, turnedOff);
      if (target !== app) states.refreshSoon();
    },
    [app, pending, states],
  );

  // incomplete: part of the change failed, so the message is shown as a failure. The change's
  // answer lists the servers as they now are; without one, they are read again.
  const noteChange = useCallback(
    (message: string, turnedOn: string[] = [], turnedOff: string[] = [], incomplete = false, servers?: ServerItem[], key = client, long = false) => {
      noteApp(app, turnedOn, turnedOff);
      showToast(message, incomplete, long);
      if (servers) data.showServers(key, servers);
      else void data.refresh();
    },
    [app, client, noteApp, showToast, data],
  );

  const openApply = useCallback(
    (check: boolean, saved: { name: string; entry: Entry }[] = []) =>
      setApply(applyRequest(app, pending.pendingOf(app), data.servers ?? [], check, saved)),
    [app, pending, data.servers],
  );

  // The switch shows its new state at once and stays busy until the change answers; a failed
  // change puts it back.
  const toggle = useCallback(
    async (server: ServerItem) => {
      const on = !server.enabled;
      const key = client;
      const flip = (enabled: boolean) => (list: ServerItem[]) =>
        list.map((item) => (item.name === server.name ? { ...item, enabled } : item));
      setToggling((busy) => new Set(busy).add(server.name));
      data.updateServers(key, flip(on));
      try {
        const changed = await commands.setEnabled(key, server.name, on);
        // The first time an entry leaves the app's file, the user learns where it went.
        const moved = !on && data.status?.off_in_store === true && firstTime("off-in-store");
        const message = moved
          ? `${server.name} turned off. ${shortAppName(app)} no longer sees it: Morvane keeps its entry, secrets included, in its own store, readable only by you, until you turn it back on.`
          : `${server.name} turned ${on ? "on" : "off"}.`;
        noteChange(message, on ? [server.name] : [], on ? [] : [server.name], false, changed.servers, key, moved);
      } catch (error) {
        data.updateServers(key, flip(!on));
        showToast(errorText(error), true);
      } finally {
        setToggling((busy) => {
          const left = new Set(busy);
          left.delete(server.name);
          return left;
        });
      }
    },
    [app, client, data, noteChange, showToast],
  );

  const status = data.status;
  const updates = useRegistryUpdates(client, status?.access_granted === true ? data.servers : null);
  const update = useCallback(
    async (server: ServerItem, found: { latest: string }) => {
      const key = client;
      try {
        const changed = await commands.registryUpdate(key, server.name);
        updates.forget(key, server.name);
        noteChange(`${server.name} now runs version ${found.latest}.`, [server.name], [], false, changed.servers, key);
      } catch (error) {
        showToast(errorText(error), true);
      }
    },
    [client, noteChange, showToast, updates],
  );
  const gated = status !== null && !status.access_granted;
  const allow = async () => {
    try {
      await commands.setAccess(client, true);
      states.refresh();
      await data.refresh();
    } catch (error) {
      showToast(errorText(error), true);
    }
  };
  const revoke = async () => {
    try {
      await commands.setAccess(client, false);
      states.refresh();
      data.setServers(null);
      await data.refresh();
    } catch {
      // the screen stays as it is
    }
  };

  const existingNames = useMemo(() => (data.servers ?? []).map((server) => server.name), [data.servers]);

  return (
    <div className="app">
      <Sidebar
        app={app}
        view={view}
        status={status}
        onSelect={(id) => {
          setApp(id);
          setView("servers");
          setFirstStartDone(true);
        }}
        states={withCurrentList(states.apps, client, data.servers)}
        pending={new Set(apps.filter((row) => pending.pendingOf(row.id).any).map((row) => row.id))}
        onBackups={() => setView("backups")}
        onOverview={() => setView("overview")}
        onRevoke={revoke}
      />
      <main className="main">
        <Suspense fallback={null}>
        {firstStart && view === "servers" ? (
          <FirstStart
            found={found}
            onDone={() => {
              setFirstStartDone(true);
              states.refresh();
              void data.refresh();
            }}
          />
        ) : view === "overview" ? (
          <Boundary kind="panel" onClose={() => setView("servers")}>
            <OverviewPanel
              onOpenApp={(id) => {
                setApp(id);
                setView("servers");
              }}
              onChanged={(target, turnedOn, turnedOff) => {
                noteApp(target, turnedOn, turnedOff);
                // The app on screen counts from its list: a change made here reads it again.
                if (target === app) void data.refresh();
              }}
              showToast={showToast}
              onImportSetup={setSetupSource}
            />
          </Boundary>
        ) : gated ? (
          <AccessGate app={app} status={status} onAllow={allow} />
        ) : (
          <>
            {view === "servers" ? (
              <Boundary kind="panel" onClose={() => void data.refresh()}>
                <ServerList
                  app={app}
                  client={client}
                  scope={scopes[app] ?? "user"}
                  status={status}
                  servers={data.servers}
                  loadError={data.loadError}
                  scopes={data.scopes}
                  projects={data.projects}
                  testOf={testOf}
                  toggling={toggling}
                  onScope={setScope}
                  onRefresh={() => void data.refresh()}
                  onBackups={() => setView("backups")}
                  onAdd={() => setEditor({})}
                  onBrowse={() => setBrowsing(true)}
                  updateOf={updates.updateOf}
                  onUpdate={(server, found) => void update(server, found)}
                  onEdit={(server) => setEditor({ original: server })}
                  onDelete={setDeleteTarget}
                  onCopy={(server) => setCopyTarget({ server, from: client, app })}
                  onLogs={setLogTarget}
                  onToggle={toggle}
                  onTest={setTest}
                  showToast={showToast}
                />
              </Boundary>
            ) : (
              <Boundary kind="panel" onClose={() => setView("servers")}>
                <BackupsPanel
                  app={app}
                  client={client}
                  onRestored={(key, message, servers) => {
                    if (key === client) noteChange(message, [], [], false, servers);
                    else {
                      showToast(message);
                      states.refreshSoon();
                    }
                  }}
                />
              </Boundary>
            )}
            {/* Below the content: a notice that appears moves nothing the user is about to click. */}
            <Banners
              app={app}
              status={status}
              // While the apply dialog is open it says how the change is applied: the banner would say it twice.
              pending={apply ? noPending : pending.pendingOf(app)}
              offer={editor ? null : data.offer}
              onGotIt={() => pending.reset(app)}
              onRestart={() => openApply(false)}
              onReviewOffer={() => {
                const text = data.offer!.text;
                data.settleOffer();
                setEditor({ initialJson: text });
              }}
              onDismissOffer={data.settleOffer}
            />
          </>
        )}
        </Suspense>
      </main>
      <Suspense fallback={null}>
      {editor && (
        <Boundary kind="dialog" onClose={() => setEditor(null)}>
          <ServerEditor
            request={editor}
            client={client}
            app={app}
            existingNames={existingNames}
            onClose={() => setEditor(null)}
            returnFocus={savedRowControl}
            onSaved={(request, message, saved, incomplete, servers, pastedText) => {
              if (pastedText !== undefined) data.settleText(pastedText);
              lastSaved.current = saved[0]?.name ?? null;
              // A save that changed nothing (the file already held it) has nothing to apply.
              const unchanged =
                !incomplete && servers?.key === client && JSON.stringify(servers.list) === JSON.stringify(data.servers);
              if (unchanged) {
                showToast("Nothing changed: the settings already held that.");
                if (openEditor.current === request) setEditor(null);
                return;
              }
              const names = saved.map((server) => server.name);
              noteChange(message, names, [], incomplete, servers?.list, servers?.key);
              // A save that answers after its editor closed only notes the change.
              if (openEditor.current !== request) return;
              setEditor(null);
              // The list as the save left it (a renamed server's old name is gone), and the check
              // for only what this save added or changed.
              const after = servers?.key === client ? servers.list : (data.servers ?? []);
              const next = applyRequest(app, notePending(pending.pendingOf(app), names, []), after, true, saved, data.servers ?? []);
              // With nothing to check, an app that picks changes up itself has nothing to ask: the
              // toast says it was saved and the banner how the app loads it.
              if (app !== "claude-desktop" && next.checked.length === 0) return;
              setApply(next);
            }}
            onSaveFailed={(_, message) => showToast(message, true)}
          />
        </Boundary>
      )}
      {deleteTarget && (
        <Boundary kind="dialog" onClose={() => setDeleteTarget(null)}>
          <DeleteDialog
            server={deleteTarget}
            appName={shortAppName(app)}
            onCancel={() => setDeleteTarget(null)}
            onDisable={() => {
              const server = deleteTarget;
              setDeleteTarget(null);
              void toggle(server);
            }}
            onDelete={async () => {
              const { name, entry } = deleteTarget;
              setDeleteTarget(null);
              try {
                const changed = await commands.remove(client, name);
                // Only a server that held a key or password leaves one to revoke.
                const revoke = credentialHints(entry).credentials.length > 0 ? " Remember to revoke its credentials." : "";
                noteChange(`${name} deleted.${revoke}`, [], [name], false, changed.servers);
              } catch (error) {
                showToast(errorText(error), true);
              }
            }}
          />
        </Boundary>
      )}
      {copyTarget && (
        <Boundary kind="dialog" onClose={() => setCopyTarget(null)}>
          <CopyDialog
            server={copyTarget.server}
            from={copyTarget.from}
            fromApp={copyTarget.app}
            notFound={notFoundApps(states.apps)}
            onClose={() => {
              setCopyTarget(null);
              // Access given from the dialog shows in the sidebar too.
              states.refreshSoon();
            }}
            onCopied={(copied) => {
              for (const { app: target, name } of copied) noteApp(target, [name], []);
            }}
          />
        </Boundary>
      )}
      {browsing && (
        <Boundary kind="dialog" onClose={() => setBrowsing(false)}>
          <RegistryDialog
            current={client}
            onClose={() => {
              setBrowsing(false);
              states.refreshSoon();
            }}
            onAdded={(added) => {
              for (const { app: target, name } of added) noteApp(target, [name], []);
              const here = added.find((item) => item.key === client && item.result.servers);
              if (here) data.showServers(client, here.result.servers!);
            }}
          />
        </Boundary>
      )}
      {apply && (
        <Boundary kind="dialog" onClose={() => setApply(null)}>
          <ApplyDialog
            request={apply}
            claudeRunning={status?.claude_running ?? false}
            claudeInstalled={status?.claude_installed ?? true}
            watch={!(status?.is_override ?? false)}
            target={app === "claude-desktop" ? "desktop" : "code"}
            appName={appLabel(app)}
            app={app}
            returnFocus={savedRowControl}
            onClose={(done, checks) => {
              setApply(null);
              if (done) pending.reset(app);
              // Each finished check stays on its server's row, as a test the user ran would.
              for (const server of data.servers ?? []) {
                const result = checks[server.name];
                if (typeof result === "object" && "elapsed_ms" in result && apply.checked.some((each) => each.name === server.name)) setTest(client, server, result);
              }
              void data.refresh();
            }}
          />
        </Boundary>
      )}
      {logTarget !== null && (
        <Boundary kind="dialog" onClose={() => setLogTarget(null)}>
          <LogDrawer name={logTarget} onClose={() => setLogTarget(null)} />
        </Boundary>
      )}
      {setupSource && (
        <Boundary kind="dialog" onClose={() => setSetupSource(null)}>
          <SetupImportDialog
            source={setupSource}
            onClose={() => setSetupSource(null)}
            onImported={(written) => {
              for (const each of written) {
                const names = (each.results ?? []).filter((result) => result.status === "copied").map((result) => result.name);
                if (names.length > 0) noteApp(appOfKey(each.client) as AppId, names, []);
              }
              states.refresh();
              void data.refresh();
            }}
            showToast={showToast}
          />
        </Boundary>
      )}
      </Suspense>
      {draggingFile && <div className="drop-hint">Drop a setup file to import it</div>}
      {toast && (
        <div className={toast.bad ? "toast bad" : "toast"} role="status">
          {toast.text}
        </div>
      )}
    </div>
  );
}
