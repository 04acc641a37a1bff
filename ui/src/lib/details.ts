// The details a server entry still needs from the user (example values, tokens, logins), and
// putting the typed values back into the entry.
import { isObject, stringList, type Entry } from "./entries";
import { isSecretName } from "./masking";
import { thisMachine } from "./platform";

export type DetailTarget = { envKey: string } | { headerKey: string } | { index: number };

export interface Detail {
  id: string;
  kind: "env" | "arg" | "url" | "header" | "basic";
  key?: string;
  index?: number;
  target?: DetailTarget;
  prefix?: string;
  label: string;
  secret: boolean;
  hint?: string;
  value: string;
  username?: string;
}

// "your" and "my" count only as a word of their own ("YOUR_TOKEN", "my key", "your-api-key") or
// as the head of a camel-case name ("yourApiKey"): mysql, mydb and myteam are real names.
const ownWord = /(^|[^a-z])(your|my)[\s_-]+[a-z0-9]/i;
const camelHead = /(^|[^A-Za-z])(your|my)[A-Z]/;
const placeholder =
  /replace[\s_-]?(me|this|with)|changeme|placeholder|x{4,}|\*{4,}|^<[^>]+>$|^\[[^\]]+\]$|^\{\{.+\}\}$|^\.{3}$|^todo$|(example|yoursite|yourdomain|your-site|mysite)\.(com|org|net)/i;
const variableReference = /\$\{([A-Za-z_][A-Za-z0-9_]*)\}/g;
export const basicArgument = /^(\s*authorization\s*:\s*basic\s+)(.*)$/i;
const basicHeader = /^basic\s+(.*)$/i;
const bearerValue = /^(bearer\s+)(.*)$/i;
const webAddress = /^https?:\/\//i;

export function isPlaceholder(text: string): boolean {
  const trimmed = text.trim();
  return trimmed === "" || ownWord.test(trimmed) || camelHead.test(trimmed) || placeholder.test(trimmed);
}

export function humanizeKey(name: string): string {
  const words = name
    .replace(/[_-]+/g, " ")
    .toLowerCase()
    .split(" ")
    .map((word) => (["api", "url", "id", "wp", "mcp", "ssh", "jwt"].includes(word) ? word.toUpperCase() : word))
    .join(" ");
  return words.charAt(0).toUpperCase() + words.slice(1);
}

function envOf(entry: Entry): Record<string, string> {
  return isObject(entry.env) ? (entry.env as Record<string, string>) : {};
}

export function looksLikeWordPress(entry: Entry): boolean {
  if (/wp-json|wordpress|elementor|woocommerce/i.test(JSON.stringify(entry))) return true;
  return Object.keys(envOf(entry)).some((name) => /^WP_/i.test(name) || /WORDPRESS/i.test(name));
}

export function fieldHint(name: string, entry: Entry): string | undefined {
  const lower = name.toLowerCase();
  const wordpress = looksLikeWordPress(entry);
  if (lower.includes("pass") && wordpress) {
    return "A WordPress application password: WP Admin → Users → Profile → Application Passwords. Not your login password.";
  }
  if (lower.includes("user") && wordpress) return "Your WordPress username (the one that created the application password).";
  if (/url|host|site|endpoint/.test(lower)) return "Full address, starting with https://";
  if (isSecretName(name)) return "Paste the key from the service's dashboard. It's saved only on " + thisMachine() + ".";
  return undefined;
}

function envDetail(name: string, entry: Entry): Detail {
  const current = envOf(entry)[name];
  return {
    id: "env-" + name,
    kind: "env",
    key: name,
    label: humanizeKey(name),
    secret: isSecretName(name),
    hint: fieldHint(name, entry),
    value: typeof current === "string" && webAddress.test(current) ? current : "",
  };
}

function loginDetail(id: string, target: DetailTarget, entry: Entry): Detail {
  const wordpress = looksLikeWordPress(entry);
  return {
    id,
    kind: "basic",
    target,
    label: wordpress ? "WordPress login" : "Login",
    secret: true,
    hint: wordpress
      ? "Your WordPress username and an application password (WP Admin → Users → Profile → Application Passwords)."
      : "Username and password for this server. They're encoded into the login header for you.",
    value: "",
    username: "",
  };
}

function references(text: string): string[] {
  return [...text.matchAll(variableReference)].map((match) => match[1]);
}

