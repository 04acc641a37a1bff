import { isObject, type Entry } from "./entries";
import { isSecretName } from "./masking";

// A name a shell and every app accept for an environment variable.
function variableName(text: string): string {
  const name = text.toUpperCase().replace(/[^A-Z0-9_]+/g, "_").replace(/^_+|_+$/g, "");
  return /^[0-9]/.test(name) || name === "" ? `MCP_${name}` : name;
}

// The entry with the secrets it holds in plain text (a value under a secret's name in its
// environment or headers, a bearer token) replaced by references to variables, and the
// variables it then needs, so a copy into a project's shared file writes no secret.
export function withSecretReferences(entry: Entry, server: string): { entry: Entry; variables: string[] } {
  const variables: string[] = [];
  const refer = (name: string) => {
    if (!variables.includes(name)) variables.push(name);
    return `\${${name}}`;
  };
  const result: Entry = { ...entry };
  if (isObject(entry.env)) {
    result.env = Object.fromEntries(
      Object.entries(entry.env).map(([key, value]) =>
        typeof value === "string" && isSecretName(key) && !value.includes("${") ? [key, refer(variableName(key))] : [key, value],
      ),
    );
  }
  if (isObject(entry.headers)) {
    result.headers = Object.fromEntries(
      Object.entries(entry.headers).map(([key, value]) => {
        if (typeof value !== "string" || value.includes("${")) return [key, value];
        const bearer = /^(bearer)\s+\S/i.exec(value);
        if (bearer) return [key, `${bearer[1]} ${refer(variableName(`${server}_token`))}`];
        return isSecretName(key) ? [key, refer(variableName(key))] : [key, value];
      }),
    );
  }
  return { entry: result, variables };
}
