// Pure helpers over server entries: secret names, the one-line summary, the client dialects, hosts.
import type { AppId } from "./apps";

export type Entry = Record<string, unknown>;

const secretName = /(key|token|secret|pass|pwd|auth|credential|cookie|session|bearer|private)/i;
const secretOptionWithValue = /^--?[\w-]*(token|key|secret|password)[\w-]*=/i;
export const secretOption = /^--?[\w-]*(token|key|secret|password)/i;
export const mask = "••••";

export function isSecretName(name: string): boolean {
  return secretName.test(name);
}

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

const environmentOption = /^(-e|--env)$/;
const environmentSetting = /^([A-Za-z_][A-Za-z0-9_]*)=/;

// A URL's query values whose names are secret (?api_key=…, ?token=…) are masked.
// The password of an address that holds one (postgres://me:hunter2@db…) masked, wherever it stands in the text.
export function withoutAddressPasswords(text: string): string {
  return text.replace(/([a-z][a-z0-9+.-]*:\/\/[^\s:/@]+:)[^\s@/]+@/gi, `$1${mask}@`);
}

function maskedAddress(text: string): string {
  return withoutAddressPasswords(text).replace(/([?&])([^=&#\s]+)=([^&#\s]*)/g, (whole, separator: string, name: string) =>
    isSecretName(name) ? `${separator}${name}=${mask}` : whole,
  );
}

function summaryArgument(argument: string, previous: string | undefined): string {
  if (secretOptionWithValue.test(argument)) return argument.slice(0, argument.indexOf("=")) + "=" + mask;
  // docker-style "-e NAME=value" / "--env NAME=value" with a secret name
  const setting = previous !== undefined && environmentOption.test(previous) ? environmentSetting.exec(argument) : null;
  if (setting && isSecretName(setting[1])) return `${setting[1]}=${mask}`;
  const envWithValue = /^--env=([A-Za-z_][A-Za-z0-9_]*)=/.exec(argument);
  if (envWithValue && isSecretName(envWithValue[1])) return `--env=${envWithValue[1]}=${mask}`;
  if (/^https?:\/\//i.test(argument)) argument = maskedAddress(argument);
  else argument = withoutAddressPasswords(argument);
  if ((previous !== undefined && secretOption.test(previous)) || /^bearer\s/i.test(argument) || /authorization:/i.test(argument)) {
    return mask;
  }
  if (/\s/.test(argument)) return JSON.stringify(argument);
  return argument;
}

// The variables (NAME=value) or headers (Name: value) an entry sets, secrets masked.
export function namedSettings(values: unknown, separator: "=" | ": "): string[] {
  if (!isObject(values)) return [];
  return Object.entries(values).map(
    ([name, value]) => `${name}${separator}${isSecretName(name) ? mask : withoutAddressPasswords(String(value))}`,
  );
}

export function entrySummary(entry: Entry): string {
  const url = has(entry, "url") ? entry.url : !has(entry, "command") && has(entry, "httpUrl") ? entry.httpUrl : undefined;
  if (url !== undefined && !has(entry, "command")) {
    const address = maskedAddress(String(url));
    if (!isObject(entry.headers) || Object.keys(entry.headers).length === 0) return address;
    const names = Object.keys(entry.headers).map((name) => (isSecretName(name) ? `${name}: ${mask}` : name));
    return `${address}  (${names.join(", ")})`;
  }
  const args = stringList(entry.args);
  const parts = [typeof entry.command === "string" ? entry.command : has(entry, "command") ? String(entry.command) : ""];
  args.forEach((argument, index) => parts.push(summaryArgument(argument, index > 0 ? args[index - 1] : undefined)));
  return parts.join(" ");
}