export function requiredDetails(entry: Entry): Detail[] {
  const env = envOf(entry);
  const args = stringList(entry.args);
  const covered = new Set<string>();
  const handled = new Set<string>();
  const details: Detail[] = [];
  const valueOf = (name: string) => (typeof env[name] === "string" ? env[name] : "");

  args.forEach((argument, position) => {
    const match = basicArgument.exec(argument);
    if (!match) return;
    const credential = match[2].trim();
    const variable = references(credential)[0];
    if (variable !== undefined) {
      if (!isPlaceholder(valueOf(variable))) return;
      covered.add(variable);
      details.push(loginDetail("basic-env-" + variable, { envKey: variable }, entry));
    } else if (isPlaceholder(credential)) {
      covered.add("#" + position);
      details.push(loginDetail("basic-arg-" + position, { index: position }, entry));
    }
  });

  const offerVariable = (name: string) => {
    if (covered.has(name) || handled.has(name) || !isPlaceholder(valueOf(name))) return;
    handled.add(name);
    details.push(envDetail(name, entry));
  };
  for (const argument of args) references(argument).forEach(offerVariable);
  for (const name of Object.keys(env)) offerVariable(name);

  args.forEach((argument, position) => {
    if (basicArgument.test(argument) || references(argument).length > 0 || argument.startsWith("-")) return;
    // An empty argument is passed on purpose: there is nothing in it to replace.
    if (argument.trim() === "" || !isPlaceholder(argument)) return;
    const previous = position > 0 ? args[position - 1] : undefined;
    const address = webAddress.test(argument);
    const label = address
      ? "Server URL"
      : previous?.startsWith("-")
        ? humanizeKey(previous.replace(/^-+/, ""))
        : "Argument " + (position + 1);
    details.push({
      id: "arg-" + position,
      kind: "arg",
      index: position,
      label,
      secret: (previous !== undefined && isSecretName(previous)) || isSecretName(argument),
      hint: address ? "Replace the example address with your real one." : undefined,
      value: address ? argument : "",
    });
  });

  if (entry.url !== undefined && entry.command === undefined) {
    const url = String(entry.url);
    if (isPlaceholder(url)) {
      details.push({
        id: "url",
        kind: "url",
        label: "Server URL",
        secret: false,
        hint: "Replace the example address with your real one.",
        value: url,
      });
    }
    const headers = isObject(entry.headers) ? (entry.headers as Record<string, unknown>) : {};
    for (const [name, raw] of Object.entries(headers)) {
      const value = String(raw);
      const basic = basicHeader.exec(value);
      if (basic && (isPlaceholder(basic[1]) || references(basic[1]).length > 0)) {
        details.push(loginDetail("basic-header-" + name, { headerKey: name }, entry));
        continue;
      }
      const bearer = bearerValue.exec(value);
      if (!isPlaceholder(bearer ? bearer[2] : value)) continue;
      details.push({
        id: "header-" + name,
        kind: "header",
        key: name,
        prefix: bearer ? bearer[1] : "",
        label: name + (bearer ? " token" : " header"),
        secret: bearer !== null || isSecretName(name),
        hint: bearer ? "Paste the token only; “Bearer ” is added for you." : fieldHint(name, entry),
        value: "",
      });
    }
  }
  return details;
}

export function detailComplete(detail: Detail): boolean {
  const value = detail.value.trim();
  if (value === "") return false;
  if (!detail.secret && isPlaceholder(value)) return false;
  return detail.kind !== "basic" || (detail.username ?? "").trim() !== "";
}

// Base64 of the UTF-8 bytes, as HTTP Basic logins are encoded.
export function base64Utf8(text: string): string {
  let binary = "";
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

export function applyDetails(entry: Entry, details: Detail[]): Entry {
  const result: Entry = { ...entry };
  const hadArgs = Array.isArray(entry.args);
  const hadEnv = isObject(entry.env);
  const args = stringList(entry.args);
  const env: Record<string, string> = { ...envOf(entry) };
  let createdArgs = false;
  let createdEnv = false;
  const headers = (): Record<string, unknown> => {
    if (!isObject(result.headers)) result.headers = {};
    else result.headers = { ...(result.headers as Record<string, unknown>) };
    return result.headers as Record<string, unknown>;
  };
  for (const detail of details) {
    const value = detail.value.trim();
    switch (detail.kind) {
      case "env":
        env[detail.key!] = value;
        createdEnv = true;
        break;
      case "arg":
        args[detail.index!] = value;
        createdArgs = true;
        break;
      case "url":
        result.url = value;
        break;
      case "header":
        headers()[detail.key!] = (detail.prefix ?? "") + value;
        break;
      case "basic": {
        const credential = "Basic " + base64Utf8((detail.username ?? "").trim() + ":" + value);
        const target = detail.target!;
        if ("headerKey" in target) {
          headers()[target.headerKey] = credential;
        } else if ("envKey" in target) {
          env[target.envKey] = credential;
          createdEnv = true;
          const reference = "${" + target.envKey + "}";
          args.forEach((argument, position) => {
            if (basicArgument.test(argument) && argument.includes(reference)) {
              args[position] = "Authorization: " + reference;
              createdArgs = true;
            }
          });
        } else {
          args[target.index] = "Authorization: " + credential;
          createdArgs = true;
        }
        break;
      }
    }
  }
  if (hadArgs || createdArgs) result.args = args;
  if (hadEnv || createdEnv) result.env = env;
  return result;
}
