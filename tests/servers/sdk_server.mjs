// An MCP server built with the official SDK's 2.5.0 server package, which speaks the stateless
// revision (2026-07-28): over stdio, or over HTTP on 127.0.0.1 (its port on the first line of
// standard output, see announce.js). With "reject" it refuses the earlier revisions' handshake.
// Usage: node sdk_server.mjs stdio|http [serve|reject]; SDK_ADD_DESCRIPTION, when set, describes
// the add tool instead (a server whose tools changed since it was last seen).
import http from "node:http";
import { createRequire } from "node:module";
import { McpServer, createMcpHandler, inputRequired, acceptedContent } from "@modelcontextprotocol/server";
import { serveStdio } from "@modelcontextprotocol/server/stdio";
import * as z from "zod";

const announce = createRequire(import.meta.url)("./announce.js");
const [transport = "stdio", legacy = "serve"] = process.argv.slice(2);

function makeServer() {
  const server = new McpServer({ name: "sdk-server", version: "2.5.0", title: "SDK test server" }, { instructions: "Adds numbers." });
  server.registerTool(
    "add",
    { title: "Add", description: process.env.SDK_ADD_DESCRIPTION || "Adds two numbers", inputSchema: z.object({ a: z.number(), b: z.number() }), annotations: { readOnlyHint: true } },
    async ({ a, b }) => ({ content: [{ type: "text", text: String(a + b) }], structuredContent: { sum: a + b } }),
  );
  // Asks one question in a round of its own (an input_required result) before it answers.
  server.registerTool("greet", { description: "Greets whoever answers", inputSchema: z.object({}) }, async (_args, ctx) => {
    const schema = z.object({ name: z.string().default("friend") });
    const answer = acceptedContent(ctx.mcpReq.inputResponses, "who", schema);
    if (!ctx.mcpReq.inputResponses) {
      return inputRequired({ inputRequests: { who: inputRequired.elicit({ message: "Your name?", requestedSchema: schema }) } });
    }
    return { content: [{ type: "text", text: answer ? `Hello, ${answer.name}` : "Hello, whoever you are" }] };
  });
  server.registerPrompt("hello", { description: "Says hello" }, async () => ({
    messages: [{ role: "user", content: { type: "text", text: "hello" } }],
  }));
  return server;
}

if (transport === "stdio") {
  serveStdio(makeServer, { legacy });
} else {
  const handler = createMcpHandler(makeServer, { legacy: legacy === "reject" ? "reject" : "stateless" });
  const server = http.createServer(async (incoming, outgoing) => {
    const chunks = [];
    for await (const chunk of incoming) chunks.push(chunk);
    const body = Buffer.concat(chunks);
    const request = new Request(`http://127.0.0.1${incoming.url}`, {
      method: incoming.method,
      headers: incoming.headers,
      body: incoming.method === "GET" || incoming.method === "HEAD" ? undefined : body,
    });
    const response = await handler.fetch(request);
    outgoing.writeHead(response.status, Object.fromEntries(response.headers));
    if (response.body) for await (const piece of response.body) outgoing.write(piece);
    outgoing.end();
  });
  server.listen(0, "127.0.0.1", () => announce(server.address().port));
}
