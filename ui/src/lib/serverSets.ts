import { appLabel, appOfKey } from "./apps";
import type { OverviewGroup } from "./overview";

// One server of a set: a name (that server in every app that has it) or one app's entry.
export type SetMember = string | { client: string; name: string };

// A line of the New-set dialog: what ticking it adds to the set.
export interface SetChoice {
  key: string;
  label: string;
  member: SetMember;
}

export function memberKey(member: SetMember): string {
  return typeof member === "string" ? member : `${member.client}\u0000${member.name}`;
}

export function memberLabel(member: SetMember): string {
  return typeof member === "string" ? member : `${member.name} · ${appLabel(appOfKey(member.client))}`;
}

// A group whose apps hold one entry each is one server, picked by its name; a group where an app
// holds two entries of the same server (two folders, two accounts) offers each entry on its own.
export function setChoices(groups: OverviewGroup[]): SetChoice[] {
  return groups.flatMap((group): SetChoice[] => {
    const clients = group.members.map((member) => member.client);
    if (new Set(clients).size === clients.length) return [{ key: group.name, label: group.name, member: group.name }];
    return group.members.map((entry) => {
      const member = { client: entry.client, name: entry.name };
      return { key: memberKey(member), label: memberLabel(member), member };
    });
  });
}
