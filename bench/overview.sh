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
# Alternated, and compared pair by pair: this machine has slower and faster spells of several
# seconds, which a pair of runs made one after the other shares.
overviews=()
lists=()
ratios=()
for ((i = 0; i < runs; i++)); do
  overviews+=("$(time_ms "$morvane" call overview)")
  lists+=("$(time_ms "$morvane" call list_servers '{"client":"claude-code"}')")
  ratios+=("$(ratio "${overviews[i]}" "${lists[i]}")")
done
echo "overview of eleven apps (medians of $runs alternated runs): $(median "${overviews[@]}") ms;" \
  "list_servers of the 50 MB file $(median "${lists[@]}") ms; ratio of each pair, median $(median "${ratios[@]}")"
