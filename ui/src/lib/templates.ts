// The starting points offered when adding a server.
import type { AppId } from "./apps";
import type { Entry } from "./entries";
import { platformName } from "./platform";

export const exampleAddress = "https://mcp.example.com/mcp";

// A documents folder as the user's own system writes it.
function exampleFolder(): string {
  const folders = { mac: "/Users/you/Documents", windows: "C:\\Users\\you\\Documents", linux: "/home/you/Documents" };
  return folders[platformName()];
}

export interface Template {
  id: string;
  label: string;
  name: string;
  entry: Entry;
  apps?: AppId[];
  hint: string;
}

export const templates: Template[] = [
  {
    id: "npx",
    label: "Node package (npx)",
    name: "",
    entry: { command: "npx", args: ["-y", "@scope/package-name"] },
    hint: "Most MCP servers are npm packages. Replace the package name; add extra arguments on new lines.",
  },
  {
    id: "uvx",
    label: "Python package (uvx)",
    name: "",
    entry: { command: "uvx", args: ["package-name"] },
    hint: "Python servers usually run with uvx (from uv). Replace the package name.",
  },
  {
    id: "http",
    label: "Remote URL",
    name: "",
    entry: { type: "http", url: exampleAddress, headers: { Authorization: "Bearer YOUR_TOKEN" } },
    apps: ["claude-code", "cursor", "vscode", "gemini"],
    hint: "Connects to a hosted MCP server directly. For a token, set the Authorization header below.",
  },
  {
    id: "remote",
    label: "Remote URL (via mcp-remote)",
    name: "",
    entry: {
      command: "npx",
      args: ["-y", "mcp-remote", exampleAddress, "--header", "Authorization:${AUTH_HEADER}"],
      env: { AUTH_HEADER: "Bearer YOUR_TOKEN" },
    },
    apps: ["claude-desktop"],
    hint: "Connects Claude Desktop to a hosted MCP server URL. For a token, keep the --header lines and set AUTH_HEADER below.",
  },
  {
    id: "docker",
    label: "Docker image",
    name: "",
    entry: { command: "docker", args: ["run", "-i", "--rm", "image/name"] },
    hint: "Runs a server from a Docker image. Pass each env variable with “-e”, “NAME” lines before the image.",
  },
  {
    id: "filesystem",
    label: "Filesystem (official)",
    name: "filesystem",
    entry: { command: "npx", args: ["-y", "@modelcontextprotocol/server-filesystem", exampleFolder()] },
    hint: "Lets Claude read and write files in the folders you list (one folder per line after the package).",
  },
  {
    id: "custom",
    label: "Custom command",
    name: "",
    entry: { command: "" },
    hint: "Any program that speaks MCP over stdio. Use a full path if the command isn't found.",
  },
];

export function offeredTemplates(app: AppId): Template[] {
  return templates.filter((template) => !template.apps || template.apps.includes(app));
}
