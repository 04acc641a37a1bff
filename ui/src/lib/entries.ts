// Pure helpers over server entries: secret names, the one-line summary, the client dialects, hosts.
import type { AppId } from "./apps";
import { isSecretName, mask, maskArguments, maskText, maskValue } from "./masking";

export type Entry = Record<string, unknown>;


export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function stringList(value: unknown): string[] {
  return Array.isArray(value) ? value.map((item) => (typeof item === "string" ? item : String(item))) : [];
}

function has(entry: Entry, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(entry, key) && entry[key] !== undefined;
}

export function isRemote(entry: Entry): boolean {
  return has(entry, "url") && !has(entry, "command");
}

export function fromClientEntry(app: AppId, entry: Entry): Entry {
  if (app !== "gemini") return entry;
  const copy: Entry = { ...entry };
  if (typeof copy.httpUrl === "string" && !has(copy, "url")) {
    copy.url = copy.httpUrl;
    copy.type = "http";
    delete copy.httpUrl;
  } else if (has(copy, "url") && !has(copy, "command") && !has(copy, "type")) {
    copy.type = "sse";
  }
  return copy;
}

export function toClientEntry(app: AppId, entry: Entry): Entry {
  const copy: Entry = { ...entry };
  if (app === "gemini") {
    if (has(copy, "url") && !has(copy, "command") && copy.type !== "sse") {
      copy.httpUrl = copy.url;
      delete copy.url;
    }
    delete copy.type;
    return copy;
  }
  const remote = isRemote(copy);
  if (app === "claude-desktop" && remote) {
    const args = ["-y", "mcp-remote", String(copy.url)];
    if (isObject(copy.headers)) {
      for (const [name, value] of Object.entries(copy.headers)) args.push("--header", `${name}: ${value}`);
    }
    const converted: Entry = { command: "npx", args };
    if (has(copy, "env")) converted.env = copy.env;
    return converted;
  }
  if (app === "cursor" && remote && (copy.type === "http" || copy.type === "streamable-http")) delete copy.type;
  if ((app === "claude-code" || app === "vscode") && remote && (!has(copy, "type") || copy.type === "streamable-http")) {
    copy.type = "http";
  }
  if ((app === "cursor" || app === "vscode") && has(copy, "command") && !has(copy, "type")) copy.type = "stdio";
  return copy;
}

export function entryHosts(entry: Entry): string[] {
  const texts = [typeof entry.url === "string" ? entry.url : "", ...stringList(entry.args)];
  if (isObject(entry.env)) texts.push(...Object.values(entry.env).map((value) => String(value)));
  const hosts: string[] = [];
  for (const text of texts) {
    for (const run of text.match(/https?:\/\/[^\s"'/]+/g) ?? []) {
      try {
        const host = new URL(run).host;
        if (host && !hosts.includes(host)) hosts.push(host);
      } catch {
        // not an address after all
      }
    }
  }
  return hosts;
}

// The variables (NAME=value) or headers (Name: value) an entry sets, secrets masked.
export function namedSettings(values: unknown, separator: "=" | ": "): string[] {
  if (!isObject(values)) return [];
  return Object.entries(values).map(([name, value]) => `${name}${separator}${maskValue(name, String(value))}`);
}

export function entrySummary(entry: Entry): string {
  const url = has(entry, "url") ? entry.url : !has(entry, "command") && has(entry, "httpUrl") ? entry.httpUrl : undefined;
  if (url !== undefined && !has(entry, "command")) {
    const address = maskText(String(url));
    if (!isObject(entry.headers) || Object.keys(entry.headers).length === 0) return address;
    const names = Object.keys(entry.headers).map((name) => (isSecretName(name) ? `${name}: ${mask}` : name));
    return `${address}  (${names.join(", ")})`;
  }
  const args = stringList(entry.args);
  const parts = [typeof entry.command === "string" ? entry.command : has(entry, "command") ? String(entry.command) : ""];
  for (const argument of maskArguments(args)) parts.push(/\s/.test(argument) ? JSON.stringify(argument) : argument);
  return parts.join(" ");
}
