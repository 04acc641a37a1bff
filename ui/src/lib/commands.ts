// The command layer: the only path from the page to the backend.
import { bridge } from "./bridge";
import type { BackupChanges } from "./backups";
import type { Entry } from "./entries";
import type { KeyringState, MoveResult } from "./keyring";
import type { Overview, ServerSet } from "./overview";
import type { SetMember } from "./serverSets";
import type { SetupPreview } from "./setups";
import type { FieldValue, RegistryAddResult, RegistryPage, RegistryServer, RegistryUpdate } from "./registry";

export interface ClientStatus {
  config_path: string;
  config_exists: boolean;
  claude_running: boolean;
  claude_installed: boolean;
  // Switching a server off moves its entry out of the app's file into Morvane's store.
  off_in_store?: boolean;
  is_override: boolean;
  access_granted: boolean;
}

export interface ServerItem {
  name: string;
  enabled: boolean;
  entry: Entry;
}

// What a server offers, as a test read it.
export interface ToolInfo {
  name: string;
  title?: string;
  description?: string;
  inputSchema?: Record<string, unknown>;
  annotations?: Record<string, unknown> & { title?: string };
}

export interface Refused {
  name: string | null;
  reason: string;
}

export interface ServerOffer {
  protocol_version: string;
  server: { name: string | null; version: string | null; title: string | null };
  instructions: string | null;
  capabilities: Record<string, unknown>;
  tools: ToolInfo[];
  // What was left out of each list, and why: a definition not of MCP's type, a tool that can't be called.
  refused_tools: Refused[];
  refused_prompts: Refused[];
  refused_resources: Refused[];
  prompts: { name: string; title?: string; description?: string; arguments?: { name: string; description?: string; required?: boolean }[] }[];
  resources: { name: string; title?: string; uri: string; mimeType?: string; description?: string }[];
}

// One piece of a tool's answer, as the server sent it; a piece of a known kind whose members
// have the wrong types comes as its JSON.
export type ContentItem =
  | { type: "ill_typed"; reason: string; json: string }
  | { type: "text"; text: string }
  | { type: "image" | "audio"; data: string; mimeType: string }
  | { type: "resource_link"; uri: string; name?: string; title?: string; description?: string; mimeType?: string }
  | { type: "resource"; resource: { uri: string; mimeType?: string; text?: string; blob?: string } }
  | { type: string; [key: string]: unknown };

export interface ToolCallResult {
  ok: boolean;
  content: ContentItem[];
  structuredContent: unknown;
  isError: boolean;
  protocol_version: string | null;
  error: string | null;
  error_kind: string | null;
  stderr: string;
  elapsed_ms: number;
}

// A form question a server asks during a tool call (an elicitation's params).
export interface ServerQuestion {
  id: number;
  params: { message?: string; requestedSchema?: Record<string, unknown> };
}

// A tool as a pin keeps it: the parts described to the model.
export type ToolDefinition = Pick<ToolInfo, "name" | "title" | "description" | "inputSchema" | "annotations"> & {
  outputSchema?: Record<string, unknown>;
};

export interface PinDifferences {
  added: { name: string; after: ToolDefinition }[];
  removed: { name: string; before: ToolDefinition }[];
  changed: { name: string; before: ToolDefinition; after: ToolDefinition }[];
  instructions: { before: string | null; after: string | null } | null;
  prompts: { added: string[]; removed: string[] };
  resources: { added: string[]; removed: string[] };
}

// How the tools a test saw compare with the server's pin.
export interface PinReport {
  state: "new" | "same" | "changed" | "unavailable";
  key: string;
  first_seen?: string;
  trusted_at?: string | null;
  pinned_version?: string | null;
  version?: string | null;
  version_changed?: boolean;
  differences?: PinDifferences | null;
  damaged?: string | null;
  error?: string;
}

export interface ScanFinding {
  rule: string;
  severity: "high" | "medium" | "low";
  sentence: string;
  where: string;
  tool: string | null;
  excerpt: string;
}

export interface ScanReport {
  count: number;
  findings: ScanFinding[];
}

// The tools a server's last test saw, for its cost in context.
export interface LastToolList {
  key: string;
  seen_at: string;
  older_than_entry: boolean;
  warnings: number | null; // the scan's, at that test
  tools: ToolDefinition[];
}

export interface TestResult {
  ok: boolean;
  pins?: PinReport;
  scan?: ScanReport;
  details?: ServerOffer | null;
  server_name: string | null;
  server_version: string | null;
  tools: string[];
  error: string | null;
  // "sign_in_required": the server signs the user in through the browser; a test can sign in.
  error_kind: string | null;
  stderr: string;
  elapsed_ms: number;
}

