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
}

export function applyRequest(
  app: AppId,
  pending: Pending,
  servers: ServerItem[],
  check: boolean,
  saved: { name: string; entry: Entry }[] = [],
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
  return { check, on, off };
}
