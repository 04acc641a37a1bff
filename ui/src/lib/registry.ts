// The MCP Registry on the page: what its commands answer, the settings form of a chosen package
// or remote, and the texts around them. Everything a registry sends is shown as text.
import type { CopyResult, ServerItem } from "./commands";

export interface RegistrySummary {
  name: string;
  title: string;
  description: string;
  version: string;
  status: string;
  repository: string; // a web address, or ""
  websiteUrl: string;
  packages: string[];
  remote: boolean;
  publishedAt: string;
  updatedAt: string;
}

export interface RegistryPage {
  servers: RegistrySummary[];
  nextCursor: string;
  registry: string;
  ageSeconds?: number; // the registry was away: its last answer, this old
}

export interface RegistryField {
  id: string;
  label: string;
  description: string;
  required: boolean;
  secret: boolean;
  default: string;
  choices: string[];
  format: string; // "string", "number", "boolean" or "filepath"
  repeated: boolean;
  placeholder: string;
  variable: string; // the variable read instead, when the user leaves the field to a variable
}

export interface RegistryChoice {
  id: string; // "package:N" or "remote:N"
  kind: string;
  label: string;
  identifier: string;
  version: string;
  fields: RegistryField[];
  fixed: string[]; // arguments, variables and headers the registry fixes, shown before anything runs
  unsupported?: string;
}

export interface RegistryServer {
  server: Record<string, unknown>;
  summary: RegistrySummary;
  versions: { version: string; status: string; publishedAt: string; isLatest: boolean }[];
  choices: RegistryChoice[];
  ageSeconds?: number;
}

export interface RegistryUpdate {
  name: string;
  registryName: string;
  version: string;
  latest: string;
}

export type RegistryAddResult = CopyResult & { servers?: ServerItem[] };

// A field's value: a text, or the texts of an argument that may be given several times.
export type FieldValue = string | string[];

// The form as it opens: defaults filled in, repeated arguments with one empty line.
export function initialValues(fields: RegistryField[]): Record<string, FieldValue> {
  return Object.fromEntries(fields.map((field) => [field.id, field.repeated ? [field.default] : field.default]));
}

function isEmpty(value: FieldValue | undefined): boolean {
  return value === undefined || (Array.isArray(value) ? value.every((item) => item.trim() === "") : value.trim() === "");
}

// Required fields still empty and not left to a variable.
export function missingFields(fields: RegistryField[], values: Record<string, FieldValue>, fromVariables: string[]): RegistryField[] {
  return fields.filter((field) => field.required && isEmpty(values[field.id]) && !fromVariables.includes(field.id));
}

// What goes to the commands: empty values left out, lists without their empty lines.
export function valuesToSend(fields: RegistryField[], values: Record<string, FieldValue>): Record<string, FieldValue> {
  const sent: Record<string, FieldValue> = {};
  for (const field of fields) {
    const value = values[field.id];
    if (isEmpty(value)) continue;
    sent[field.id] = Array.isArray(value) ? value.filter((item) => item.trim() !== "") : value!;
  }
  return sent;
}

// The fields the user left empty on purpose, to be read from a variable where the app runs: only
// these become references in the apps' files (and only these a test fills from the environment).
export function readFromVariables(fields: RegistryField[], values: Record<string, FieldValue>, fromVariables: string[]): RegistryField[] {
  return fields.filter((field) => fromVariables.includes(field.id) && isEmpty(values[field.id]));
}

export function ageText(seconds: number): string {
  if (seconds < 90) return "a minute";
  if (seconds < 90 * 60) return `${Math.round(seconds / 60)} minutes`;
  if (seconds < 36 * 3600) return `${Math.round(seconds / 3600)} hours`;
  return `${Math.round(seconds / 86400)} days`;
}

const kindNames: Record<string, string> = { npm: "npm", pypi: "PyPI", oci: "Docker", nuget: "NuGet", mcpb: "MCP bundle" };

// What a search result runs from: "npm · Docker · remote".
export function runsFrom(summary: RegistrySummary): string {
  const kinds = summary.packages.map((kind) => kindNames[kind] ?? kind);
  if (summary.remote) kinds.push("remote");
  return kinds.join(" · ");
}

// Only web addresses become links.
export function webLink(address: string): string | null {
  return /^https?:\/\/[^\s]+$/i.test(address) ? address : null;
}

// The name a server gets in the apps: the last part of its registry name.
export function defaultName(registryName: string): string {
  return registryName.slice(registryName.lastIndexOf("/") + 1) || registryName;
}