export interface BackupInfo {
  file_name: string;
  size: number;
  modified_ms: number;
}

export interface ConnectionState {
  name: string;
  state: "waiting" | "starting" | "connected" | "failed";
  detail: string | null;
}

export interface CodeScopes {
  user_count: number;
  projects: { path: string; name: string; local_count: number; shared_count: number; exists: boolean }[];
}

export interface AppProject {
  path: string;
  name: string;
  count: number;
  exists: boolean;
}

// A change answers the servers of the client it changed, as they now are.
export interface Changed {
  servers: ServerItem[];
}

// What opening a client shows first: its status and, with access, its servers (or why they
// can't be read), Claude Code's scopes and the app's project folders.
export interface OpenedClient {
  status: ClientStatus;
  servers?: ServerItem[];
  error?: string;
  scopes?: CodeScopes;
  projects?: AppProject[];
}

export interface CopyArgs {
  from: string;
  name: string;
  as?: string; // the name the targets get, when not the source's
  to: string[];
  dryRun?: boolean;
  replace?: boolean;
  keepOff?: boolean;
  entry?: Record<string, unknown>;
}

export interface CopyResult {
  servers?: ServerItem[]; // the target's servers, once copied
  client: string;
  name: string;
  status: "copied" | "exists" | "failed" | "would copy";
  warnings: string[];
  error: string | null;
  entry: Record<string, unknown> | null;
}

export interface RegistryAddArgs {
  name: string; // the registry's name of the server
  version: string;
  choice: string;
  values: Record<string, FieldValue>;
  to: string[];
  as?: string;
  dryRun?: boolean;
  replace?: boolean;
  fromVariables?: string[]; // ids of fields left empty on purpose, read from a variable
  previewed?: Entry; // the entry the preview showed: the add writes it or refuses
}

function call<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const shell = bridge();
  if (!shell) return Promise.reject(new Error("Morvane's window is not available."));
  return shell.invoke(name, args) as Promise<T>;
}

