import { stringList, type Entry } from "./entries";

// The badge of a server row.
export function serverKind(entry: Entry): string {
  const hasCommand = entry.command !== undefined;
  if (entry.httpUrl !== undefined && !hasCommand) return "remote";
  if (entry.url !== undefined && !hasCommand) return entry.type === "sse" ? "remote · sse" : "remote";
  const command = typeof entry.command === "string" ? entry.command : "";
  const segment = command.split(/[\\/]/).pop() ?? "";
  if (stringList(entry.args).includes("mcp-remote")) return "remote";
  if (["npx", "npx.cmd", "node", "bunx"].includes(segment)) return "node";
  if (["uvx", "uv", "python", "python3", "pipx"].includes(segment)) return "python";
  if (segment === "docker") return "docker";
  return "custom";
}

// What a first start may spend its time on, when the command fetches the server before it runs.
export function firstRunNote(entry: Entry | undefined): string {
  if (!entry || typeof entry.command !== "string") return "";
  const program = (entry.command.split(/[\\/]/).pop() ?? "").replace(/\.(cmd|exe)$/i, "");
  const fetcher = ({ npx: "an npx package", bunx: "a bunx package", uvx: "a uvx package", pipx: "a pipx package", docker: "a Docker image" } as Record<string, string>)[program];
  return fetcher ? `The first run of ${fetcher} can take a minute or more while it downloads.` : "";
}
