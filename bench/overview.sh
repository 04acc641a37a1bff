#!/usr/bin/env bash
# The overview over eleven apps with 200 servers each and a 50 MB ~/.claude.json of 2,000
# projects, next to one list_servers of that ~/.claude.json. Claude Code's 200 are its 3 user
# servers and 3 in each of the first 66 projects (the others have none, as most projects do);
# a second home has 3 servers in every project: 6,003 servers in 2,001 columns of Claude Code.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
runs=${RUNS:-5}
make_claude_home
node "$here/make_app_files.js" "$home"
echo '{"access": {"claude-desktop": true, "claude-code": true, "cursor": true, "vscode": true, "gemini": true, "codex": true,
  "copilot": true, "opencode": true, "cline": true, "windsurf": true, "zed": true}}' >"$XDG_CONFIG_HOME/com.morvane.desktop/settings.json"
morvane="$here/../build/morvane"
every_project="$home/every-project.json"
mv "$home/.claude.json" "$every_project"
node "$here/make_claude_json.js" "$home/.claude.json" 2000 66

# Alternated, and compared pair by pair: this machine has slower and faster spells of several
# seconds, which a pair of runs made one after the other shares.
compare() {
  local overviews=() lists=() ratios=()
  for ((i = 0; i < runs; i++)); do
    overviews+=("$(time_ms "$morvane" call overview)")
    lists+=("$(time_ms "$morvane" call list_servers '{"client":"claude-code"}')")
    ratios+=("$(ratio "${overviews[i]}" "${lists[i]}")")
  done
  echo "$1 (medians of $runs alternated runs): $(median "${overviews[@]}") ms;" \
    "list_servers of the 50 MB file $(median "${lists[@]}") ms; ratio of each pair, median $(median "${ratios[@]}")"
}

compare "overview of eleven apps with 200 servers each"
mv "$every_project" "$home/.claude.json"
compare "overview with 3 servers in every project (6,003 in Claude Code)"
