import { appLabel, apps, type AppId } from "../lib/apps";
import type { ClientStatus } from "../lib/commands";
import type { OverviewApp } from "../lib/overview";
import { sidebarState } from "./useAppStates";
import { Logo } from "./Logo";

interface Props {
  app: AppId;
  view: "servers" | "backups" | "overview";
  status: ClientStatus | null;
  onSelect(app: AppId): void;
  onBackups(): void;
  onOverview(): void;
  onRevoke(): void;
  // What each app is (servers, no file, needs access, unreadable), once known.
  states: OverviewApp[] | null;
  // The apps with changes the app has not loaded yet.
  pending: ReadonlySet<string>;
}

export function Sidebar({ app, view, status, onSelect, onBackups, onOverview, onRevoke, states, pending }: Props) {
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
      {apps.map((item) => {
        const state = sidebarState(states, item.id);
        const changed = pending.has(item.id);
        return (
          <button
            key={item.id}
            className={item.id === app && view === "servers" ? "nav-item selected" : "nav-item"}
            aria-current={item.id === app && view === "servers" ? "page" : undefined}
            aria-label={item.label}
            aria-describedby={state || changed ? `nav-state-${item.id}` : undefined}
            onClick={() => onSelect(item.id)}
          >
            <span className="nav-label">{item.label}</span>
            {(state || changed) && (
              <span id={`nav-state-${item.id}`} className={state?.bad ? "nav-state bad-text" : "nav-state"}>
                {changed && <span className="nav-pending" title="Changes to apply" aria-label="changes to apply, " />}
                {state?.text}
              </span>
            )}
          </button>
        );
      })}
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
