# Helpers for the benchmark scripts: whole-process timings and peak memory.

# Wall time in milliseconds of one run of the command.
time_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

# Median wall time in milliseconds of RUNS runs of the command.
median_ms() {
  local runs=$1; shift
  local times=()
  for ((i = 0; i < runs; i++)); do times+=("$(time_ms "$@")"); done
  median "${times[@]}"
}

# Peak resident memory in kilobytes of one run of the command.
peak_kb() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# A temporary home with a 50 MB ~/.claude.json and consent for Claude Code; sets HOME and
# XDG_CONFIG_HOME, and removes the home when the script ends.
make_claude_home() {
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  export HOME=$home XDG_CONFIG_HOME=$home/.config
  mkdir -p "$XDG_CONFIG_HOME/com.morvane.desktop"
  echo '{"access": {"claude-code": true}}' >"$XDG_CONFIG_HOME/com.morvane.desktop/settings.json"
  node "$(dirname "${BASH_SOURCE[0]}")/make_claude_json.js" "$home/.claude.json"
}
