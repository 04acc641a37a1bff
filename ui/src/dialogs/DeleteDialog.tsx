import { credentialHints } from "../lib/credentials";
import type { ServerItem } from "../lib/commands";
import { Dialog } from "./Dialog";

interface Props {
  server: ServerItem;
  appName: string; // as sentences name the app ("Claude", "Cursor")
  onCancel(): void;
  onDisable(): void;
  onDelete(): void;
}

function Codes({ items }: { items: string[] }) {
  return (
    <>
      {items.map((item, index) => (
        <span key={item}>
          {index > 0 && ", "}
          <code>{item}</code>
        </span>
      ))}
    </>
  );
}

export function DeleteDialog({ server, appName, onCancel, onDisable, onDelete }: Props) {
  const { credentials, hosts } = credentialHints(server.entry);
  return (
    <Dialog
      label="Delete server"
      size="small"
      onDismiss={onCancel}
      head={<h2>Delete “{server.name}”?</h2>}
      foot={
        <>
          <button className="ghost" onClick={onCancel}>
            Cancel
          </button>
          <span className="spacer" />
          {server.enabled && (
            <button className="ghost" onClick={onDisable}>
              Disable instead
            </button>
          )}
          <button className="danger" onClick={onDelete}>
            Delete
          </button>
        </>
      }
    >
      <p>This removes it from {appName} for good. A backup of the config is saved first.</p>
      <p className="muted">Just want it off for now? Disable it instead. You can turn it back on later.</p>
      <div className="checklist">
        <b>After deleting, finish the cleanup:</b>
        <ol>
          {credentials.length > 0 && (
            <li>
              Revoke the credentials it used: <Codes items={credentials} />
              {hosts.length > 0 && ` (at ${hosts.join(", ")})`}. Deleting the server doesn't make a leaked key or app
              password safe.
            </li>
          )}
          {credentials.length === 0 && hosts.length > 0 && (
            <li>
              If you created an API key, app password or account for <Codes items={hosts} />, revoke it there.
            </li>
          )}
          <li>Uninstall or deactivate the related plugin or service if you won't use it again.</li>
          <li>Restart {appName} so it stops trying to start this server.</li>
        </ol>
      </div>
    </Dialog>
  );
}
