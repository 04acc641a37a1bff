// The client the conformance suite runs: Morvane's `call test_server` or `call_tool` against the
// address the suite appends, the command chosen by the scenario (MCP_CONFORMANCE_SCENARIO) and
// fed from its context (MCP_CONFORMANCE_CONTEXT), signing in when asked with the sign-in address
// fetched instead of shown in a browser. MORVANE names the executable.
import { execFileSync } from "node:child_process";

const url = process.argv[process.argv.length - 1];
const scenario = process.env.MCP_CONFORMANCE_SCENARIO ?? "";
const context = JSON.parse(process.env.MCP_CONFORMANCE_CONTEXT ?? "{}");
const entry = { type: "http", url };

function morvane(command, args) {
  const output = execFileSync(process.env.MORVANE, ["call", command, JSON.stringify(args)], {
    env: { ...process.env, MORVANE_BROWSER: "http" },
    encoding: "utf8",
    stdio: ["ignore", "pipe", "inherit"],
  });
  process.stdout.write(output);
  return JSON.parse(output);
}

const callTool = (tool, args = {}, extra = {}) => morvane("call_tool", { entry, tool, arguments: args, signIn: true, ...extra });

// A value for each required argument, from its type: enough to call a tool the suite only counts.
function placeholderArguments(tool) {
  const args = {};
  const properties = tool.inputSchema?.properties ?? {};
  for (const name of tool.inputSchema?.required ?? []) {
    const type = properties[name]?.type;
    args[name] = type === "integer" || type === "number" ? 1 : type === "boolean" ? true : "value";
  }
  return args;
}

const credentials = context.client_id ? { clientId: context.client_id, clientSecret: context.client_secret } : {};

switch (scenario) {
  case "tools_call":
    callTool("add_numbers", { a: 5, b: 3 });
    break;
  case "elicitation-sep1034-client-defaults":
    callTool("test_client_elicitation_defaults", {}, { inputPolicy: "accept-defaults" });
    break;
  case "sse-retry":
    callTool("test_reconnection");
    break;
  case "sep-2322-client-request-state":
    for (const tool of ["test_mrtr_echo_state", "test_mrtr_no_state", "test_mrtr_unrelated", "test_mrtr_no_result_type"]) {
      callTool(tool);
    }
    break;
  case "http-standard-headers":
    callTool("test_headers");
    break;
  case "http-custom-headers":
    for (const call of context.toolCalls ?? []) callTool(call.name, call.arguments);
    break;
  case "http-invalid-tool-headers": {
    const tested = morvane("test_server", { entry, signIn: true });
    for (const tool of tested.details?.tools ?? []) callTool(tool.name, placeholderArguments(tool));
    break;
  }
  case "json-schema-2020-12-preservation": {
    // The schema as the test read it goes back unchanged: nothing of it is dropped on the way.
    const tested = morvane("test_server", { entry, signIn: true });
    const focal = (tested.details?.tools ?? []).find((tool) => tool.name === "json_schema_2020_12_tool");
    callTool("json_schema_echo", { schema: focal?.inputSchema });
    break;
  }
  default:
    if (scenario.startsWith("auth/")) {
      callTool("test-tool", {}, credentials);
    } else {
      morvane("test_server", { entry, signIn: true });
    }
}
