// Every app's servers side by side: the overview command's answer, and what the page makes of it
// (which apps get a column, which rows a filter keeps, what each cell shows).
import type { ServerItem } from "./commands";
import { maskJson } from "./masking";
import type { SetMember } from "./serverSets";

export type AppState = "ok" | "no file" | "needs access" | "unreadable";

export interface OverviewApp {
  client: string; // a client key: an app, or one of Claude Code's projects
  app: string; // the app's name
  state: AppState;
  error?: string;
  servers?: ServerItem[];
  path?: string; // of an app Morvane may not open yet: its file, and whether it is there
  found?: boolean;
}

export interface OverviewGroup {
  name: string;
  members: { client: string; name: string; enabled: boolean }[];
  differences: { field: string; values: { client: string; value: unknown }[] }[];
}

// A named set of servers switched on or off together in every app that has them.
export interface ServerSet {
  name: string;
  servers: SetMember[];
}

export interface Overview {
  apps: OverviewApp[];
  groups: OverviewGroup[];
}

// The column's heading: the app, or the app and the project ("Claude Code · site, just me").
export function columnLabel(app: OverviewApp): string {
  const scoped = /^claude-code:(local|project):(.*)$/.exec(app.client);
  if (!scoped) return app.app;
  const folder = scoped[2].split(/[\\/]/).filter(Boolean).pop() ?? scoped[2];
  return `${app.app} · ${folder}${scoped[1] === "local" ? ", just me" : ", shared"}`;
}

// The apps that get a column: those holding servers, or only the one filtered for.
export function columns(overview: Overview, only: string | null): OverviewApp[] {
  return overview.apps.filter((app) => app.state === "ok" && (app.servers?.length ?? 0) > 0 && (only === null || app.client === only));
}

// The rows a filter keeps: a server whose names (in any app) or apps hold the text, present in the app filtered for.
export function visibleGroups(overview: Overview, text: string, only: string | null): OverviewGroup[] {
  const wanted = text.trim().toLowerCase();
  return overview.groups.filter(
    (group) =>
      (only === null || group.members.some((member) => member.client === only)) &&
      (wanted === "" || group.members.some((member) => member.name.toLowerCase().includes(wanted))),
  );
}

export type Cell = { kind: "absent" } | { kind: "present"; name: string; enabled: boolean };

export function cellOf(group: OverviewGroup, client: string): Cell {
  const member = group.members.find((each) => each.client === client);
  return member ? { kind: "present", name: member.name, enabled: member.enabled } : { kind: "absent" };
}

// The apps a server is missing from, among those shown.
export function absentFrom(group: OverviewGroup, shown: OverviewApp[]): string[] {
  return shown.filter((app) => !group.members.some((member) => member.client === app.client)).map((app) => app.client);
}

// Whether the app is on this computer, as far as its file tells: Morvane reads it, or may not
// open it yet but sees it there.
export function isFound(app: OverviewApp): boolean {
  if (app.state === "needs access") return app.found === true;
  return app.state !== "no file";
}

// The apps (by id) whose file is not on this computer; none while the states are not known.
export function notFoundApps(states: OverviewApp[] | null): ReadonlySet<string> {
  return new Set((states ?? []).filter((app) => !app.client.includes(":") && !isFound(app)).map((app) => app.client));
}

// The apps the sidebar folds away: not on this computer, and not chosen by the user either (an
// app the user allowed stays in sight, with its missing file said).
// On a computer where nothing is found, nothing is folded: there is nothing to set apart.
export function foldedApps(states: OverviewApp[] | null): ReadonlySet<string> {
  const apps = (states ?? []).filter((app) => !app.client.includes(":"));
  const folded = apps.filter((app) => app.state === "needs access" && !isFound(app));
  return new Set(folded.length < apps.length ? folded.map((app) => app.client) : []);
}

// What an app's state says in a sentence.
export function stateText(app: OverviewApp): string {
  if (app.state === "needs access") return "Morvane may not open it yet";
  if (app.state === "no file") return "no file yet";
  if (app.state === "unreadable") return "its file can't be read";
  const count = app.servers?.length ?? 0;
  return count === 1 ? "1 server" : `${count} servers`;
}

// A value of a difference, as the page shows it.
// A difference's value as shown, secrets masked: the field "env.API_KEY" stands under API_KEY.
export function shownValue(field: string, whole: unknown): string {
  const value = maskJson(field.slice(field.indexOf(".") + 1), whole);
  if (value === null || value === undefined) return "—";
  if (typeof value === "string") return value;
  if (Array.isArray(value)) return value.map((item) => (typeof item === "string" ? item : JSON.stringify(item))).join(" ");
  return JSON.stringify(value);
}
