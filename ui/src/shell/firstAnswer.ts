import type { AppId } from "../lib/apps";
import { hasBridge } from "../lib/bridge";
import { commands, type OpenedClient } from "../lib/commands";

declare global {
  interface Window {
    morvaneFirstScreen?: Promise<unknown>;
  }
}

// The app the window opens on (public/first-screen.js asks for the same one).
export const firstApp: AppId = "claude-desktop";

// The first screen's command is sent before the page's script is read (by public/first-screen.js),
// or else as soon as it runs, never after its first drawing: the backend reads the files while
// the page loads and renders. It is the answer to the first ask for that app, and to nothing else.
function firstScreen(): Promise<OpenedClient> | null {
  if (!hasBridge()) return null;
  const sent = window.morvaneFirstScreen as Promise<OpenedClient> | undefined;
  delete window.morvaneFirstScreen;
  const answer = sent ?? commands.open(firstApp);
  answer.catch(() => undefined); // a failure is shown when the first screen asks for its answer
  return answer;
}

let early = firstScreen();

export function openClient(key: string): Promise<OpenedClient> {
  const answer = early;
  early = null;
  return answer && key === firstApp ? answer : commands.open(key);
}
