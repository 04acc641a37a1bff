import { useCallback, useEffect, useRef, useState } from "react";
import { commands } from "../lib/commands";
import type { OverviewApp } from "../lib/overview";

// What each app is, for the sidebar and the first start: read from the overview when the page
// has shown its first list, again when the window gains focus and after each change.
export function useAppStates() {
  const [apps, setApps] = useState<OverviewApp[] | null>(null);
  const asked = useRef(0);
  const refresh = useCallback(() => {
    const ask = ++asked.current;
    commands.overview().then(
      (answer) => ask === asked.current && setApps(answer.apps),
      // The sidebar's states are a hint: without them it shows the apps alone.
      () => undefined,
    );
  }, []);
  // After a change: the changes of one action (a copy to four apps) come in a burst, and one
  // reading of every app answers them all.
  const soon = useRef<number | null>(null);
  const refreshSoon = useCallback(() => {
    if (soon.current !== null) window.clearTimeout(soon.current);
    soon.current = window.setTimeout(() => {
      soon.current = null;
      refresh();
    }, 100);
  }, [refresh]);
  useEffect(() => () => void (soon.current !== null && window.clearTimeout(soon.current)), []);
  useEffect(() => {
    // After the first screen's own command: the overview reads every file Morvane may open.
    const timer = setTimeout(refresh, 300);
    window.addEventListener("focus", refresh);
    return () => {
      clearTimeout(timer);
      window.removeEventListener("focus", refresh);
    };
  }, [refresh]);
  return { apps, refresh, refreshSoon };
}

// The app's own line in the sidebar: its servers, or why there are none to show.
export function sidebarState(apps: OverviewApp[] | null, id: string): { text: string; bad?: boolean } | null {
  const own = apps?.find((app) => app.client === id);
  if (!own) return null;
  if (own.state === "needs access") return { text: "needs access" };
  if (own.state === "unreadable") return { text: "can't be read", bad: true };
  if (own.state === "no file") return { text: "no file yet" };
  const count = own.servers?.length ?? 0;
  return { text: count === 1 ? "1 server" : `${count} servers` };
}
