import { useEffect, useMemo, useState } from "react";
import type { AppId } from "../lib/apps";
import { appOfKey } from "../lib/apps";
import { commands, type LastToolList } from "../lib/commands";
import { toolCosts, totalTokens, type TokenCounter } from "../lib/contextCost";
import { fromClientEntry } from "../lib/entries";
import type { OverviewApp } from "../lib/overview";

export interface AppCost {
  client: string;
  tokens: number;
  untested: number; // switched-on servers whose tools were never seen
  older: number; // tool lists older than their server's entry
}

const placeKey = (client: string, name: string) => `${client}\n${name}`;

// Per app, what its switched-on servers' tool definitions cost in context, from the tool lists
// their last tests saw (no server is started); and the scan's warnings of each server seen.
export function useAppCosts(apps: OverviewApp[] | null, count: TokenCounter | null) {
  // Null until the lists of these apps' servers have come: nothing is said before then.
  const [lists, setLists] = useState<Map<string, LastToolList | null> | null>(null);
  useEffect(() => {
    let live = true;
    setLists(null);
    const placed = (apps ?? []).flatMap((app) => (app.servers ?? []).map((server) => ({ app, server })));
    if (placed.length === 0) return;
    commands
      .lastToolLists(placed.map(({ app, server }) => ({ client: app.client, name: server.name, entry: fromClientEntry(appOfKey(app.client) as AppId, server.entry) })))
      .then(
        (answer) => live && setLists(new Map(placed.map(({ app, server }, index) => [placeKey(app.client, server.name), answer[index] ?? null]))),
        () => undefined,
      );
    return () => {
      live = false;
    };
  }, [apps]);
  const costs = useMemo(() => {
    if (!count || !apps || !lists) return [];
    return apps.map((app): AppCost => {
      const cost: AppCost = { client: app.client, tokens: 0, untested: 0, older: 0 };
      for (const server of (app.servers ?? []).filter((each) => each.enabled)) {
        const list = lists.get(placeKey(app.client, server.name));
        if (!list) {
          cost.untested += 1;
          continue;
        }
        cost.tokens += totalTokens(toolCosts(list.tools, count));
        if (list.older_than_entry) cost.older += 1;
      }
      return cost;
    });
  }, [apps, lists, count]);
  const warningsOf = (client: string, name: string) => lists?.get(placeKey(client, name))?.warnings ?? 0;
  return { costs, warningsOf };
}
