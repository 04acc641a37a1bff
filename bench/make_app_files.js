// Writes every app's file but Claude Code's with COUNT servers each (200 by default), in each
// app's own shape, below HOME (XDG_CONFIG_HOME = HOME/.config).
// Usage: node make_app_files.js HOME [COUNT]
const fs = require("fs");
const path = require("path");

const home = process.argv[2];
const count = Number(process.argv[3] || 200);
const write = (relative, text) => {
  const file = path.join(home, relative);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
};
const names = Array.from({ length: count }, (_, i) => `server-${i}`);
const local = (i) => ({ command: "npx", args: ["-y", `@example/server-${i}`], env: { API_KEY: `sk-${i}` } });
const keyed = (key, shape) => JSON.stringify({ [key]: Object.fromEntries(names.map((name, i) => [name, shape(i)])) }, null, 2);

for (const file of [".config/Claude/claude_desktop_config.json", ".cursor/mcp.json", ".gemini/settings.json", ".copilot/mcp-config.json",
  ".cline/data/settings/cline_mcp_settings.json", ".codeium/windsurf/mcp_config.json"]) {
  write(file, keyed("mcpServers", local));
}
write(".config/Code/User/mcp.json", keyed("servers", local));
write(".config/opencode/opencode.json", keyed("mcp", (i) => ({ type: "local", command: ["npx", "-y", `@example/server-${i}`] })));
write(".config/zed/settings.json", keyed("context_servers", local));
write(".codex/config.toml", names.map((name, i) => `[mcp_servers.${name}]\ncommand = "npx"\nargs = ["-y", "@example/server-${i}"]\n`).join("\n"));
