import { useCallback, useEffect, useRef, useState } from "react";
import { commands, type ServerItem } from "../lib/commands";
import type { RegistryUpdate } from "../lib/registry";

// The registry's newer versions of the servers on screen that were added from it, asked again
// whenever the list changes. An answer belongs to the client key it was asked for.
export function useRegistryUpdates(client: string, servers: ServerItem[] | null) {
  const [found, setFound] = useState<{ key: string; updates: RegistryUpdate[] } | null>(null);
  const asked = useRef(0);
  // Asked again when the servers or their entries change, not when one is switched on or off.
  const entries = servers === null ? null : JSON.stringify(servers.map((server) => [server.name, server.entry]));
  useEffect(() => {
    if (entries === null) return;
    const ask = ++asked.current;
    commands.registryUpdates(client).then(
      (answer) => ask === asked.current && setFound({ key: client, updates: answer.updates }),
      // Updates are a hint: a registry that can't be reached shows none.
      () => undefined,
    );
  }, [client, entries]);
  const updateOf = useCallback(
    (server: ServerItem) => (found?.key === client ? found.updates.find((update) => update.name === server.name) : undefined),
    [found, client],
  );
  const forget = useCallback(
    (key: string, name: string) =>
      setFound((old) => (old && old.key === key ? { key, updates: old.updates.filter((update) => update.name !== name) } : old)),
    [],
  );
  return { updateOf, forget };
}
