// The server editor's fields, the entry they make, and the servers a save collects.
import type { AppId } from "./apps";
import { errorText, type ServerItem } from "./commands";
import { applyDetails, requiredDetails, type Detail } from "./details";
import { isObject, stringList, toClientEntry, type Entry } from "./entries";
import { parseServerText, type ParseResult } from "./parsing";
import { placeholderPackages } from "./templates";

export interface Row {
  key: string;
  value: string;
  show: boolean;
}

export interface FormFields {
  remote: boolean;
  url: string;
  headers: Row[];
  command: string;
  argsText: string;
  // The text the arguments were shown as: while argsText is still this, the entry's own
  // arguments are kept exactly (empty ones, padding and line breaks included).
  argsShown: string;
  env: Row[];
}

export interface ReviewItem {
  name: string;
  entry: Entry;
  details: Detail[];
}

function rows(value: unknown): Row[] {
  return isObject(value) ? Object.entries(value).map(([key, text]) => ({ key, value: String(text), show: false })) : [];
}

export function fieldsFromEntry(entry: Entry): FormFields {
  const argsText = stringList(entry.args).join("\n");
  return {
    remote: entry.url !== undefined && entry.command === undefined,
    url: typeof entry.url === "string" ? entry.url : "",
    headers: rows(entry.headers),
    command: typeof entry.command === "string" ? entry.command : "",
    argsText,
    argsShown: argsText,
    env: rows(entry.env),
  };
}

// One argument per line can't show an argument that holds a line break.
export function argsHoldLineBreaks(entry: Entry): boolean {
  return stringList(entry.args).some((argument) => /[\r\n]/.test(argument));
}

function argumentsFromText(fields: FormFields, base: Entry): unknown[] {
  if (fields.argsText === fields.argsShown && Array.isArray(base.args)) return base.args;
  return fields.argsText
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
}

// An empty list the entry was written with stays, so a save the user didn't change leaves the file as it was.
function rowsToObject(list: Row[], written: unknown): Record<string, string> | undefined {
  const kept = list.filter((row) => row.key.trim() !== "");
  if (kept.length === 0) return isObject(written) && Object.keys(written).length === 0 ? {} : undefined;
  return Object.fromEntries(kept.map((row) => [row.key.trim(), row.value]));
}

// Starts from the entry the form was filled from (the original, a template, or what was last in
// the JSON text), so members the form does not show survive and what the user removed stays out.
export function entryFromFields(fields: FormFields, base?: Entry): Entry {
  const entry: Entry = base ? { ...base } : {};
  if (fields.remote) {
    delete entry.command;
    delete entry.args;
    delete entry.env;
    entry.type = entry.type === "sse" || entry.type === "ws" ? entry.type : "http";
    entry.url = fields.url.trim();
    const headers = rowsToObject(fields.headers, base?.headers);
    if (headers) entry.headers = headers;
    else delete entry.headers;
    return entry;
  }
  delete entry.url;
  delete entry.headers;
  if (entry.type !== "stdio") delete entry.type;
  const command = fields.command.trim();
  if (command) entry.command = command;
  else delete entry.command;
  const args = argumentsFromText(fields, base ?? {});
  if (args.length > 0 || args === base?.args) entry.args = args;
  else delete entry.args;
  const env = rowsToObject(fields.env, base?.env);
  if (env) entry.env = env;
  else delete entry.env;
  return entry;
}

export type Collected = { items: ReviewItem[] } | { error: string };

export function collectServers(
  mode: "form" | "json",
  jsonText: string,
  name: string,
  formEntry: Entry,
  editing: boolean,
): Collected {
  let items: { name: string; entry: Entry }[];
  if (mode === "json") {
    if (jsonText.trim() === "") return { error: "Paste a server's JSON first." };
    const parsed: ParseResult = parseServerText(jsonText);
    if (parsed.kind === "error") return { error: parsed.message };
    if (parsed.kind === "servers") {
      const names = Object.keys(parsed.servers);
      if (editing && names.length > 1) return { error: "When editing, paste only this one server." };
      items = names.map((server) => ({ name: server, entry: parsed.servers[server] }));
    } else {
      if (name.trim() === "") {
        return { error: 'Give the server a name (switch to the Form tab), or paste it as {"name": {...}}.' };
      }
      items = [{ name: name.trim(), entry: parsed.entry }];
    }
  } else {
    items = [{ name: name.trim(), entry: formEntry }];
  }
  const withDetails = items.map((item) => ({ ...item, details: requiredDetails(item.entry) }));
  if (withDetails.length === 0 || withDetails[0].name === "") return { error: "Give the server a name." };
  const standIn = items.flatMap((item) => stringList(item.entry.args)).find((argument) => placeholderPackages.includes(argument));
  if (standIn !== undefined) return { error: `Replace “${standIn}” in the arguments with the server's package name.` };
  return { items: withDetails };
}

