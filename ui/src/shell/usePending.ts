import { useCallback, useState } from "react";
import type { AppId } from "../lib/apps";
import { noPending, notePending, type Pending } from "../lib/pending";

// Changes per app that the user has not applied yet; all scopes of an app share one record.
export function usePending() {
  const [pending, setPending] = useState<Partial<Record<AppId, Pending>>>({});
  const pendingOf = useCallback((app: AppId) => pending[app] ?? noPending, [pending]);
  const note = useCallback((app: AppId, turnedOn: string[], turnedOff: string[]) => {
    setPending((all) => ({ ...all, [app]: notePending(all[app] ?? noPending, turnedOn, turnedOff) }));
  }, []);
  const reset = useCallback((app: AppId) => setPending((all) => ({ ...all, [app]: noPending })), []);
  return { pendingOf, note, reset };
}
