import { describe, expect, it } from "vitest";
import {
  applyTitle,
  failures,
  signInsNeeded,
  checkServers,
  initialPhase,
  restartAndWatch,
  type ApplyDeps,
  type CheckState,
  type WatchUpdate,
} from "./applyFlow";
import type { ConnectionState, TestResult } from "./commands";

// A clock that moves only when the flow sleeps.
function fakeDeps(statuses: ConnectionState[][], overrides: Partial<ApplyDeps> = {}) {
  let now = 0;
  const polls: number[] = [];
  let closed = false;
  const deps: ApplyDeps = {
    test: async () => ({ ok: true, tools: [] }) as unknown as TestResult,
    restart: async () => 1234,
    status: async (_names, since) => {
      polls.push(now);
      expect(since).toBe(1234);
      return statuses[Math.min(polls.length - 1, statuses.length - 1)];
    },
    sleep: async (ms) => {
      now += ms;
    },
    now: () => now,
    closed: () => closed,
    ...overrides,
  };
  return { deps, polls, close: () => (closed = true) };
}

const state = (name: string, value: ConnectionState["state"], detail: string | null = null): ConnectionState => ({ name, state: value, detail });

describe("the apply dialog's flow", () => {
  it.each([
    [true, 1, "code", "checking"],
    [true, 0, "code", "done"],
    [false, 1, "code", "done"],
    [false, 1, "desktop", "confirm"],
    [true, 1, "desktop", "checking"],
  ] as const)("check %s with %i servers for %s starts %s", (check, count, target, phase) => {
    expect(initialPhase(check, Array(count).fill({}), target)).toBe(phase);
  });

  it("checks servers one by one and records a failed command as a failed check", async () => {
    const seen: [string, CheckState][] = [];
    const { deps } = fakeDeps([], {
      test: async (entry) => {
        if (entry.bad) throw "spawn failed";
        return { ok: true, tools: ["a"] } as unknown as TestResult;
      },
    });
    await checkServers([{ name: "a", entry: {} }, { name: "b", entry: { bad: true } }], deps, (name, result) => seen.push([name, result]));
    expect(seen).toEqual([
      ["a", "running"],
      ["a", { ok: true, tools: ["a"] }],
      ["b", "running"],
      ["b", { ok: false, error: "spawn failed" }],
    ]);
  });

  it("polls every 1500 ms until every server is final", async () => {
    const updates: WatchUpdate[] = [];
    const { deps, polls } = fakeDeps([[state("a", "waiting")], [state("a", "starting")], [state("a", "connected")]]);
    await restartAndWatch(["a"], true, deps, (update) => updates.push(update));
    expect(polls).toEqual([0, 1500, 3000]);
    expect(updates.at(-1)).toEqual({ phase: "done" });
    expect(updates.some((update) => update.timedOut)).toBe(false);
  });

  it("gives up after 90 seconds and says so", async () => {
    const updates: WatchUpdate[] = [];
    const { deps, polls } = fakeDeps([[state("a", "starting")]]);
    await restartAndWatch(["a"], true, deps, (update) => updates.push(update));
    expect(polls.at(-1)).toBe(90000);
    expect(polls.length).toBe(61);
    expect(updates).toContainEqual({ timedOut: true });
    expect(updates.at(-1)).toEqual({ phase: "done" });
  });

  it("stops polling when the dialog closes", async () => {
    const fake = fakeDeps([[state("a", "waiting")]]);
    const deps = {
      ...fake.deps,
      sleep: async () => {
        fake.close();
      },
    };
    const updates: WatchUpdate[] = [];
    await restartAndWatch(["a"], true, deps, (update) => updates.push(update));
    expect(fake.polls.length).toBe(1);
    expect(updates.some((update) => update.phase === "done")).toBe(false);
  });

  it("ends at once without watching in test mode or with nothing switched on", async () => {
    for (const [names, watch] of [[["a"], false], [[], true]] as const) {
      const updates: WatchUpdate[] = [];
      const { deps, polls } = fakeDeps([[state("a", "waiting")]]);
      await restartAndWatch([...names], watch, deps, (update) => updates.push(update));
      expect(polls).toEqual([]);
      expect(updates).toEqual([{ error: null, phase: "restarting" }, { phase: "done" }]);
    }
  });

  it("goes back to confirm with the message when the restart fails", async () => {
    const updates: WatchUpdate[] = [];
    const { deps } = fakeDeps([], { restart: async () => Promise.reject("Claude didn't close.") });
    await restartAndWatch(["a"], true, deps, (update) => updates.push(update));
    expect(updates.at(-1)).toEqual({ error: "Claude didn't close.", phase: "confirm" });
  });

  it.each([
    ["done", "code", ["gh"], false, false, "Saved, but the check failed for gh"],
    ["done", "code", ["gh", "fs"], false, false, "Saved, but the check failed for gh and fs"],
    ["done", "code", ["a", "b", "c", "d"], false, false, "Saved, but the check failed for a, b and 2 more"],
    ["done", "code", [], false, false, "All set"],
    ["done", "desktop", [], false, false, "Claude restarted"],
    ["done", "desktop", [], true, false, "All set"],
    ["done", "desktop", [], false, true, "All set"],
    ["checking", "code", [], false, false, "Checking the server"],
    ["watching", "desktop", [], false, false, "Apply changes to Claude"],
  ] as const)("the title in %s for %s", (phase, target, failed, connected, nothingOn, title) => {
    expect(applyTitle(phase, target, [...failed], connected, nothingOn)).toBe(title);
  });

  it("counts a server that waits for its sign-in apart from one that failed", () => {
    const result = (error_kind: string | null) => ({ ok: false, error: "x", error_kind, server_name: null, server_version: null, tools: [], stderr: "", elapsed_ms: 1 });
    const checks = { a: result("sign_in_required"), b: result(null), c: "running" as const, d: { ok: false as const, error: "thrown" } };
    expect(failures(checks)).toEqual(["b", "d"]);
    expect(signInsNeeded(checks)).toEqual(["a"]);
    expect(applyTitle("done", "code", [], false, false, true)).toBe("Saved: sign in to use it");
    expect(applyTitle("done", "code", ["b"], false, false, true)).toBe("Saved, but the check failed for b");
  });
});
