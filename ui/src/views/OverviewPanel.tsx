import { useCallback, useEffect, useRef, useState } from "react";
import { appOfKey, type AppId } from "../lib/apps";
import { useTokenCounter } from "../lib/useTokenCounter";
import { AppCosts } from "./AppCosts";
import { useAppCosts } from "./useAppCosts";
import { commands, errorText, type ServerItem } from "../lib/commands";
import {
  absentFrom,
  cellOf,
  columnLabel,
  columns,
  isFound,
  notFoundApps,
  shownValue,
  stateText,
  visibleGroups,
  type Overview,
  type OverviewGroup,
} from "../lib/overview";
import { CopyDialog } from "../dialogs/CopyDialog";
import { Dialog } from "../dialogs/Dialog";
import { DeleteFromAppsDialog } from "../dialogs/DeleteFromAppsDialog";
import { AgreeDialog } from "../dialogs/AgreeDialog";
import { RowMenu } from "./RowMenu";
import { SecretsDialog } from "./SecretsDialog";
import { ServerSets } from "./ServerSets";
import { SetupExportDialog } from "../dialogs/SetupExportDialog";
import type { SetupSource } from "../dialogs/SetupImportDialog";

interface Props {
  onOpenApp(app: AppId): void;
  // A change made here, for the app's pending changes.
  onChanged(app: AppId, turnedOn: string[], turnedOff: string[]): void;
  showToast(text: string, bad?: boolean): void;
  // A setup file chosen to import.
  onImportSetup(source: SetupSource): void;
}

function DifferencesDialog({ group, labels, onClose }: { group: OverviewGroup; labels: Map<string, string>; onClose(): void }) {
  return (
    <Dialog label="Differences" onDismiss={onClose} head={<h2>How “{group.name}” differs between the apps</h2>} foot={
      <>
        <span className="spacer" />
        <button className="primary" onClick={onClose}>
          Close
        </button>
      </>
    }>
      <p className="muted">Secrets are compared whole but shown as ••••.</p>
      {group.differences.map((difference) => (
        <div key={difference.field} className="difference">
          <b className="mono">{difference.field}</b>
          <dl>
            {difference.values.map((value) => (
              <div key={value.client} className="difference-value">
                <dt>{labels.get(value.client) ?? value.client}</dt>
                <dd className="mono">{shownValue(difference.field, value.value)}</dd>
              </div>
            ))}
          </dl>
        </div>
      ))}
    </Dialog>
  );
}

