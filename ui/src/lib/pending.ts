// Pending changes per app: what was switched on or saved, and off or deleted, since the user
// last applied them.
import { fromClientEntry, type Entry } from "./entries";
import type { AppId } from "./apps";
import type { ServerItem } from "./commands";

export interface Pending {
  on: string[];
  off: string[];
  any: boolean;
}

export const noPending: Pending = { on: [], off: [], any: false };

function unique(names: string[]): string[] {
  return names.filter((name, index) => names.indexOf(name) === index);
}

export function notePending(old: Pending, turnedOn: string[], turnedOff: string[]): Pending {
  return {
    on: unique([...old.on.filter((name) => !turnedOff.includes(name)), ...turnedOn]),
    off: unique([...old.off.filter((name) => !turnedOn.includes(name)), ...turnedOff]),
    any: true,
  };
}

export interface ApplyRequest {
  check: boolean;
  on: { name: string; entry: Entry }[];
  off: string[];
  // The servers the check tests: only those the change added or changed.
  checked: { name: string; entry: Entry }[];
}

// The same value whatever order its members were written in.
function canonical(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonical).join(",")}]`;
  if (value !== null && typeof value === "object") {
    const members = Object.entries(value as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    return `{${members.map(([key, inner]) => `${JSON.stringify(key)}:${canonical(inner)}`).join(",")}}`;
  }
  return JSON.stringify(value);
}

// The saved servers that the list before the save did not hold as they are now: new ones,
// renamed ones and changed ones. A server the save left as it was is not the user's change.
export function changedBySave(
  app: AppId,
  before: ServerItem[],
  saved: { name: string; entry: Entry }[],
): { name: string; entry: Entry }[] {
  const shape = (entry: unknown) => canonical(fromClientEntry(app, entry as Entry));
  const held = new Map(before.map((server) => [server.name, shape(server.entry)]));
  return saved.filter((server) => held.get(server.name) !== shape(server.entry));
}

export function applyRequest(
  app: AppId,
  pending: Pending,
  servers: ServerItem[],
  check: boolean,
  saved: { name: string; entry: Entry }[] = [],
  before: ServerItem[] = servers,
): ApplyRequest {
  const savedNames = saved.map((server) => server.name);
  const stillOn = servers.filter(
    (server) => server.enabled && pending.on.includes(server.name) && !savedNames.includes(server.name),
  );
  const on = [...stillOn.map(({ name, entry }) => ({ name, entry })), ...saved].map((server) => ({
    name: server.name,
    entry: fromClientEntry(app, server.entry),
  }));
  const enabled = new Set(servers.filter((server) => server.enabled).map((server) => server.name));
  const off = pending.off.filter((name) => !enabled.has(name) && !savedNames.includes(name));
  const checked = check ? changedBySave(app, before, saved).map((server) => ({ name: server.name, entry: fromClientEntry(app, server.entry) })) : [];
  return { check, on, off, checked };
}

// What an app has not loaded yet, in a line: the servers turned on (added or changed) and off.
export function pendingText(pending: Pending): string {
  const parts = [
    ...(pending.on.length ? [`${pending.on.join(", ")} on`] : []),
    ...(pending.off.length ? [`${pending.off.join(", ")} off`] : []),
  ];
  return parts.length ? `Not loaded yet: ${parts.join("; ")}.` : "";
}
