// What a test does, done with the official SDK's 2.5.0 client: connect to a stdio server in the
// newest revision it has (the stateless one first), list its tools, prompts and resources to the
// last page, and end. Usage: node sdk_client.mjs COMMAND [ARGS...]
import { Client } from "@modelcontextprotocol/client";
import { StdioClientTransport } from "@modelcontextprotocol/client/stdio";

const [command, ...args] = process.argv.slice(2);
const client = new Client({ name: "bench", version: "1.0.0" }, { versionNegotiation: { mode: "auto" } });
await client.connect(new StdioClientTransport({ command, args }));
const capabilities = client.getServerCapabilities() ?? {};
if (capabilities.tools) await client.listTools();
if (capabilities.prompts) await client.listPrompts();
if (capabilities.resources) await client.listResources();
await client.close();
