// Writes a realistic Claude Code settings file (~50 MB by default): 2,000 projects with the
// history Claude Code keeps, three servers each in the first SERVING projects (all by default;
// the others have none, as Claude Code writes them), and 16-17 digit costs.
// Usage: node make_claude_json.js OUT [PROJECTS] [SERVING]
const fs = require("fs");

const out = process.argv[2];
const projectCount = Number(process.argv[3] || 2000);
const servingCount = Number(process.argv[4] || projectCount);
let seed = 20261213;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const words = "deploy fix test refactor the build server config add remove update docs api auth cache".split(" ");
const sentence = (n) => Array.from({ length: n }, () => words[Math.floor(random() * words.length)]).join(" ");

const server = (i) =>
  i % 2
    ? { command: "npx", args: ["-y", `@example/server-${i}`], env: { API_KEY: `sk-${i}-${sentence(1)}` } }
    : { type: "http", url: `https://mcp.example.com/${i}`, headers: { Authorization: `Bearer t${i}` } };

const projects = {};
for (let p = 0; p < projectCount; p++) {
  const history = Array.from({ length: 60 }, () => ({
    display: sentence(20 + Math.floor(random() * 30)),
    pastedContents: random() < 0.2 ? { 1: { id: 1, type: "text", content: sentence(80) } } : {},
  }));
  projects[`/home/user/work/project-${String(p).padStart(4, "0")}`] = {
    allowedTools: ["Bash(npm test)", "Edit"],
    history,
    mcpContextUris: [],
    mcpServers: Object.fromEntries(Array.from({ length: p < servingCount ? 3 : 0 }, (_, i) => [`server-${p}-${i}`, server(p + i)])),
    enabledMcpjsonServers: [],
    disabledMcpjsonServers: [],
    hasTrustDialogAccepted: true,
    projectOnboardingSeenCount: Math.floor(random() * 5),
    lastCost: random() * 40,
    lastAPIDuration: Math.floor(random() * 900000),
    lastDuration: Math.floor(random() * 9000000),
    lastLinesAdded: Math.floor(random() * 2000),
    lastTotalInputTokens: Math.floor(random() * 90000),
    lastSessionId: `0f${p.toString(16).padStart(6, "0")}-aaaa-bbbb-cccc-1234567890ab`,
  };
}

const doc = {
  numStartups: 812,
  installMethod: "unknown",
  autoUpdates: true,
  tipsHistory: { "new-user-warmup": 1, "memory-command": 12 },
  userID: "4f5e8c0d2b6a4e1f9d3c7b5a1e0f2d4c6b8a0e2f4d6c8b0a2e4f6d8c0b2a4e6f",
  firstStartTime: "2025-02-11T09:12:44.120Z",
  mcpServers: { github: server(1), linear: server(2), memory: server(3) },
  projects,
  oauthAccount: { accountUuid: "00000000-0000-0000-0000-000000000000", emailAddress: "user@example.com" },
};
fs.writeFileSync(out, JSON.stringify(doc, null, 2) + "\n");
