// The server editor's fields, the entry they make, and the servers a save collects.
import type { AppId } from "./apps";
import { errorText } from "./commands";
import { applyDetails, requiredDetails, type Detail } from "./details";
import { isObject, stringList, toClientEntry, type Entry } from "./entries";
import { parseServerText, type ParseResult } from "./parsing";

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
  return {
    remote: entry.url !== undefined && entry.command === undefined,
    url: typeof entry.url === "string" ? entry.url : "",
    headers: rows(entry.headers),
    command: typeof entry.command === "string" ? entry.command : "",
    argsText: stringList(entry.args).join("\n"),
    env: rows(entry.env),
  };
}

function rowsToObject(list: Row[]): Record<string, string> | undefined {
  const kept = list.filter((row) => row.key.trim() !== "");
  return kept.length > 0 ? Object.fromEntries(kept.map((row) => [row.key.trim(), row.value])) : undefined;
}

// Starts from the original entry when editing, so keys the form does not show survive.
export function entryFromFields(fields: FormFields, original?: Entry): Entry {
  const entry: Entry = original ? { ...original } : {};
  if (fields.remote) {
    delete entry.command;
    delete entry.args;
    delete entry.env;
    entry.type = entry.type === "sse" || entry.type === "ws" ? entry.type : "http";
    entry.url = fields.url.trim();
    const headers = rowsToObject(fields.headers);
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
  const args = fields.argsText
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
  if (args.length > 0) entry.args = args;
  else delete entry.args;
  const env = rowsToObject(fields.env);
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
  return { items: withDetails };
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
  save(originalName: string | null, name: string, entry: Entry): Promise<unknown>;
  addInputs(inputs: unknown[]): Promise<unknown>;
}

export type SaveOutcome = { message: string; saved: { name: string; entry: Entry }[] } | { error: string };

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
  for (const item of items) {
    const entry = finalEntry(app, item);
    const originalName = options.editingName ?? (options.exists(item.name) ? item.name : null);
    try {
      await deps.save(originalName, item.name, entry);
      saved.push({ name: item.name, entry });
    } catch (failure) {
      failures.push(`${item.name}: ${errorText(failure)}`);
    }
  }
  if (saved.length === 0) return { error: failures.join("\n") };
  const verb = options.editingName !== null ? "Saved" : items.some((item) => options.exists(item.name)) ? "Updated" : "Added";
  const message =
    `${verb} ${saved.map((server) => server.name).join(", ")}.` + (failures.length ? ` Not saved: ${failures.join("; ")}` : "");
  return { message, saved };
}
