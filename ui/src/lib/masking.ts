// The one set of rules by which Morvane hides secrets wherever it shows text: server rows, the
// overview's differences, copy previews, test results and logs. A value under a secret's name is
// hidden whole; any other text has the secrets inside it hidden: an address's password, a secret
// query value, the credentials after Bearer or Basic, NAME=value and "name": "value" with a
// secret name, and keys of the shapes services give them. A reference to a variable (${NAME})
// holds no secret and is shown.

export const mask = "••••";

const secretName = /(key|token|secret|pass|pwd|auth|credential|cookie|session|bearer|private)/i;
const secretOption = /^--?[\w-]*(token|key|secret|password)[\w-]*$/i;
const secretOptionWithValue = /^(--?[\w-]*(?:token|key|secret|password)[\w-]*)=/i;
const environmentOption = /^(-e|--env)$/;
const onlyReference = /^\s*((bearer|basic)\s+)?(\$\{[^}]+\}|\$[A-Za-z_]\w*)\s*$/i;

export function isSecretName(name: string): boolean {
  return secretName.test(name);
}

// Keys whose shape gives them away, whatever name they stand under.
const keyShapes =
  /\b(sk-[A-Za-z0-9_-]{12,}|sk_(live|test)_[A-Za-z0-9]{12,}|gh[pousr]_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{20,}|xox[abprs]-[A-Za-z0-9-]{10,}|glpat-[A-Za-z0-9_-]{20,}|AKIA[0-9A-Z]{16}|AIza[0-9A-Za-z_-]{35})/g;

const rules: [RegExp, (whole: string, ...parts: string[]) => string][] = [
  // postgres://me:hunter2@db… : the password of an address that holds one.
  [/([a-z][a-z0-9+.-]*:\/\/[^\s:/@]+:)[^\s@/]+@/gi, (_, start) => `${start}${mask}@`],
  // ?api_key=…&token=… : a query value under a secret's name.
  [/([?&])([^=&#\s]+)=([^&#\s"']*)/g, (whole, separator, name) => (isSecretName(name) ? `${separator}${name}=${mask}` : whole)],
  // Authorization: Bearer …, X-Api-Key: … : a header line under a secret's name.
  [/\b([A-Za-z][\w-]*):[ \t]*((?:(?:bearer|basic)[ \t]+)?[^\s"',;]+)/gi, (whole, name, value) => (isSecretName(name) && !onlyReference.test(value) && value !== mask ? `${name}: ${mask}` : whole)],
  // Bearer …, Basic … : the credentials after the scheme.
  [/\b(bearer|basic)(\s+)(?!\$\{|\$[A-Za-z_]|••••)[^\s]+/gi, (_, scheme, space) => `${scheme}${space}${mask}`],
  // API_KEY=…, --token=… : a setting under a secret's name.
  [/(^|[\s"'(,;])(-{0,2}[A-Za-z_][\w.-]*)=(?!\$\{|\$[A-Za-z_])([^\s&"',;]+)/g, (whole, before, name) => (isSecretName(name) ? `${before}${name}=${mask}` : whole)],
  // "api_key": "…" : a member under a secret's name in JSON.
  [/"([^"\\]+)"(\s*:\s*)"(?!\$\{)([^"\\]*)"/g, (whole, name, colon) => (isSecretName(name) ? `"${name}"${colon}"${mask}"` : whole)],
  [keyShapes, () => mask],
];

// A text with the secrets inside it hidden.
export function maskText(text: string): string {
  return rules.reduce((masked, [pattern, replace]) => masked.replace(pattern, replace as (...args: string[]) => string), text);
}

// A value shown under a name (an environment variable, a header, a field): hidden whole when the
// name is a secret's, else the secrets inside it.
export function maskValue(name: string, value: string): string {
  if (onlyReference.test(value)) return value;
  return isSecretName(name) ? mask : maskText(value);
}

// A server's arguments, each hidden as it stands after the one before: the word after --token,
// the value of -e API_KEY=…, and the secrets inside any other.
export function maskArguments(args: string[]): string[] {
  return args.map((argument, index) => {
    const previous = index > 0 ? args[index - 1] : undefined;
    const option = secretOptionWithValue.exec(argument);
    if (option && !onlyReference.test(argument.slice(option[0].length))) return `${option[1]}=${mask}`;
    if (previous !== undefined && secretOption.test(previous) && !onlyReference.test(argument)) return mask;
    const setting = previous !== undefined && environmentOption.test(previous) ? /^([A-Za-z_]\w*)=(.*)$/s.exec(argument) : null;
    if (setting) return `${setting[1]}=${maskValue(setting[1], setting[2])}`;
    const joined = /^(--env=)([A-Za-z_]\w*)=(.*)$/s.exec(argument);
    if (joined) return `${joined[1]}${joined[2]}=${maskValue(joined[2], joined[3])}`;
    return maskText(argument);
  });
}

// A JSON value shown under a name (an entry's member, a difference's field), every text in it
// hidden by the same rules: a field "env.API_KEY" is under the name API_KEY, "args" a list of
// arguments.
export function maskJson(name: string, value: unknown): unknown {
  if (typeof value === "string") return maskValue(name, value);
  if (Array.isArray(value)) {
    if (name === "args" && value.every((item) => typeof item === "string")) return maskArguments(value as string[]);
    return value.map((item) => maskJson(name, item));
  }
  if (typeof value === "object" && value !== null) {
    return Object.fromEntries(Object.entries(value).map(([key, inner]) => [key, maskJson(key, inner)]));
  }
  return value;
}
