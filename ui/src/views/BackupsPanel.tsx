import { useCallback, useEffect, useState } from "react";
import { apps, appLabel, appOfKey, clientKey, type AppId } from "../lib/apps";
import { backupTime, changesSentence, restoreQuestion, sizeInKb, type BackupChanges } from "../lib/backups";
import { commands, errorText, type ServerItem } from "../lib/commands";
import { platformWords } from "../lib/platform";
import { Segmented } from "../dialogs/Segmented";

interface Listed {
  client: string;
  file_name: string;
  size: number;
  modified_ms: number;
}

type Changes = BackupChanges | { error: string };

const rowId = (backup: Listed) => `${backup.client}\n${backup.file_name}`;

// The backups of the app at hand, or of every app Morvane may open (newest first), with the
// apps it may not open yet named below.
async function listBackups(client: string, every: boolean): Promise<{ backups: Listed[]; closed: string[] }> {
  if (!every) {
    const listed = await commands.backups(client);
    return { backups: listed.map((backup) => ({ ...backup, client })), closed: [] };
  }
  const keys = [...new Set([client, ...apps.map((row) => clientKey(row.id, undefined))])];
  const answers = await Promise.allSettled(keys.map((key) => commands.backups(key)));
  const backups: Listed[] = [];
  const closed: string[] = [];
  answers.forEach((answer, index) => {
    if (answer.status === "fulfilled") backups.push(...answer.value.map((backup) => ({ ...backup, client: keys[index] })));
    else closed.push(appLabel(appOfKey(keys[index])));
  });
  backups.sort((a, b) => b.modified_ms - a.modified_ms);
  return { backups, closed };
}

export function BackupsPanel({
  app,
  client,
  onRestored,
}: {
  app: AppId;
  client: string;
  onRestored(client: string, message: string, servers: ServerItem[]): void;
}) {
  const [every, setEvery] = useState(false);
  const [listed, setListed] = useState<{ backups: Listed[]; closed: string[] } | null>(null);
  const [changes, setChanges] = useState<Record<string, Changes>>({});
  const [error, setError] = useState<string | null>(null);
  const [asking, setAsking] = useState<string | null>(null);
  const [restoring, setRestoring] = useState(false);
  // Bumped by each load: the changes read for an earlier list are dropped.
  const [generation, setGeneration] = useState(0);

  const load = useCallback(async () => {
    try {
      const found = await listBackups(client, every);
      setListed(found);
      setChanges({});
      setGeneration((old) => old + 1);
    } catch (failure) {
      setError(errorText(failure));
    }
  }, [client, every]);

  useEffect(() => {
    setListed(null);
    setError(null);
    setAsking(null);
    void load();
  }, [load]);

  // What each backup would change, read one at a time so a big file isn't read thirty times at once.
  useEffect(() => {
    if (!listed) return;
    let stopped = false;
    void (async () => {
      for (const backup of listed.backups) {
        if (stopped) return;
        let found: Changes;
        try {
          found = await commands.backupChanges(backup.client, backup.file_name);
        } catch (failure) {
          found = { error: errorText(failure) };
        }
        if (stopped) return;
        setChanges((old) => ({ ...old, [rowId(backup)]: found }));
      }
    })();
    return () => {
      stopped = true;
    };
  }, [listed, generation]);

  const restore = async (backup: Listed) => {
    setRestoring(true);
    try {
      const changed = await commands.restore(backup.client, backup.file_name);
      setAsking(null);
      await load();
      const whose = backup.client === client ? "" : `${appLabel(appOfKey(backup.client))}'s `;
      onRestored(backup.client, `Restored ${whose}backup from ${backupTime(backup.file_name)}.`, changed.servers);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setRestoring(false);
    }
  };
  const reveal = () => commands.revealBackups(client).catch((failure) => setError(errorText(failure)));
  const label = appLabel(app);
  return (
    <section className="panel">
      <header className="panel-head">
        <div className="title-block">
          <h1>{every ? "Backups of every app" : `Backups of ${label}`}</h1>
          <p className="muted">A copy of an app's file is saved before every change. The newest 30 of each are kept.</p>
        </div>
        <button className="ghost" onClick={reveal}>
          Show in {platformWords().fileManager}
        </button>
      </header>
      <div className="panel-tools">
        <Segmented
          label="Whose backups"
          options={[
            ["one", label],
            ["every", "All apps"],
          ]}
          value={every ? "every" : "one"}
          onChange={(value) => setEvery(value === "every")}
        />
      </div>
      {error && (
        <div className="error-box" role="alert">
          <div className="error-text">{error}</div>
        </div>
      )}
      {listed && listed.backups.length === 0 && (
        <div className="empty">
          {every ? "No backups yet." : `No backups of ${label} yet.`} One is made the first time you change something.
        </div>
      )}
      {listed && listed.backups.length > 0 && (
        <ul className="server-list">
          {listed.backups.map((backup) => {
            const id = rowId(backup);
            const found = changes[id];
            return (
              <li key={id} className="backup-row">
                <div className="server-main">
                  <div className="server-name">
                    {backupTime(backup.file_name)}
                    {every && <span className="badge">{appLabel(appOfKey(backup.client))}</span>}
                  </div>
                  <div className="muted small-text">
                    {backup.file_name} · {sizeInKb(backup.size)}
                  </div>
                  <div className="small-text backup-changes">
                    {!found ? <span className="muted">Comparing with the file as it is now…</span> : "error" in found ? (
                      <span className="muted">Can't compare with the file as it is now: {found.error}</span>
                    ) : (
                      changesSentence(found)
                    )}
                  </div>
                  {asking === id && (
                    <div className="restore-ask" role="group" aria-label="Restore this backup">
                      <p>{restoreQuestion(appLabel(appOfKey(backup.client)), found)}</p>
                      <div className="row-actions">
                        <button className="ghost small" onClick={() => setAsking(null)}>
                          Cancel
                        </button>
                        <button className="primary small" disabled={restoring} autoFocus onClick={() => void restore(backup)}>
                          {restoring ? "Restoring…" : "Restore"}
                        </button>
                      </div>
                    </div>
                  )}
                </div>
                {asking !== id && (
                  <div className="row-actions">
                    <button className="ghost small" onClick={() => setAsking(id)}>
                      Restore…
                    </button>
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {listed && listed.closed.length > 0 && (
        <p className="muted small-text">
          Not listed, as Morvane may not open them yet: {listed.closed.join(", ")}. Open an app and allow access to see its backups.
        </p>
      )}
    </section>
  );
}
