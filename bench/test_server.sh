#!/usr/bin/env bash
# test_server against the reference server over stdio, next to the MCP Inspector's command-line
# mode listing the same server's tools; then against a server of the official SDK 2.5.0 (the
# stateless revision) and the reference server (the handshake), next to the same SDK's client
# doing what a test does (bench/sdk_client.mjs). Each side's overhead is its time minus the
# server's own start-up (the server started with its input closed, so it starts and ends at once).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
runs=${RUNS:-5}
(cd "$here" && [[ -d node_modules/@modelcontextprotocol/inspector && -d node_modules/@modelcontextprotocol/client ]] ||
  npm ci --no-audit --no-fund --loglevel=error)
everything="$here/../tests/servers/node_modules/@modelcontextprotocol/server-everything/dist/index.js"
morvane="$here/../build/morvane"

server_alone=$(median_ms "$runs" sh -c "node '$everything' </dev/null")
ours=$(median_ms "$runs" "$morvane" call test_server "{\"entry\":{\"command\":\"node\",\"args\":[\"$everything\"]}}")
theirs=$(median_ms "$runs" "$here/node_modules/.bin/mcp-inspector" --cli node "$everything" --method tools/list)
echo "test_server over stdio against server-everything (median of $runs):"
echo "  server start-up alone ${server_alone} ms"
echo "  morvane ${ours} ms (overhead $((ours - server_alone)) ms)"
echo "  inspector --cli ${theirs} ms (overhead $((theirs - server_alone)) ms)"
echo "  overhead ratio $(ratio "$((ours - server_alone))" "$((theirs - server_alone))")"

sdk_server="$here/../tests/servers/sdk_server.mjs"
for server in "$sdk_server stdio reject" "$everything"; do
  read -r script rest <<<"$server"
  args=$(node -e 'console.log(JSON.stringify(process.argv.slice(1)))' "$script" $rest)
  alone=$(median_ms "$runs" sh -c "node $server </dev/null")
  ours=$(median_ms "$runs" "$morvane" call test_server "{\"entry\":{\"command\":\"node\",\"args\":$args}}")
  theirs=$(median_ms "$runs" node "$here/sdk_client.mjs" node $server)
  echo "test_server over stdio against $(basename "$script") $rest, next to the SDK 2.5.0 client (median of $runs):"
  echo "  server start-up alone ${alone} ms"
  echo "  morvane ${ours} ms (overhead $((ours - alone)) ms)"
  echo "  SDK client ${theirs} ms (overhead $((theirs - alone)) ms)"
  echo "  time ratio $(ratio "$ours" "$theirs"), overhead ratio $(ratio "$((ours - alone))" "$((theirs - alone))")"
done
