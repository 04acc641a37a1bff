// A remote MCP server on 127.0.0.1 that asks for a browser sign-in, with its own authorization
// server: protected-resource metadata, authorization-server metadata, dynamic registration, an
// authorization endpoint that approves at once (redirecting back with a code) and a token
// endpoint that checks the PKCE verifier. Prints its port on the first line of standard output.
// Usage: node sign_in_server.js [MODE] [RECORD_FILE]
// MODE "step-up": tools/list wants the scope "admin" too; the modes below publish what a client
// must not trust: "other-resource" (metadata for another server), "other-issuer" (the sign-in
// server's metadata names another issuer), "plain-token" (a token endpoint over plain http away
// from this computer, on a name that never resolves). Of the 2025-03-26 protocol, with no
// protected-resource metadata and the sign-in server's at this origin: "origin-issuer" (its issuer
// carries a path here), "origin-other-issuer" (its issuer is another site). RECORD_FILE gets each
// request's path.
const http = require("http");
const crypto = require("crypto");
const announce = require("./announce");
const fs = require("fs");
const mode = process.argv[2] || "plain";
const record = process.argv[3];

const codes = new Map(); // code -> { challenge, scope, client }
const tokens = new Map(); // token -> scope
const base = () => `http://127.0.0.1:${server.address().port}`;

function json(response, status, body, headers = {}) {
  response.writeHead(status, { "Content-Type": "application/json", ...headers }).end(JSON.stringify(body));
}

const atOrigin = mode.startsWith("origin-");

function challenge(response, status, scope, error) {
  const parts = atOrigin ? [] : [`resource_metadata="${base()}/.well-known/oauth-protected-resource/mcp"`];
  parts.push(`scope="${scope}"`);
  if (error) parts.push(`error="${error}"`);
  json(response, status, { error: error || "invalid_token" }, { "WWW-Authenticate": `Bearer ${parts.join(", ")}` });
}

function mcp(request, response, body) {
  const message = JSON.parse(body);
  const token = (request.headers.authorization || "").replace(/^Bearer /, "");
  const scope = tokens.get(token);
  if (scope === undefined) return challenge(response, 401, "read");
  if (message.method === "tools/list" && mode === "step-up" && !scope.split(" ").includes("admin")) {
    return challenge(response, 403, "read admin", "insufficient_scope");
  }
  if (message.method === "notifications/initialized") return response.writeHead(202).end();
  if (message.method === "initialize") {
    return json(response, 200, {
      jsonrpc: "2.0",
      id: message.id,
      result: { protocolVersion: "2025-06-18", capabilities: { tools: {} }, serverInfo: { name: "signed-in", version: "1" } },
    });
  }
  json(response, 200, { jsonrpc: "2.0", id: message.id, result: { tools: [{ name: "whoami" }, { name: "search" }] } });
}

const server = http.createServer((request, response) => {
  let body = "";
  request.on("data", (chunk) => (body += chunk));
  request.on("end", () => {
    const url = new URL(request.url, base());
    if (record) fs.appendFileSync(record, url.pathname + "\n");
    if (url.pathname === "/mcp") return mcp(request, response, body);
    if (url.pathname === "/.well-known/oauth-protected-resource/mcp" && !atOrigin) {
      const resource = mode === "other-resource" ? "https://victim.example/mcp" : `${base()}/mcp`;
      return json(response, 200, { resource, authorization_servers: [base()], scopes_supported: ["read"] });
    }
    if (url.pathname === "/.well-known/oauth-authorization-server") {
      return json(response, 200, {
        issuer: { "other-issuer": "https://attacker.example", "origin-issuer": `${base()}/oauth`, "origin-other-issuer": "https://attacker.example/oauth" }[mode] || base(),
        authorization_endpoint: `${base()}/authorize`,
        token_endpoint: mode === "plain-token" ? "http://token.invalid/token" : `${base()}/token`,
        registration_endpoint: `${base()}/register`,
        code_challenge_methods_supported: ["S256"],
        token_endpoint_auth_methods_supported: ["none"],
      });
    }
    if (url.pathname === "/register") return json(response, 201, { client_id: "client-1", ...JSON.parse(body) });
    if (url.pathname === "/authorize") {
      const code = crypto.randomUUID();
      const query = url.searchParams;
      codes.set(code, { challenge: query.get("code_challenge"), scope: query.get("scope") || "" });
      const back = new URL(query.get("redirect_uri"));
      back.searchParams.set("code", code);
      back.searchParams.set("state", query.get("state"));
      return response.writeHead(302, { Location: back.toString() }).end();
    }
    if (url.pathname === "/token") {
      const form = new URLSearchParams(body);
      const granted = codes.get(form.get("code"));
      const verifier = form.get("code_verifier") || "";
      const expected = crypto.createHash("sha256").update(verifier).digest("base64url");
      if (!granted || granted.challenge !== expected) return json(response, 400, { error: "invalid_grant" });
      const token = crypto.randomUUID();
      tokens.set(token, granted.scope);
      return json(response, 200, { access_token: token, token_type: "Bearer", scope: granted.scope });
    }
    response.writeHead(404).end();
  });
});
server.listen(0, "127.0.0.1", () => announce(server.address().port));
