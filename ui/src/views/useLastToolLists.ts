import { useEffect, useState } from "react";
import { commands, type LastToolList, type ServerItem } from "../lib/commands";
import type { AppId } from "../lib/apps";
import { fromClientEntry } from "../lib/entries";

// The tools each server's last test saw (kept with the pins), by server name; an answer for an
// app or a list the user has left is dropped.
export function useLastToolLists(app: AppId, client: string, servers: ServerItem[] | null): Map<string, LastToolList | null> {
  const [lists, setLists] = useState<Map<string, LastToolList | null>>(new Map());
  useEffect(() => {
    let live = true;
    const asked = servers ?? [];
    if (asked.length === 0) {
      setLists(new Map());
      return;
    }
    commands
      .lastToolLists(asked.map((server) => ({ client, name: server.name, entry: fromClientEntry(app, server.entry) })))
      .then(
        (answer) => live && setLists(new Map(asked.map((server, index) => [server.name, answer[index] ?? null]))),
        () => undefined,
      );
    return () => {
      live = false;
    };
  }, [app, client, servers]);
  return lists;
}
