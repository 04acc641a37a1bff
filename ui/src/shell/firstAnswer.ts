import type { AppId } from "../lib/apps";
import { hasBridge } from "../lib/bridge";
import { commands, type OpenedClient } from "../lib/commands";

// The app the window opens on.
export const firstApp: AppId = "claude-desktop";

// The first screen's command is sent as soon as the page's script runs, not after its first
// drawing: the backend reads the files while the page renders. It is the answer to the first
// ask for that app, and to nothing else.
let early: Promise<OpenedClient> | null = hasBridge() ? commands.open(firstApp) : null;

export function openClient(key: string): Promise<OpenedClient> {
  const answer = early;
  early = null;
  return answer && key === firstApp ? answer : commands.open(key);
}
