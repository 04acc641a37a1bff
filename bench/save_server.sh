#!/usr/bin/env bash
# save_server (a rename) on a 50 MB ~/.claude.json, as a whole process with its backup and durable
# flushes, next to node reading, parsing, changing, stringifying and writing the same file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
runs=${RUNS:-5}
make_claude_home
size_kb=$(($(stat -c %s "$home/.claude.json") / 1024))
morvane="$here/../build/morvane"

rename_with_morvane() {
  "$morvane" call save_server '{"client":"claude-code","originalName":"github","name":"github2","entry":{"command":"npx"}}'
  "$morvane" call save_server '{"client":"claude-code","originalName":"github2","name":"github","entry":{"command":"npx"}}'
}
rename_with_node() {
  node -e '
    const fs = require("fs"), file = process.argv[1], [from, to] = process.argv.slice(2);
    const doc = JSON.parse(fs.readFileSync(file, "utf8"));
    const servers = {};
    for (const [name, entry] of Object.entries(doc.mcpServers)) servers[name === from ? to : name] = entry;
    doc.mcpServers = servers;
    fs.writeFileSync(file, JSON.stringify(doc, null, 2) + "\n");' "$home/.claude.json" "$@"
}
node_pair() { rename_with_node github github2 && rename_with_node github2 github; }

# Alternated runs: this machine has slower and faster spells, so each pair is compared on its own.
ours=() theirs=() ratios=()
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then
    a=$(time_ms rename_with_morvane); b=$(time_ms node_pair)
  else
    b=$(time_ms node_pair); a=$(time_ms rename_with_morvane)
  fi
  ours+=("$a") theirs+=("$b") ratios+=("$(ratio "$a" "$b")")
done
echo "save_server rename on a $((size_kb / 1024)) MB .claude.json (medians of $runs alternated pairs, two renames per run):"
echo "  morvane $(($(median "${ours[@]}") / 2)) ms, node read+parse+change+stringify+write $(($(median "${theirs[@]}") / 2)) ms, ratio of each pair, median $(median "${ratios[@]}")"
echo "  backups kept: $(ls "$XDG_CONFIG_HOME/com.morvane.desktop/backups/claude-code" | wc -l)"
