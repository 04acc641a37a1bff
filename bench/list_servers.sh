#!/usr/bin/env bash
# list_servers on a 50 MB ~/.claude.json, as a whole process, next to node reading and parsing the same file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
runs=${RUNS:-5}
make_claude_home
size_kb=$(($(stat -c %s "$home/.claude.json") / 1024))
morvane="$here/../build/morvane"

ours=$(median_ms "$runs" "$morvane" call list_servers '{"client":"claude-code"}')
theirs=$(median_ms "$runs" node -e 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"))' "$home/.claude.json")
peak=$(peak_kb "$morvane" call list_servers '{"client":"claude-code"}')
echo "list_servers on a $((size_kb / 1024)) MB .claude.json (median of $runs):"
echo "  morvane ${ours} ms, node read+parse ${theirs} ms, ratio $(ratio "$ours" "$theirs")"
echo "  morvane peak memory $((peak / 1024)) MB, $(ratio "$peak" "$size_kb") x the file size"
