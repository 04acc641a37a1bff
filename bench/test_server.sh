#!/usr/bin/env bash
# test_server against the reference server over stdio, next to the MCP Inspector's command-line
# mode listing the same server's tools. Each side's overhead is its time minus the server's own
# start-up (the server started with its input closed, so it starts and ends at once).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
runs=${RUNS:-5}
(cd "$here" && [[ -d node_modules/@modelcontextprotocol/inspector ]] || npm ci --no-audit --no-fund --loglevel=error)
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
