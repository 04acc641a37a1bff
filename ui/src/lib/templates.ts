// The starting points offered when adding a server.
import { apps, reachesRemote, type AppId } from "./apps";
import type { Entry } from "./entries";
import { platformName } from "./platform";

export const exampleAddress = "https://mcp.example.com/mcp";

// The templates' stand-ins for a package: text to replace, never a package to save.
export const placeholderPackages = ["@scope/package-name", "package-name"];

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

const remoteApps = apps.map((app) => app.id).filter(reachesRemote);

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
    apps: remoteApps,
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
    id: "github",
    label: "GitHub (official)",
    name: "github",
    entry: {
      type: "http",
      url: "https://api.githubcopilot.com/mcp/",
      headers: { Authorization: "Bearer YOUR_GITHUB_TOKEN" },
    },
    apps: remoteApps,
    hint: "GitHub's own hosted server: issues, pull requests and code. Needs a personal access token from GitHub's developer settings.",
  },
  {
    id: "github-docker",
    label: "GitHub (official)",
    name: "github",
    entry: {
      command: "docker",
      args: ["run", "-i", "--rm", "-e", "GITHUB_PERSONAL_ACCESS_TOKEN", "ghcr.io/github/github-mcp-server"],
      env: { GITHUB_PERSONAL_ACCESS_TOKEN: "YOUR_GITHUB_TOKEN" },
    },
    apps: ["claude-desktop"],
    hint: "GitHub's own server, run with Docker: issues, pull requests and code. Needs a personal access token from GitHub's developer settings.",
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
