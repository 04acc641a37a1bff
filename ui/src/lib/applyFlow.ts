// The apply dialog's logic, apart from its look: phases, the server checks, the restart and the
// watch of Claude's connections. Time and commands are passed in, so it runs under a fake clock.
import type { ConnectionState, TestResult } from "./commands";
import { errorText } from "./commands";
import type { Entry } from "./entries";

export type Phase = "checking" | "confirm" | "restarting" | "watching" | "done";
export type Target = "desktop" | "code";
export type CheckState = "running" | "signing-in" | TestResult | { ok: false; error: string; tools?: string[]; error_kind?: null };

export const pollInterval = 1500;
export const watchLimit = 90000;

export interface ApplyDeps {
  test(entry: Entry): Promise<TestResult>;
  restart(): Promise<number>;
  status(names: string[], sinceMs: number): Promise<ConnectionState[]>;
  sleep(ms: number): Promise<void>;
  now(): number;
  closed(): boolean;
}

export function initialPhase(check: boolean, turnedOn: unknown[], target: Target): Phase {
  if (check && turnedOn.length > 0) return "checking";
  return target === "code" ? "done" : "confirm";
}

export function afterChecks(target: Target): Phase {
  return target === "code" ? "done" : "confirm";
}

// Tests each server in turn; stops as soon as the dialog has closed.
export async function checkServers(
  servers: { name: string; entry: Entry }[],
  deps: ApplyDeps,
  report: (name: string, state: CheckState) => void,
): Promise<void> {
  for (const server of servers) {
    if (deps.closed()) return;
    report(server.name, "running");
    let result: CheckState;
    try {
      result = await deps.test(server.entry);
    } catch (error) {
      result = { ok: false, error: errorText(error) };
    }
    if (deps.closed()) return;
    report(server.name, result);
  }
}

export function isFinal(list: ConnectionState[]): boolean {
  return list.every((item) => item.state === "connected" || item.state === "failed");
}

export interface WatchUpdate {
  phase?: Phase;
  connections?: ConnectionState[];
  timedOut?: boolean;
  error?: string | null;
}

// Restarts Claude, then polls the connections until each is final, the limit passes or the dialog closes.
export async function restartAndWatch(
  names: string[],
  watch: boolean,
  deps: ApplyDeps,
  update: (change: WatchUpdate) => void,
): Promise<void> {
  update({ error: null, phase: "restarting" });
  try {
    const since = await deps.restart();
    if (deps.closed()) return;
    if (names.length === 0 || !watch) {
      update({ phase: "done" });
      return;
    }
    update({ phase: "watching" });
    const deadline = deps.now() + watchLimit;
    while (!deps.closed()) {
      const list = await deps.status(names, since);
      if (deps.closed()) return;
      update({ connections: list });
      if (isFinal(list)) break;
      if (deps.now() >= deadline) {
        update({ timedOut: true });
        break;
      }
      await deps.sleep(pollInterval);
    }
    if (!deps.closed()) update({ phase: "done" });
  } catch (error) {
    if (!deps.closed()) update({ error: errorText(error), phase: "confirm" });
  }
}

export function needsSignIn(state: CheckState | undefined): boolean {
  return typeof state === "object" && !state.ok && state.error_kind === "sign_in_required";
}

// The servers whose check failed; one that only waits for its sign-in has not.
export function failures(checks: Record<string, CheckState>): string[] {
  return Object.entries(checks)
    .filter(([, state]) => typeof state === "object" && !state.ok && !needsSignIn(state))
    .map(([name]) => name);
}

export function signInsNeeded(checks: Record<string, CheckState>): string[] {
  return Object.entries(checks)
    .filter(([, state]) => needsSignIn(state))
    .map(([name]) => name);
}

export function allConnected(connections: ConnectionState[]): boolean {
  return connections.length > 0 && connections.every((item) => item.state === "connected");
}

export function applyTitle(
  phase: Phase,
  target: Target,
  failed: string[],
  connected: boolean,
  nothingOn: boolean,
  signInNeeded = false,
): string {
  if (phase === "done") {
    if (target === "code") return failed.length > 0 ? failedTitle(failed) : signInNeeded ? "Saved: sign in to use it" : "All set";
    return connected || nothingOn ? "All set" : "Claude restarted";
  }
  return target === "code" ? "Checking the server" : "Apply changes to Claude";
}

// The title names the servers that failed, so the user knows which one to fix.
function failedTitle(names: string[]): string {
  const shown = names.length > 3 ? [...names.slice(0, 2), `${names.length - 2} more`] : names;
  const list = shown.length > 1 ? `${shown.slice(0, -1).join(", ")} and ${shown[shown.length - 1]}` : shown[0];
  return `Saved, but the check failed for ${list}`;
}
