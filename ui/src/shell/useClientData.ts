import { useCallback, useEffect, useRef, useState } from "react";
import { appOfKey } from "../lib/apps";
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

// Everything the page knows about the client on screen, read afresh by refresh().
export function useClientData(client: string) {
  const [status, setStatus] = useState<ClientStatus | null>(null);
  const [servers, setServers] = useState<ServerItem[] | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [scopes, setScopes] = useState<CodeScopes | null>(null);
  const [projects, setProjects] = useState<AppProject[] | null>(null);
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
    try {
      const fresh = await commands.status(key);
      if (shown.current !== key) return;
      setStatus(fresh);
      if (!fresh.access_granted) return;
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
      if (/^(cursor|vscode|gemini)/.test(key)) {
        commands.appProjects(appOfKey(key)).then(
          (result) => shown.current === key && setProjects(result),
          () => undefined,
        );
      }
      void checkClipboard(list);
    } catch (error) {
      if (shown.current !== key) return;
      setLoadError(errorText(error));
      commands.status(key).then(
        (result) => shown.current === key && setStatus(result),
        () => undefined,
      );
    }
  }, [client, checkClipboard]);

  // A new client key starts from loading; the status, scopes and projects stay until replaced.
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
