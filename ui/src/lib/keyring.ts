// What the keyring's views draw: the plain secrets of an entry that can move into the keyring,
// the name each is offered under, and who uses a secret.
import { isObject, type Entry } from "./entries";
import { isSecretName } from "./masking";

export interface SecretUse {
  client: string;
  app: string;
  server: string;
}

export interface KeyringSecret {
  name: string;
  // false: an entry asks the launcher for it, but the keyring doesn't hold it.
  stored: boolean;
  usedBy: SecretUse[];
}

export interface KeyringState {
  available: boolean;
  locked: boolean;
  message?: string;
  secrets: KeyringSecret[];
}

export interface MoveResult {
  servers: unknown[];
  backups: string[];
}

// A keyring name: letters, digits, "_", "-" or ".", at most 100.
export const secretNamePattern = /^[A-Za-z0-9_.-]{1,100}$/;

// The variables of a server started by a command whose value is a secret written out (the
// detection that masks them elsewhere): only these can move to the keyring. A remote server's
// headers are sent by the app itself and stay where they are.
export function movableSecrets(entry: Entry): string[] {
  if (typeof entry.command !== "string" || !isObject(entry.env)) return [];
  return Object.entries(entry.env)
    .filter(([name, value]) => isSecretName(name) && typeof value === "string" && value.trim() !== "" && !/\$\{|\{env:/.test(value))
    .map(([name]) => name);
}

// The name offered for a variable's secret: the server's name, and the variable's when the
// server has more than one to move ("github", "search.brave_api_key").
export function offeredSecretName(server: string, variable: string, several: boolean): string {
  const base = server.replace(/[^A-Za-z0-9_.-]+/g, "-").replace(/^-+|-+$/g, "") || "secret";
  const name = several ? `${base}.${variable.toLowerCase()}` : base;
  return name.slice(0, 100);
}

// "GitHub in Claude Code, search in Cursor" for the entries that use a secret.
export function usedByText(uses: SecretUse[]): string {
  if (uses.length === 0) return "Not used by any entry";
  return uses.map((use) => `${use.server} in ${use.app}`).join(", ");
}
