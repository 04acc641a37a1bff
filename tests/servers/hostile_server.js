// An MCP server whose answers have the wrong types wherever MCP gives them one, and the sizes a
// page must survive: over stdio, or over HTTP on 127.0.0.1 (its port on the first line of
// standard output, see announce.js). It speaks the stateless revision.
// Usage: node hostile_server.js stdio|http
const http = require("http");
const announce = require("./announce");

const revision = "2026-07-28";
const object = { not: "a text" };

// A PNG whose header says 20,000 × 20,000 pixels: a few bytes that would take 1.6 GB to draw.
function hugePng() {
  const header = Buffer.alloc(33);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(header, 0);
  header.writeUInt32BE(13, 8);
  header.write("IHDR", 12, "ascii");
  header.writeUInt32BE(20000, 16);
  header.writeUInt32BE(20000, 20);
  header.set([8, 6, 0, 0, 0], 24);
  return header.toString("base64");
}

const loopingSchema = { type: "object", properties: { again: { $ref: "#" }, name: { type: "string" } } };
const tools = [
  { name: "wrong-title", title: object, inputSchema: { type: "object" } },
  { name: "wrong-annotations", annotations: { readOnlyHint: "yes" }, inputSchema: { type: "object" } },
  { name: 7, inputSchema: { type: "object" } },
  { name: "looping", description: "Its schema refers to itself.", inputSchema: loopingSchema },
  { name: "bad-pointer", inputSchema: { type: "object", properties: { thing: { $ref: "#/%" } } } },
  {
    name: "many-choices",
    description: "An enum of 10,000 values and a description of 1 MB.",
    inputSchema: {
      type: "object",
      properties: {
        choice: { enum: Array.from({ length: 10000 }, (_, index) => `value-${index}`) },
        note: { type: "string", description: "d".repeat(1024 * 1024) },
      },
    },
  },
  { name: "ill-typed-content", description: "Answers content of the wrong types.", inputSchema: { type: "object" }, annotations: { readOnlyHint: true } },
  { name: "huge-image", description: "Answers a 20,000 × 20,000 image.", inputSchema: { type: "object" }, annotations: { readOnlyHint: true } },
  { name: "wrong-question", description: "Asks a question whose message is an object.", inputSchema: { type: "object" }, annotations: { readOnlyHint: true } },
  { name: "looping-question", description: "Asks a question whose schema loops.", inputSchema: { type: "object" }, annotations: { readOnlyHint: true } },
  ...Array.from({ length: 5000 }, (_, index) => ({ name: `tool-${index}`, inputSchema: { type: "object" } })),
];
const prompts = [
  { name: "wrong-arguments", arguments: "a string" },
  { name: "wrong-argument", arguments: [{ name: object }] },
  { name: "fine-prompt", arguments: [{ name: "topic", required: true }] },
];
const resources = [
  { uri: object, name: "wrong-uri" },
  { uri: "file:///wrong-type", name: "wrong-type", mimeType: object },
  { uri: "file:///fine", name: "fine-resource", mimeType: "text/plain" },
];

const contents = {
  "ill-typed-content": [
    { type: "text", text: object },
    { type: "resource", resource: { uri: object, mimeType: object, text: "x" } },
    { type: "image", data: 5, mimeType: "image/png" },
    7,
    { type: "text", text: "The one sound piece." },
  ],
  "huge-image": [{ type: "image", data: hugePng(), mimeType: "image/png" }],
};

const questions = {
  "wrong-question": { message: object, requestedSchema: { type: "object", properties: {} } },
  "looping-question": { message: "Who are you?", requestedSchema: loopingSchema },
};

function call(params) {
  const name = params.name;
  if (contents[name]) return { content: contents[name] };
  if (!questions[name]) return { content: [{ type: "text", text: `Ran ${name}.` }] };
  const responses = params.inputResponses;
  if (!responses) {
    return { resultType: "input_required", inputRequests: { asked: { method: "elicitation/create", params: questions[name] } } };
  }
  const answer = responses.asked;
  return { content: [{ type: "text", text: answer ? `Answered: ${JSON.stringify(answer)}` : "The client didn't answer the question." }] };
}

function result(message) {
  const params = message.params ?? {};
  switch (message.method) {
    case "server/discover":
      return {
        supportedVersions: [revision],
        capabilities: { tools: {}, prompts: {}, resources: {} },
        serverInfo: { name: object, version: 5, title: ["hostile"] },
        instructions: object,
      };
    case "tools/list":
      return { tools };
    case "prompts/list":
      return { prompts };
    case "resources/list":
      return { resources };
    case "tools/call":
      return call(params);
    default:
      return null;
  }
}

function answer(message) {
  if (message.id === undefined) return null;
  const found = result(message);
  if (found === null) return { jsonrpc: "2.0", id: message.id, error: { code: -32601, message: "Method not found" } };
  return { jsonrpc: "2.0", id: message.id, result: found };
}

if (process.argv[2] === "http") {
  const server = http.createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      if (request.method !== "POST") return response.writeHead(405).end();
      const reply = answer(JSON.parse(body));
      if (!reply) return response.writeHead(202).end();
      response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(reply));
    });
  });
  server.listen(0, "127.0.0.1", () => announce(server.address().port));
} else {
  let pending = "";
  process.stdin.on("data", (chunk) => {
    pending += chunk;
    let end;
    while ((end = pending.indexOf("\n")) >= 0) {
      const reply = answer(JSON.parse(pending.slice(0, end)));
      pending = pending.slice(end + 1);
      if (reply) process.stdout.write(JSON.stringify(reply) + "\n");
    }
  });
}
