#!/usr/bin/env bash
# The other commands on a 50 MB ~/.claude.json with 2,000 projects, each as a whole process next
# to list_servers of the same file, runs alternated: the ratio is the median of each pair's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
runs=${RUNS:-5}
make_claude_home
echo '{"access": {"claude-code": true, "cursor": true}}' >"$XDG_CONFIG_HOME/com.morvane.desktop/settings.json"
mkdir -p "$home/.cursor"
echo '{"mcpServers": {"fetch": {"command": "uvx", "args": ["mcp-server-fetch"]}}}' >"$home/.cursor/mcp.json"
morvane="$here/../build/morvane"
call() { "$morvane" call "$@"; }

list() { call list_servers '{"client":"claude-code"}'; }
scopes() { call claude_code_scopes; }
projects() { call app_projects '{"appId":"cursor"}'; }
# Each of the changes below runs twice per timing (there and back), so the file ends as it began.
switch() {
  call set_enabled '{"client":"claude-code","name":"github","enabled":false}'
  call set_enabled '{"client":"claude-code","name":"github","enabled":true}'
}
copy_from() {
  call copy_server '{"from":"claude-code","name":"github","to":["cursor"],"replace":true}'
  call copy_server '{"from":"claude-code","name":"linear","to":["cursor"],"replace":true}'
}
copy_to() {
  call copy_server '{"from":"cursor","name":"fetch","to":["claude-code"],"replace":true}'
  call delete_server '{"client":"claude-code","name":"fetch"}'
}

# Median of the command's time and of its ratio to list_servers, over alternated pairs; a
# command that runs twice per timing is halved.
measure() {
  local label=$1 command=$2 times=${3:-1} ours=() ratios=() a b
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      a=$(time_ms "$command"); b=$(time_ms list)
    else
      b=$(time_ms list); a=$(time_ms "$command")
    fi
    a=$((a / times))
    ours+=("$a")
    ratios+=("$(ratio "$a" "$b")")
  done
  echo "  $label $(median "${ours[@]}") ms, ratio to list_servers $(median "${ratios[@]}")"
}

echo "on a $(($(stat -c %s "$home/.claude.json") / 1048576)) MB .claude.json with 2,000 projects (medians of $runs alternated pairs):"
echo "  list_servers $(median_ms "$runs" list) ms"
measure claude_code_scopes scopes
measure "app_projects (cursor)" projects
measure "set_enabled (user scope, off and on)" switch 2
measure "copy_server from it (to Cursor)" copy_from 2
measure "copy_server to it (and delete_server)" copy_to 2
