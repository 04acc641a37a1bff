// Turning pasted text into servers: whole configs, {"name": {...}} blocks, single entries,
// and `claude mcp add` / `claude mcp add-json` command lines.
import { isObject, type Entry } from "./entries";

export type ParseResult =
  | { kind: "servers"; servers: Record<string, Entry>; inputs?: unknown[] }
  | { kind: "single"; entry: Entry }
  | { kind: "error"; message: string };

const claudeMcpAdd = /^\s*claude\s+mcp\s+add/;

export function looksLikeClaudeMcpAdd(text: string): boolean {
  return claudeMcpAdd.test(text);
}

export function repairTrailingCommas(text: string): string {
  return text.trim().replace(/,(\s*[}\]])/g, "$1");
}

function jsonError(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function isServer(value: unknown): value is Entry {
  return isObject(value) && ("command" in value || "url" in value);
}

function parseJson(text: string): { value: unknown } | { error: string } {
  try {
    return { value: JSON.parse(text) };
  } catch (first) {
    try {
      return { value: JSON.parse(repairTrailingCommas(text)) };
    } catch {
      return { error: jsonError(first) };
    }
  }
}

export function parseServerText(text: string): ParseResult {
  if (looksLikeClaudeMcpAdd(text)) return parseClaudeMcpAdd(text);
  const parsed = parseJson(text);
  if ("error" in parsed) return { kind: "error", message: "Not valid JSON: " + parsed.error };
  const value = parsed.value;
  if (!isObject(value)) return { kind: "error", message: "Expected a JSON object." };
  const inputs = Array.isArray(value.inputs) ? value.inputs : undefined;
  for (const key of ["mcpServers", "servers"]) {
    if (isObject(value[key])) return { kind: "servers", servers: value[key] as Record<string, Entry>, inputs };
  }
  if (isServer(value)) return { kind: "single", entry: value };
  const values = Object.values(value);
  if (values.length > 0 && values.every(isServer)) return { kind: "servers", servers: value as Record<string, Entry> };
  return { kind: "error", message: 'Couldn\'t find a server in this JSON. It needs a "command" or a "url".' };
}

export function splitCommandLine(input: string): string[] {
  const text = input.replace(/\\\r?\n/g, " ");
  const words: string[] = [];
  let word = "";
  let started = false;
  let quote: "'" | '"' | null = null;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quote === "'") {
      if (c === "'") quote = null;
      else word += c;
    } else if (quote === '"') {
      if (c === '"') quote = null;
      else if (c === "\\" && i + 1 < text.length && '"\\$`'.includes(text[i + 1])) word += text[++i];
      else word += c;
    } else if (c === "'" || c === '"') {
      quote = c;
      started = true;
    } else if (c === "\\") {
      started = true;
      word += i + 1 < text.length ? text[++i] : c;
    } else if (/\s/.test(c)) {
      if (started || word !== "") words.push(word);
      word = "";
      started = false;
    } else {
      word += c;
    }
  }
  if (started || word !== "") words.push(word);
  return words;
}

function parseAddJson(words: string[]): ParseResult {
  const kept = words.filter((word) => !word.startsWith("-") || word.startsWith("{"));
  const [name, json] = kept;
  if (name === undefined || json === undefined) return { kind: "error", message: "Couldn't read this claude mcp add-json command." };
  try {
    return { kind: "servers", servers: { [name]: JSON.parse(json) } };
  } catch (error) {
    return { kind: "error", message: "The JSON in this command isn't valid: " + jsonError(error) };
  }
}

function optionValue(words: string[], index: number, longName: string): { value: string; next: number } {
  const word = words[index];
  if (word.includes("=") && word.startsWith(longName + "=")) return { value: word.slice(word.indexOf("=") + 1), next: index + 1 };
  return { value: words[index + 1] ?? "", next: index + 2 };
}

function parseAdd(words: string[]): ParseResult {
  let transport = "stdio";
  const headers: Record<string, string> = {};
  const env: Record<string, string> = {};
  const positional: string[] = [];
  let command: string[] | null = null;
  let i = 0;
  while (i < words.length) {
    const word = words[i];
    if (word === "--") {
      command = words.slice(i + 1);
      break;
    }
    if (word === "-t" || word.startsWith("--transport")) {
      const option = optionValue(words, i, "--transport");
      transport = option.value;
      i = option.next;
    } else if (word === "-s" || word.startsWith("--scope")) {
      i = optionValue(words, i, "--scope").next;
    } else if (word === "-H" || word.startsWith("--header")) {
      const option = optionValue(words, i, "--header");
      const colon = option.value.indexOf(":");
      if (colon > 0) headers[option.value.slice(0, colon).trim()] = option.value.slice(colon + 1).trim();
      i = option.next;
    } else if (word === "-e" || word.startsWith("--env")) {
      const option = optionValue(words, i, "--env");
      const equals = option.value.indexOf("=");
      if (equals > 0) env[option.value.slice(0, equals)] = option.value.slice(equals + 1);
      i = option.next;
    } else if ((word.startsWith("--client-") || word === "--callback-port") && !word.includes("=")) {
      i += 2;
    } else if (word.startsWith("-")) {
      i += 1;
    } else {
      positional.push(word);
      i += 1;
    }
  }
  const name = positional[0];
  if (name === undefined) return { kind: "error", message: "This command doesn't name the server." };
  if (command !== null) {
    if (command.length === 0) return { kind: "error", message: 'No command after "--".' };
    const entry: Entry = { type: "stdio", command: command[0], args: command.slice(1) };
    if (Object.keys(env).length > 0) entry.env = env;
    return { kind: "servers", servers: { [name]: entry } };
  }
  const address = positional[1];
  if (address === undefined) return { kind: "error", message: "This command has no server URL." };
  if (transport === "stdio") transport = "http";
  const entry: Entry = { type: transport === "streamable-http" ? "http" : transport, url: address };
  if (Object.keys(headers).length > 0) entry.headers = headers;
  return { kind: "servers", servers: { [name]: entry } };
}

export function parseClaudeMcpAdd(text: string): ParseResult {
  const words = splitCommandLine(text.trim());
  const subcommand = words[2];
  if (subcommand === "add-json") return parseAddJson(words.slice(3));
  if (subcommand !== "add") {
    return { kind: "error", message: 'Only "claude mcp add" and "claude mcp add-json" commands can be added.' };
  }
  return parseAdd(words.slice(3));
}
