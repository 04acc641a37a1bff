import { useCallback, useEffect, useState } from "react";
import { backupTime, sizeInKb } from "../lib/credentials";
import { commands, errorText, type BackupInfo, type ServerItem } from "../lib/commands";
import { platformWords } from "../lib/platform";

export function BackupsPanel({ client, onRestored }: { client: string; onRestored(message: string, servers: ServerItem[]): void }) {
  const [backups, setBackups] = useState<BackupInfo[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [asking, setAsking] = useState<string | null>(null);
  const load = useCallback(async () => {
    try {
      setBackups(await commands.backups(client));
    } catch (failure) {
      setError(errorText(failure));
    }
  }, [client]);
  useEffect(() => {
    setBackups(null);
    setError(null);
    setAsking(null);
    void load();
  }, [load]);
  const [restoring, setRestoring] = useState(false);
  const restore = async (fileName: string) => {
    setRestoring(true);
    try {
      const changed = await commands.restore(client, fileName);
      setAsking(null);
      await load();
      onRestored(`Restored backup from ${backupTime(fileName)}.`, changed.servers);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setRestoring(false);
    }
  };
  const reveal = () => commands.revealBackups(client).catch((failure) => setError(errorText(failure)));
  return (
    <section className="panel">
      <header className="panel-head">
        <div className="title-block">
          <h1>Backups</h1>
          <p className="muted">A copy of the config is saved before every change. The newest 30 are kept.</p>
        </div>
        <button className="ghost" onClick={reveal}>
          Show in {platformWords().fileManager}
        </button>
      </header>
      {error && (
        <div className="error-box" role="alert">
          <div className="error-text">{error}</div>
        </div>
      )}
      {backups && backups.length === 0 && (
        <div className="empty">No backups yet. One is made the first time you change something.</div>
      )}
      {backups && backups.length > 0 && (
        <ul className="server-list">
          {backups.map((backup) => (
            <li key={backup.file_name} className="backup-row">
              <div className="server-main">
                <div className="server-name">{backupTime(backup.file_name)}</div>
                <div className="muted small-text">
                  {backup.file_name} · {sizeInKb(backup.size)}
                </div>
              </div>
              {asking === backup.file_name ? (
                <div className="row-actions">
                  <span className="muted">Replace the current config?</span>
                  <button className="ghost small" onClick={() => setAsking(null)}>
                    No
                  </button>
                  <button className="primary small" disabled={restoring} onClick={() => void restore(backup.file_name)}>
                    {restoring ? "Restoring…" : "Restore"}
                  </button>
                </div>
              ) : (
                <div className="row-actions">
                  <button className="ghost small" onClick={() => setAsking(backup.file_name)}>
                    Restore…
                  </button>
                </div>
              )}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
