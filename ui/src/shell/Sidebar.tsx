import { appLabel, apps, type AppId } from "../lib/apps";
import type { ClientStatus } from "../lib/commands";
import { Logo } from "./Logo";

interface Props {
  app: AppId;
  view: "servers" | "backups" | "overview";
  status: ClientStatus | null;
  onSelect(app: AppId): void;
  onBackups(): void;
  onOverview(): void;
  onRevoke(): void;
}

export function Sidebar({ app, view, status, onSelect, onBackups, onOverview, onRevoke }: Props) {
  return (
    <nav className="sidebar" aria-label="Apps">
      <Logo />
      <div className="section-label">Apps</div>
      <button
        className={view === "overview" ? "nav-item selected" : "nav-item"}
        aria-current={view === "overview" ? "page" : undefined}
        onClick={onOverview}
      >
        All apps
      </button>
      {apps.map((item) => (
        <button
          key={item.id}
          className={item.id === app && view === "servers" ? "nav-item selected" : "nav-item"}
          aria-current={item.id === app && view === "servers" ? "page" : undefined}
          onClick={() => onSelect(item.id)}
        >
          {item.label}
        </button>
      ))}
      <div className="section-label">Safety</div>
      <button
        className={view === "backups" ? "nav-item selected" : "nav-item"}
        aria-current={view === "backups" ? "page" : undefined}
        onClick={onBackups}
      >
        Backups
      </button>
      <footer className="sidebar-footer">
        {status?.access_granted && view !== "overview" && (
          <p>
            Access to {appLabel(app)}: allowed ·{" "}
            <button className="footer-link" onClick={onRevoke}>
              Revoke
            </button>
          </p>
        )}
        <p>
          Not affiliated with Anthropic.
          <br />
          v0.1.0
        </p>
      </footer>
    </nav>
  );
}
