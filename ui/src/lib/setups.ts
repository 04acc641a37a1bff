// Setup files on the page: what the import's dry run answers, the answers the user gives its
// placeholders, and the requests sent back. Pure: no React, no commands.
import type { CopyResult } from "./commands";

export interface PlannedServer {
  name: string;
  enabled: boolean;
  entry: Record<string, unknown>;
  resolution?: Resolution;
}

export type Resolution = "keep" | "replace" | { rename: string };

export interface SetupApp {
  client: string;
  app: string;
  state: "ok" | "not here" | "needs access" | "unreadable";
  note?: string;
  add: PlannedServer[];
  change: PlannedServer[];
  leave: PlannedServer[];
  extra: string[];
  results?: CopyResult[];
}

export interface Placeholder {
  name: string;
  server: string;
  variable: string;
  kind: "value" | "keyring";
  needed: boolean;
}

export interface FlaggedPath {
  path: string;
  reason: string;
  server: string;
}

export interface SetupPreview {
  apps: SetupApp[];
  placeholders: Placeholder[];
  paths: FlaggedPath[];
  sets: { add: { name: string; servers: string[] }[]; leave: { name: string; servers: string[] }[] };
}

export type AnswerKind = "value" | "variable" | "keyring";
export interface PlaceholderAnswer {
  kind: AnswerKind;
  text: string;
}

export interface ImportChoices {
  projectBase: string;
  answers: Record<string, PlaceholderAnswer>;
  conflicts: Record<string, Resolution>;
  pathMap: Record<string, string>;
}

export const noChoices: ImportChoices = { projectBase: "", answers: {}, conflicts: {}, pathMap: {} };

// The placeholders the import needs, each once.
export function placeholdersToAsk(preview: SetupPreview): Placeholder[] {
  return preview.placeholders.filter((each) => each.needed);
}

// The placeholders still without an answer (a blank one counts as none: nothing is ever guessed).
export function unanswered(preview: SetupPreview, answers: Record<string, PlaceholderAnswer>): string[] {
  return placeholdersToAsk(preview)
    .filter((each) => (answers[each.name]?.text.trim() ?? "") === "")
    .map((each) => each.name);
}

// The import's arguments for the choices made.
export function importArgs(choices: ImportChoices, dryRun: boolean): Record<string, unknown> {
  const answers: Record<string, Record<string, string>> = {};
  for (const [name, answer] of Object.entries(choices.answers)) {
    if (answer.text.trim() !== "") answers[name] = { [answer.kind]: answer.kind === "value" ? answer.text : answer.text.trim() };
  }
  const pathMap = Object.fromEntries(Object.entries(choices.pathMap).filter(([, to]) => to.trim() !== ""));
  return {
    dryRun,
    answers,
    conflicts: choices.conflicts,
    pathMap,
    ...(choices.projectBase.trim() ? { projectBase: choices.projectBase.trim() } : {}),
  };
}

// What the import does to an app, in a few words: "adds 2, replaces 1, leaves 3".
export function appSummary(app: SetupApp): string {
  if (app.state !== "ok") return app.note ?? app.state;
  const replaced = app.change.filter((each) => each.resolution !== undefined && each.resolution !== "keep").length;
  const parts = [
    app.add.length > 0 ? `adds ${app.add.length}` : "",
    replaced > 0 ? `changes ${replaced}` : "",
    app.change.length - replaced > 0 ? `${app.change.length - replaced} in conflict, kept` : "",
    app.leave.length > 0 ? `${app.leave.length} already the same` : "",
  ].filter(Boolean);
  return parts.length > 0 ? parts.join(", ") : "nothing to import";
}

// The import's outcome as one sentence for the toast.
export function importOutcome(apps: SetupApp[]): { text: string; bad: boolean } {
  const results = apps.flatMap((app) => app.results ?? []);
  const copied = results.filter((each) => each.status === "copied").length;
  const failed = results.filter((each) => each.status === "failed");
  if (failed.length > 0) {
    return { text: `Imported ${copied} of ${results.length}. ${failed.map((each) => each.error).join(" ")}`, bad: true };
  }
  return { text: copied === 1 ? "Imported 1 server." : `Imported ${copied} servers.`, bad: false };
}
