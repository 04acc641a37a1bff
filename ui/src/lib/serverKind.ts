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
