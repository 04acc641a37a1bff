// A small streamable-HTTP MCP server on 127.0.0.1 whose behaviour the tests choose by path.
// Prints its port on the first line of standard output; records each request's headers in the file given.
// Usage: node fake_http_server.js RECORD_FILE
const http = require("http");
const fs = require("fs");
const announce = require("./announce");
const record = process.argv[2];

const initializeResult = { protocolVersion: "2025-06-18", capabilities: { tools: {} }, serverInfo: { name: "remote", version: "9" } };
const toolsResult = { tools: [{ name: "search" }] };
// What a server of the earlier revisions without a session says to the stateless probe.
const noSession = { jsonrpc: "2.0", id: null, error: { code: -32000, message: "Bad Request: No valid session ID provided" } };

let legacyStream = null;

const server = http.createServer((request, response) => {
  let body = "";
  request.on("data", (chunk) => (body += chunk));
  request.on("end", () => {
    // The legacy HTTP+SSE transport: the stream names where to post, and carries the answers.
    if (request.method === "GET" && request.url.startsWith("/legacy-sse")) {
      response.writeHead(200, { "Content-Type": "text/event-stream" });
      const port = server.address().port;
      const endpoint = request.url === "/legacy-sse-elsewhere" ? `http://localhost:${port}/legacy-messages` : "/legacy-messages?session=1";
      response.write(`event: endpoint\ndata: ${endpoint}\n\n`);
      legacyStream = response;
      return;
    }
    // Nothing here publishes sign-in metadata: the sign-in probe's GETs find nothing.
    if (request.method !== "POST") return response.writeHead(404).end();
    const message = JSON.parse(body);
    fs.appendFileSync(record, JSON.stringify({ path: request.url, method: message.method, id: message.id, headers: request.rawHeaders }) + "\n");
    const path = request.url;
    if (path === "/401" || path === "/403") return response.writeHead(Number(path.slice(1))).end("denied");
    if (path === "/404") return response.writeHead(404, { "Content-Type": "text/html" }).end("<p>" + "x".repeat(500) + "\u00e9nd</p>");
    const port = server.address().port;
    if (path.startsWith("/legacy-messages")) {
      response.writeHead(202).end();
      if (message.id === undefined) return;
      const result = message.method === "initialize" ? { ...initializeResult, protocolVersion: "2024-11-05" } : toolsResult;
      legacyStream.write(`event: message\ndata: ${JSON.stringify({ jsonrpc: "2.0", id: message.id, result })}\n\n`);
      return;
    }
    if (path === "/redirect-same") return response.writeHead(307, { Location: "json" }).end();
    if (path === "/redirect-other") return response.writeHead(307, { Location: `http://localhost:${port}/json` }).end();
    if (path === "/flood") {
      response.writeHead(200, { "Content-Type": "application/json" });
      return response.end("x".repeat(6 * 1024 * 1024));
    }
    if (message.method === "notifications/initialized") return response.writeHead(202).end();
    if (path === "/202") return response.writeHead(202).end();
    if (message.method === "server/discover" && path !== "/never" && path !== "/flood") {
      return response.writeHead(400, { "Content-Type": "application/json" }).end(JSON.stringify(noSession));
    }
    const answer = { jsonrpc: "2.0", id: message.id, result: message.method === "initialize" ? initializeResult : toolsResult };
    if (path === "/json") {
      return response.writeHead(200, { "Content-Type": "application/json", "mcp-session-id": "session-1" }).end(JSON.stringify(answer));
    }
    if (path === "/pretty") return response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(answer, null, 2));
    if (path === "/string-id") return response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify({ ...answer, id: String(answer.id) }));
    if (path === "/sse" || path === "/never") {
      response.writeHead(200, { "Content-Type": "text/event-stream; charset=utf-8", "Mcp-Session-Id": "s-2" });
      response.write('event: message\ndata: {"jsonrpc":"2.0","method":"notifications/tools/list_changed"}\n\n');
      if (path === "/never") return;  // the stream stays open and never answers
      response.write("data:  " + JSON.stringify(answer) + "  \r\n\r\n");
      return;  // left open: the client must stop reading once it has the answer
    }
    response.writeHead(500).end();
  });
});
server.listen(0, "127.0.0.1", () => announce(server.address().port));