export const commands = {
  status: (client: string) => call<ClientStatus>("client_status", { client }),
  setAccess: (client: string, allowed: boolean) => call<null>("set_access", { client, allowed }),
  list: (client: string) => call<ServerItem[]>("list_servers", { client }),
  open: (client: string) => call<OpenedClient>("open_client", { client }),
  setEnabled: (client: string, name: string, enabled: boolean) => call<Changed>("set_enabled", { client, name, enabled }),
  save: (client: string, originalName: string | null, name: string, entry: unknown) =>
    call<Changed>("save_server", { client, originalName, name, entry }),
  import: (client: string, servers: Record<string, unknown>) =>
    call<{ results: { name: string; ok: boolean; error: string | null }[]; servers: ServerItem[] }>("import_servers", {
      client,
      servers,
    }),
  remove: (client: string, name: string) => call<Changed>("delete_server", { client, name }),
  backups: (client: string) => call<BackupInfo[]>("list_backups", { client }),
  backupChanges: (client: string, fileName: string) => call<BackupChanges>("backup_changes", { client, fileName }),
  restore: (client: string, fileName: string) => call<Changed>("restore_backup", { client, fileName }),
  // runId: the id a Cancel names the test by.
  // name: the server's name in the app, by which its pin is shared with the same server elsewhere.
  test: (entry: unknown, options: { signIn?: boolean; client?: string; name?: string; runId?: string } = {}) =>
    call<TestResult>("test_server", { entry, ...options }),
  trustPin: (key: string) => call<unknown>("trust_server_pin", { key }),
  forgetPin: (key: string) => call<unknown>("forget_server_pin", { key }),
  lastToolLists: (servers: { client: string; name: string; entry: unknown }[]) =>
    call<(LastToolList | null)[]>("last_tool_lists", { servers }),
  cancelRun: (runId: string) => call<null>("cancel_run", { runId }),
  callTool: (
    entry: unknown,
    tool: string,
    args: unknown,
    options: {
      signIn?: boolean;
      client?: string;
      runId?: string;
      sessionId?: string;
      inputPolicy?: "decline" | "accept-defaults" | "ask";
    } = {},
  ) => call<ToolCallResult>("call_tool", { entry, tool, arguments: args, ...options }),
  // The sign-in tokens a session's runs got are forgotten.
  forgetSession: (sessionId: string) => call<null>("forget_session", { sessionId }),
  // The question a run's server waits on (the call waits up to 20 s for one).
  runQuestion: (runId: string) => call<{ question: ServerQuestion | null; running: boolean }>("run_question", { runId }),
  answerQuestion: (runId: string, questionId: number, action: "accept" | "decline" | "cancel", content?: Record<string, unknown>) =>
    call<null>("answer_question", { runId, questionId, action, ...(content ? { content } : {}) }),
  copyServer: (args: CopyArgs) => call<CopyResult[]>("copy_server", { ...args }),
  convertEntry: (client: string, entry: unknown) =>
    call<{ entry: Record<string, unknown>; warnings: string[] }>("convert_entry", { client, entry }),
  log: (name: string) => call<string>("read_server_log", { name }),
  restartClaude: () => call<number>("restart_claude"),
  connectionStatus: (names: string[], sinceMs: number) =>
    call<ConnectionState[]>("claude_connection_status", { names, sinceMs }),
  codeScopes: () => call<CodeScopes>("claude_code_scopes"),
  appProjects: (appId: string) => call<AppProject[]>("app_projects", { appId }),
  addProject: (appId: string) => call<string | null>("add_project", { appId }),
  forgetProject: (appId: string, path: string) => call<null>("forget_project", { appId, path }),
  addVscodeInputs: (client: string, inputs: unknown[]) => call<number>("add_vscode_inputs", { client, inputs }),
  revealConfig: (client: string) => call<null>("reveal_config", { client }),
  revealBackups: (client: string) => call<null>("reveal_backups", { client }),
  registrySearch: (query: string, cursor: string, runId: string, includeInactive = false) =>
    call<RegistryPage>("registry_search", { query, runId, includeInactive, ...(cursor ? { cursor } : {}) }),
  registryServer: (name: string, version?: string) => call<RegistryServer>("registry_server", { name, ...(version ? { version } : {}) }),
  registryEntry: (args: Omit<RegistryAddArgs, "to" | "dryRun" | "replace">) =>
    call<{ entry: Entry; name: string; warnings: string[] }>("registry_entry", { ...args }),
  registryAdd: (args: RegistryAddArgs) => call<RegistryAddResult[]>("registry_add", { ...args }),
  registryUpdates: (client: string) => call<{ updates: RegistryUpdate[] }>("registry_updates", { client }),
  registryUpdate: (client: string, name: string) => call<Changed>("registry_update", { client, name }),
  overview: () => call<Overview>("overview"),
  serverSets: () => call<ServerSet[]>("server_sets"),
  saveServerSet: (name: string, servers: SetMember[]) => call<ServerSet[]>("save_server_set", { name, servers }),
  deleteServerSet: (name: string) => call<ServerSet[]>("delete_server_set", { name }),
  switchServerSet: (name: string, enabled: boolean) =>
    call<{ client: string; name: string; status: "switched" | "already" | "failed"; error: string | null }[]>("switch_server_set", {
      name,
      enabled,
    }),
  exportSetup: (args: { servers?: string[]; projectBase?: string; path?: string }) =>
    call<{ setup: Record<string, unknown>; path?: string }>("export_setup", { ...args }),
  // A dry run unless dryRun is false; the file by its path or its text.
  importSetup: (file: { path: string } | { text: string }, args: Record<string, unknown>) =>
    call<SetupPreview>("import_setup", { ...file, ...args }),
  setRegistryUrl: (url: string | null) => call<{ registry: string }>("set_registry_url", { url }),
  listSecrets: () => call<KeyringState>("list_secrets"),
  setSecret: (name: string, value: string) => call<null>("set_secret", { name, value }),
  revealSecret: (name: string) => call<{ value: string }>("reveal_secret", { name }),
  renameSecret: (from: string, to: string) => call<null>("rename_secret", { from, to }),
  deleteSecret: (name: string) => call<null>("delete_secret", { name }),
  moveToKeyring: (client: string, name: string, secrets: { variable: string; secret: string }[]) =>
    call<MoveResult>("move_to_keyring", { client, name, secrets }),
  deleteBackups: (client: string, fileNames: string[]) => call<BackupInfo[]>("delete_backups", { client, fileNames }),
};

export function readClipboardText(): Promise<string | null> {
  const shell = bridge();
  if (!shell) return Promise.reject(new Error("Morvane's window is not available."));
  return shell.readClipboardText();
}

let runs = 0;

// A new id for a run the page may cancel.
export function newRunId(): string {
  runs += 1;
  return `run-${Date.now()}-${runs}`;
}

// One rule for showing a failure everywhere.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

// A server test: still running, or its result.
export type TestState = "running" | "signing-in" | TestResult;