// The entry "Test server" tests: the reviewed one with its details, else what the open mode
// shows. Broken or blank JSON is an error, never the hidden form's entry.
// The entries a test runs, each named when there are several (a pasted map, a review of many).
export function entriesToTest(
  review: ReviewItem[] | null,
  mode: "form" | "json",
  jsonText: string,
  formEntry: () => Entry,
): { items: { name?: string; entry: Entry }[] } | { error: string } {
  if (review) {
    const items = review.map((item) => ({ name: item.name, entry: applyDetails(item.entry, item.details) }));
    return { items: items.length > 1 ? items : items.map(({ entry }) => ({ entry })) };
  }
  if (mode === "form") return { items: [{ entry: formEntry() }] };
  if (jsonText.trim() === "") return { error: "Paste a server's JSON first." };
  const parsed = parseServerText(jsonText);
  if (parsed.kind === "error") return { error: parsed.message };
  if (parsed.kind === "single") return { items: [{ entry: parsed.entry }] };
  const named = Object.entries(parsed.servers);
  if (named.length === 0) return { error: "Paste a server's JSON first." };
  return { items: named.length === 1 ? [{ entry: named[0][1] }] : named.map(([name, entry]) => ({ name, entry })) };
}

export function liveCheck(jsonText: string): { text: string; bad: boolean } {
  const parsed = parseServerText(jsonText);
  if (parsed.kind === "error") return { text: parsed.message, bad: true };
  if (parsed.kind === "servers" && Object.keys(parsed.servers).length > 1) {
    return { text: `Found ${Object.keys(parsed.servers).length} servers. They'll all be added.`, bad: false };
  }
  if (parsed.kind === "single" || Object.keys(parsed.servers).length === 1) return { text: "Looks good.", bad: false };
  return { text: 'Accepts a full config, a {"name": {...}} block, or a single server.', bad: false };
}

export const exampleConfig = `{
  "mcpServers": {
    "github": {
      "command": "npx",
      "args": ["-y", "@modelcontextprotocol/server-github"]
    }
  }
}`;

// What is shown in the review and saved: the typed details put in place, in the client's dialect.
export function finalEntry(app: AppId, item: ReviewItem): Entry {
  return toClientEntry(app, applyDetails(item.entry, item.details));
}

export interface SaveDeps {
  save(originalName: string | null, name: string, entry: Entry): Promise<{ servers?: ServerItem[] } | null | void>;
  addInputs(inputs: unknown[]): Promise<unknown>;
}

// incomplete: some servers were saved and others not.
// servers: the client's servers as the last save answered them.
export type SaveOutcome =
  | { message: string; saved: { name: string; entry: Entry }[]; incomplete: boolean; servers?: ServerItem[] }
  | { error: string };

// Saves each item in turn (VS Code's pasted inputs first); the toast message names what was
// saved and what was not.
export async function saveServers(
  app: AppId,
  items: ReviewItem[],
  options: { editingName: string | null; exists(name: string): boolean; inputs: unknown[] | undefined },
  deps: SaveDeps,
): Promise<SaveOutcome> {
  if (app === "vscode" && options.inputs && options.inputs.length > 0) {
    try {
      await deps.addInputs(options.inputs);
    } catch (failure) {
      return { error: errorText(failure) };
    }
  }
  const saved: { name: string; entry: Entry }[] = [];
  const failures: string[] = [];
  let servers: ServerItem[] | undefined;
  for (const item of items) {
    const entry = finalEntry(app, item);
    const originalName = options.editingName ?? (options.exists(item.name) ? item.name : null);
    try {
      const answer = await deps.save(originalName, item.name, entry);
      servers = answer?.servers ?? servers;
      saved.push({ name: item.name, entry });
    } catch (failure) {
      failures.push(`${item.name}: ${errorText(failure)}`);
    }
  }
  if (saved.length === 0) return { error: failures.join("\n") };
  const verb = options.editingName !== null ? "Saved" : items.some((item) => options.exists(item.name)) ? "Updated" : "Added";
  const message =
    `${verb} ${saved.map((server) => server.name).join(", ")}.` + (failures.length ? ` Not saved: ${failures.join("; ")}` : "");
  return { message, saved, incomplete: failures.length > 0, servers };
}