// Every app's servers side by side: a row per server (the same server under other names or
// shapes in other apps included), a column per app holding servers.
export function OverviewPanel({ onOpenApp, onChanged, showToast, onImportSetup }: Props) {
  const [overview, setOverview] = useState<Overview | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [text, setText] = useState("");
  const [only, setOnly] = useState<string | null>(null);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const [differences, setDifferences] = useState<OverviewGroup | null>(null);
  const [deleting, setDeleting] = useState<OverviewGroup | null>(null);
  const [agree, setAgree] = useState<{ group: OverviewGroup; chosen: { client: string; name: string } } | null>(null);
  const [copy, setCopy] = useState<{ server: ServerItem; from: string; to: string[] } | null>(null);
  const [exporting, setExporting] = useState(false);
  const [secrets, setSecrets] = useState(false);
  const asked = useRef(0);
  const count = useTokenCounter();
  const { costs, warningsOf } = useAppCosts(overview?.apps ?? null, count);

  const reload = useCallback(() => {
    const ask = ++asked.current;
    commands.overview().then(
      (answer) => {
        if (ask !== asked.current) return;
        setOverview(answer);
        setError(null);
      },
      (failure) => ask === asked.current && setError(errorText(failure)),
    );
  }, []);
  useEffect(reload, [reload]);

  if (error) return <section className="panel"><p className="bad-text" role="alert">{error}</p></section>;
  if (!overview) return <section className="panel"><div className="empty">Loading…</div></section>;

  const shown = columns(overview, only);
  const labels = new Map(overview.apps.map((app) => [app.client, columnLabel(app)]));
  const rows = visibleGroups(overview, text, only);
  const serverOf = (client: string, name: string) => overview.apps.find((app) => app.client === client)?.servers?.find((server) => server.name === name);

  const setEnabled = async (group: OverviewGroup, clients: string[], enabled: boolean) => {
    const targets = group.members.filter((member) => clients.includes(member.client) && member.enabled !== enabled);
    setBusy((old) => new Set([...old, ...targets.map((member) => `${member.client}\n${member.name}`)]));
    const failed: string[] = [];
    for (const member of targets) {
      try {
        await commands.setEnabled(member.client, member.name, enabled);
        onChanged(appOfKey(member.client) as AppId, enabled ? [member.name] : [], enabled ? [] : [member.name]);
      } catch (failure) {
        failed.push(`${labels.get(member.client)}: ${errorText(failure)}`);
      }
    }
    setBusy(new Set());
    if (failed.length > 0) showToast(failed.join(" "), true);
    else showToast(`${group.name} turned ${enabled ? "on" : "off"} in ${targets.length === 1 ? labels.get(targets[0].client) : `${targets.length} apps`}.`);
    reload();
  };

  const copyTo = (group: OverviewGroup, to: string[]) => {
    const member = group.members[0];
    const server = serverOf(member.client, member.name);
    if (server) setCopy({ server, from: member.client, to });
  };

  // The apps without a column: those on this computer each with what keeps it out, the others
  // named once.
  const outside = overview.apps.filter((app) => isFound(app) && (app.state !== "ok" || (app.servers?.length ?? 0) === 0));
  const absent = overview.apps.filter((app) => !isFound(app));
  return (
    <section className="panel overview">
      <header className="panel-head">
        <div className="title-block">
          <h1>All apps</h1>
          <p className="muted">Each row is one server, found by its name, its package or its address in every app.</p>
        </div>
        <div className="head-actions">
          <button className="ghost" onClick={() => setSecrets(true)}>
            Secrets…
          </button>
          <button className="ghost" onClick={() => setExporting(true)}>Export setup…</button>
          <label className="ghost file-button">
            Import setup…
            <input
              type="file"
              accept=".json,application/json"
              className="visually-hidden"
              onChange={(event) => {
                const file = event.target.files?.[0];
                event.target.value = "";
                if (file) void file.text().then((text) => onImportSetup({ name: file.name, file: { text } }));
              }}
            />
          </label>
        </div>
      </header>
      {secrets && <SecretsDialog onClose={() => setSecrets(false)} />}
      <div className="toolbar">
        <input className="search" type="search" placeholder="Search servers" aria-label="Search servers" value={text} onChange={(event) => setText(event.target.value)} />
        <select aria-label="Show the app" value={only ?? ""} onChange={(event) => setOnly(event.target.value || null)}>
          <option value="">Every app</option>
          {columns(overview, null).map((app) => (
            <option key={app.client} value={app.client}>
              {columnLabel(app)}
            </option>
          ))}
        </select>
      </div>
      <AppCosts costs={costs.filter((cost) => shown.some((app) => app.client === cost.client))} labelOf={(client) => labels.get(client) ?? client} />
      <ServerSets groups={overview.groups} onSwitched={reload} onChanged={onChanged} showToast={showToast} />
      {shown.length === 0 ? (
        <div className="empty">
          <h2>No servers in the apps Morvane may open</h2>
        </div>
      ) : (
        <div className="overview-table-box">
          <table className="overview-table">
            <thead>
              <tr>
                <th scope="col">Server</th>
                {shown.map((app) => (
                  <th scope="col" key={app.client}>
                    {columnLabel(app)}
                  </th>
                ))}
                <th scope="col">
                  <span className="visually-hidden">Actions</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {rows.map((group) => {
                const missing = absentFrom(group, shown);
                const present = group.members.filter((member) => shown.some((app) => app.client === member.client));
                return (
                  <tr key={`${group.members[0].client}\n${group.name}`} data-group={group.name}>
                    <th scope="row">
                      <span className="server-name">{group.name}</span>
                      {group.differences.length > 0 && (
                        <button className="ghost small differs" onClick={() => setDifferences(group)}>
                          Differs
                        </button>
                      )}
                    </th>
                    {shown.map((app) => {
                      const cell = cellOf(group, app.client);
                      const label = labels.get(app.client);
                      if (cell.kind === "absent") {
                        return (
                          <td key={app.client} className="cell absent">
                            <button className="ghost small" aria-label={`Copy ${group.name} to ${label}`} title={`Copy to ${label}`} onClick={() => copyTo(group, [app.client])}>
                              +
                            </button>
                          </td>
                        );
                      }
                      const id = `${app.client}\n${cell.name}`;
                      return (
                        <td key={app.client} className="cell">
                          <button
                            role="switch"
                            className="switch"
                            aria-checked={cell.enabled}
                            aria-disabled={busy.has(id)}
                            aria-label={`${cell.enabled ? "Disable" : "Enable"} ${cell.name} in ${label}`}
                            title={cell.name === group.name ? undefined : `Named “${cell.name}” here`}
                            onClick={() => !busy.has(id) && void setEnabled(group, [app.client], !cell.enabled)}
                          >
                            <span className="knob" />
                          </button>
                          {warningsOf(app.client, cell.name) > 0 && (
                            <span className="warn-mark" title={`${warningsOf(app.client, cell.name)} warnings in what it tells the model, at its last test`}>
                              ⚠
                            </span>
                          )}
                        </td>
                      );
                    })}
                    <td className="cell">
                      <RowMenu
                        label={`More actions for ${group.name}`}
                        actions={[
                          { label: "On everywhere", onSelect: () => void setEnabled(group, present.map((member) => member.client), true) },
                          { label: "Off everywhere", onSelect: () => void setEnabled(group, present.map((member) => member.client), false) },
                          ...(missing.length > 0 ? [{ label: "Copy to the others…", onSelect: () => copyTo(group, missing) }] : []),
                          ...present.map((member) => ({
                            label: `Open in ${labels.get(member.client)}`,
                            onSelect: () => onOpenApp(appOfKey(member.client) as AppId),
                          })),
                          ...(group.differences.length > 0
                            ? present.map((member) => ({
                                label: `Make the others like ${labels.get(member.client)}'s…`,
                                onSelect: () => setAgree({ group, chosen: { client: member.client, name: member.name } }),
                              }))
                            : []),
                          { label: "Delete from apps…", danger: true, onSelect: () => setDeleting(group) },
                        ]}
                      />
                    </td>
                  </tr>
                );
              })}
              {rows.length === 0 && (
                <tr>
                  <td colSpan={shown.length + 2} className="muted">
                    No servers match “{text}”.
                  </td>
                </tr>
              )}
            </tbody>
          </table>
        </div>
      )}
      {outside.length > 0 && (
        <ul className="overview-others">
          {outside.map((app) => (
            <li key={app.client}>
              <button className="link-button" onClick={() => onOpenApp(appOfKey(app.client) as AppId)}>
                {columnLabel(app)}
              </button>
              : <span className={app.state === "unreadable" ? "bad-text" : "muted"}>{stateText(app)}</span>
            </li>
          ))}
        </ul>
      )}
      {absent.length > 0 && (
        <p className="muted overview-absent">
          Not found on this computer: {absent.map((app) => app.app).join(", ")}.
        </p>
      )}
      {agree && (
        <AgreeDialog
          group={agree.group}
          chosen={agree.chosen}
          labels={labels}
          onClose={() => {
            setAgree(null);
            reload();
          }}
          onReplaced={(replaced) => {
            for (const { client, name } of replaced) onChanged(appOfKey(client) as AppId, [name], []);
          }}
        />
      )}
      {deleting && (
        <DeleteFromAppsDialog
          group={deleting}
          labels={labels}
          onClose={() => {
            setDeleting(null);
            reload();
          }}
          onDeleted={(deleted) => {
            for (const { client, name } of deleted) onChanged(appOfKey(client) as AppId, [], [name]);
          }}
        />
      )}
      {differences && <DifferencesDialog group={differences} labels={labels} onClose={() => setDifferences(null)} />}
      {copy && (
        <CopyDialog
          server={copy.server}
          from={copy.from}
          fromApp={appOfKey(copy.from) as AppId}
          initialTargets={copy.to}
          notFound={notFoundApps(overview.apps)}
          onClose={() => {
            setCopy(null);
            reload();
          }}
          onCopied={(copied) => {
            for (const { app, name } of copied) onChanged(app, [name], []);
          }}
        />
      )}
      {exporting && <SetupExportDialog groups={overview.groups} labels={labels} onClose={() => setExporting(false)} showToast={showToast} />}
    </section>
  );
}
