import { useEffect, useMemo, useState } from "react";
import { commands, type LastToolList, type ServerItem } from "../lib/commands";
import type { AppId } from "../lib/apps";
import { fromClientEntry } from "../lib/entries";

// The tools each server's last test saw (kept with the pins), by server name; an answer for an
// app or a list the user has left is dropped.
export function useLastToolLists(app: AppId, client: string, servers: ServerItem[] | null): Map<string, LastToolList | null> {
  const [lists, setLists] = useState<Map<string, LastToolList | null>>(new Map());
  // Asked again only when a server's name or entry changes: a switch changes neither, and must
  // send nothing but itself.
  const asking = useMemo(() => JSON.stringify((servers ?? []).map((server) => [server.name, server.entry])), [servers]);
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
    // `servers` is read through `asking`, which holds what the request depends on.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [app, client, asking]);
  return lists;
}
