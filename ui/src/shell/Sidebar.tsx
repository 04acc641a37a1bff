import { useState } from "react";
import { appLabel, apps, type AppId, type AppRow } from "../lib/apps";
import type { ClientStatus } from "../lib/commands";
import { foldedApps, type OverviewApp } from "../lib/overview";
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

// The item of the page on screen stays in sight when the list is taller than the window (the
// fold of apps not found holds most of them).
const keepInSight = (element: HTMLButtonElement | null) => element?.scrollIntoView({ block: "nearest" });

export function Sidebar({ app, view, status, onSelect, onBackups, onOverview, onRevoke, states, pending }: Props) {
  // The apps on this computer (and those the user chose) first; the others, folded, below them.
  // The fold opens by itself while one of them is the app on screen.
  const [unfolded, setUnfolded] = useState(false);
  const absent = foldedApps(states);
  const found = apps.filter((row) => !absent.has(row.id));
  const missing = apps.filter((row) => absent.has(row.id));
  const showMissing = unfolded || (view === "servers" && absent.has(app));
  const item = (row: AppRow) => {
    const here = row.id === app && view === "servers";
    // A missing app has no state worth a line: it is missing.
    const state = absent.has(row.id) ? null : sidebarState(states, row.id);
    const changed = pending.has(row.id);
    return (
      <button
        key={row.id}
        ref={here ? keepInSight : undefined}
        className={here ? "nav-item selected" : "nav-item"}
        aria-current={here ? "page" : undefined}
        aria-label={row.label}
        aria-describedby={state || changed ? `nav-state-${row.id}` : undefined}
        onClick={() => onSelect(row.id)}
      >
        <span className="nav-label">{row.label}</span>
        {(state || changed) && (
          <span id={`nav-state-${row.id}`} className={state?.bad ? "nav-state bad-text" : "nav-state"}>
            {changed && <span className="nav-pending" aria-hidden="true" />}
            {state?.text}
            {changed && (state ? " · to apply" : "to apply")}
          </span>
        )}
      </button>
    );
  };
  return (
    <nav className="sidebar" aria-label="Apps">
      <Logo />
      <div className="section-label">Apps</div>
      <button
        ref={view === "overview" ? keepInSight : undefined}
        className={view === "overview" ? "nav-item selected" : "nav-item"}
        aria-current={view === "overview" ? "page" : undefined}
        onClick={onOverview}
      >
        All apps
      </button>
      {found.map(item)}
      {missing.length > 0 && (
        <>
          <button
            className="nav-fold"
            aria-expanded={showMissing}
            onClick={() => setUnfolded(!showMissing)}
          >
            <span aria-hidden="true">{showMissing ? "▾" : "▸"}</span> Not found on this computer
            <span className="nav-state">{missing.length}</span>
          </button>
          {showMissing && missing.map(item)}
        </>
      )}
      <div className="section-label">Safety</div>
      <button
        ref={view === "backups" ? keepInSight : undefined}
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
