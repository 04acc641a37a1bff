import { useCallback, useEffect, useRef, useState } from "react";
import { appOfKey } from "../lib/apps";
import { clipboardOffer } from "../lib/clipboard";
import {
  errorText,
  readClipboardText,
  type AppProject,
  type ClientStatus,
  type CodeScopes,
  type ServerItem,
} from "../lib/commands";
import { openClient } from "./firstAnswer";

// Claude Code's scopes with the count of the scope a key names set.
function withCount(scopes: CodeScopes, key: string, count: number): CodeScopes {
  if (key === "claude-code") return { ...scopes, user_count: count };
  const scoped = /^claude-code:(local|project):(.*)$/.exec(key);
  if (!scoped) return scopes;
  const member = scoped[1] === "local" ? "local_count" : "shared_count";
  return { ...scopes, projects: scopes.projects.map((project) => (project.path === scoped[2] ? { ...project, [member]: count } : project)) };
}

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

  // One command answers the first screen, each file read once: on a big ~/.claude.json, separate
  // reads of the status, the list and the scopes each parsed the whole file.
  const refresh = useCallback(async () => {
    const key = client;
    const app = appOfKey(key);
    try {
      const opened = await openClient(key);
      if (shown.current !== key) return;
      setStatusOf({ key, value: opened.status });
      if (!opened.status.access_granted) return;
      // The projects come whether or not the list can be read: a broken user file has projects too.
      if (opened.projects) setProjectsOf({ app, value: opened.projects });
      if (opened.scopes) setScopes(opened.scopes);
      if (opened.servers === undefined) {
        setLoadError(opened.error ?? "The servers could not be read.");
        return;
      }
      setServers(opened.servers);
      setLoadError(null);
      void checkClipboard(opened.servers);
    } catch (error) {
      if (shown.current !== key) return;
      setLoadError(errorText(error));
    }
  }, [client, checkClipboard]);

  // A change to the list on screen, only while the key it is for is the one shown.
  const updateServers = useCallback((key: string, change: (list: ServerItem[]) => ServerItem[]) => {
    if (shown.current === key) setServers((list) => (list ? change(list) : list));
  }, []);

  // The servers a change answered for the key it changed; Claude Code's scope counts follow them.
  const showServers = useCallback((key: string, list: ServerItem[]) => {
    if (shown.current !== key) return;
    setServers(list);
    setLoadError(null);
    setScopes((old) => (old ? withCount(old, key, list.length) : old));
  }, []);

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

  // Text the user has just added servers from is not offered again.
  const settleText = useCallback((text: string) => {
    lastClipboardText.current = text;
    setOffer((shown) => (shown?.text === text ? null : shown));
  }, []);

  return {
    status,
    servers,
    setServers,
    updateServers,
    showServers,
    loadError,
    scopes,
    projects,
    offer,
    settleOffer,
    settleText,
    refresh,
  };
}
