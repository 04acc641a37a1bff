// A small MCP server over standard streams whose behaviour the tests choose by name.
// Usage: node fake_stdio_server.js MODE
const mode = process.argv[2] || "answer";
const send = (message) => process.stdout.write(JSON.stringify(message) + "\n");
const serverInfo = { name: "fake", version: "1.2.3" };
const tools = { tools: [{ name: "first" }, { title: "no name" }, { name: 7 }, { name: "second" }] };

if (mode === "stderr-5000") process.stderr.write("e".repeat(999) + "\u00e9".repeat(2000) + "end");
if (mode === "log-lines") process.stdout.write("starting up...\n\n{\"partial\":\n");
if (mode === "invalid-utf8") process.stdout.write(Buffer.from([0x7b, 0xff, 0xfe, 0x7d, 0x0a]));
if (mode === "exit-at-once") process.exit(4);
if (mode === "stay-alive") setInterval(() => {}, 1000);
if (mode === "exit-on-close") process.stdin.on("end", () => process.exit(0));

let pending = "";
process.stdin.on("data", (chunk) => {
  pending += chunk;
  let end;
  while ((end = pending.indexOf("\n")) >= 0) {
    const line = pending.slice(0, end);
    pending = pending.slice(end + 1);
    answer(JSON.parse(line));
  }
});

function answer(request) {
  if (request.id === undefined) return;
  // A server of the earlier revisions: it knows no stateless probe.
  if (request.method === "server/discover") {
    if (mode === "silent" || mode === "invalid-utf8" || mode === "stay-alive-silent") return;
    return send({ jsonrpc: "2.0", id: request.id, error: { code: -32601, message: "Method not found" } });
  }
  if (request.method === "initialize" && mode === "slow") {
    setTimeout(() => send({ jsonrpc: "2.0", id: request.id, result: { capabilities: {}, serverInfo } }), 5000);
    return;
  }
  if (request.method === "initialize") {
    if (mode === "silent" || mode === "invalid-utf8" || mode === "stay-alive-silent") return;
    if (mode === "init-error") return send({ jsonrpc: "2.0", id: request.id, error: { code: -32602, message: "bad version" } });
    const id = mode === "string-id" ? String(request.id) : request.id;
    send({ jsonrpc: "2.0", method: "notifications/message", params: { level: "info" } });
    send({ jsonrpc: "2.0", id: 99, result: {} });
    const capabilities = mode === "no-tools" ? {} : { tools: {} };
    const info = mode === "numeric-version" ? { name: "fake", version: 2 } : serverInfo;
    send({ jsonrpc: "2.0", id, result: { protocolVersion: request.params.protocolVersion, capabilities, serverInfo: info } });
    if (mode === "echo-env") process.stderr.write(`TOKEN=${process.env.TOKEN} PATH=${process.env.PATH}\n`);
  }
  if (request.method === "tools/list" && mode !== "no-tool-answer") send({ jsonrpc: "2.0", id: request.id, result: tools });
}
