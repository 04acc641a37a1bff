#!/usr/bin/env bash
# The overview over eleven apps, 200 servers in each app's file and a 50 MB ~/.claude.json with
# 2,000 projects, next to one list_servers of that ~/.claude.json.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
runs=${RUNS:-5}
make_claude_home
node "$here/make_app_files.js" "$home"
echo '{"access": {"claude-desktop": true, "claude-code": true, "cursor": true, "vscode": true, "gemini": true, "codex": true,
  "copilot": true, "opencode": true, "cline": true, "windsurf": true, "zed": true}}' >"$XDG_CONFIG_HOME/com.morvane.desktop/settings.json"
morvane="$here/../build/morvane"
overview=$(median_ms "$runs" "$morvane" call overview)
list=$(median_ms "$runs" "$morvane" call list_servers '{"client":"claude-code"}')
echo "overview of eleven apps (median of $runs): ${overview} ms; list_servers of the 50 MB file ${list} ms; ratio $(ratio "$overview" "$list")"
