import { useCallback, useEffect, useRef, useState } from "react";
import { appOfKey, hasProjectPicker, type AppId } from "../lib/apps";
import { clipboardOffer } from "../lib/clipboard";
import {
  commands,
  errorText,
  readClipboardText,
  type AppProject,
  type ClientStatus,
  type CodeScopes,
  type ServerItem,
} from "../lib/commands";

export interface ClipboardOffer {
  text: string;
  names: string[];
}

// Everything the page knows about the client on screen, read afresh by refresh(). What belongs
// to one client key (its status) or one app (its projects) is kept with the key or app it was
// read for and never shown for another, even while a slow answer is still on its way.
export function useClientData(client: string) {
  const [statusOf, setStatusOf] = useState<{ key: string; value: ClientStatus } | null>(null);
  const status = statusOf?.key === client ? statusOf.value : null;
  const [servers, setServers] = useState<ServerItem[] | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [scopes, setScopes] = useState<CodeScopes | null>(null);
  const [projectsOf, setProjectsOf] = useState<{ app: string; value: AppProject[] } | null>(null);
  const projects = projectsOf?.app === appOfKey(client) ? projectsOf.value : null;
  const [offer, setOffer] = useState<ClipboardOffer | null>(null);
  const lastClipboardText = useRef<string | null>(null);
  const shown = useRef(client);
  shown.current = client;

  const checkClipboard = useCallback(async (list: ServerItem[]) => {
    let text: string | null;
    try {
      text = await readClipboardText();
    } catch {
      return;
    }
    setOffer(clipboardOffer(text ?? "", lastClipboardText.current, list).offer);
  }, []);

  const refresh = useCallback(async () => {
    const key = client;
    const app = appOfKey(key);
    try {
      const fresh = await commands.status(key);
      if (shown.current !== key) return;
      setStatusOf({ key, value: fresh });
      if (!fresh.access_granted) return;
      // The projects are read whether or not the list can be: a broken user file has projects too.
      if (hasProjectPicker(app as AppId)) {
        commands.appProjects(app).then(
          (result) => shown.current === key && setProjectsOf({ app, value: result }),
          () => undefined,
        );
      }
      const list = await commands.list(key);
      if (shown.current !== key) return;
      setServers(list);
      setLoadError(null);
      if (key.startsWith("claude-code")) {
        commands.codeScopes().then(
          (result) => shown.current === key && setScopes(result),
          () => undefined,
        );
      }
      void checkClipboard(list);
    } catch (error) {
      if (shown.current !== key) return;
      setLoadError(errorText(error));
      commands.status(key).then(
        (result) => shown.current === key && setStatusOf({ key, value: result }),
        () => undefined,
      );
    }
  }, [client, checkClipboard]);

  // A new client key starts from loading; the scopes stay until replaced.
  useEffect(() => {
    setServers(null);
    setLoadError(null);
    void refresh();
    const onFocus = () => void refresh();
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [refresh]);

  const settleOffer = useCallback(() => {
    if (offer) lastClipboardText.current = offer.text;
    setOffer(null);
  }, [offer]);

  return { status, servers, setServers, loadError, scopes, projects, offer, settleOffer, refresh };
}
