#!/usr/bin/env bash
# list_servers and save_server on a 1 MB Goose config.yaml full of comments, as whole processes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
runs=${RUNS:-5}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config
mkdir -p "$XDG_CONFIG_HOME/com.morvane.desktop" "$XDG_CONFIG_HOME/goose"
echo '{"access": {"goose": true}}' >"$XDG_CONFIG_HOME/com.morvane.desktop/settings.json"
file="$XDG_CONFIG_HOME/goose/config.yaml"
# About 1 MB: settings, then extensions of every kind, each with comments and flow values.
{
  echo "# Goose settings"
  echo "GOOSE_PROVIDER: anthropic"
  echo "GOOSE_MODEL: claude-sonnet-4  # the default"
  echo "extensions:"
  for ((i = 0; i < 4200; i++)); do
    echo "  # extension $i, added by hand"
    echo "  ext$i:"
    echo "    name: ext$i"
    echo "    cmd: npx"
    echo "    args: [-y, \"@example/server-$i\", --port, \"$((3000 + i))\"]"
    echo "    enabled: true"
    echo "    envs: { TOKEN_$i: \"\${TOKEN_$i}\", MODE: fast }  # from the keyring"
    echo "    type: stdio"
    echo "    timeout: 300"
  done
  echo "GOOSE_MODE: smart_approve"
} >"$file"
size_kb=$(($(stat -c %s "$file") / 1024))
morvane="$here/../build/morvane"
entry='{"command": "uvx", "args": ["mcp-server-fetch"]}'

list=$(median_ms "$runs" "$morvane" call list_servers '{"client":"goose"}')
save=$(median_ms "$runs" "$morvane" call save_server "{\"client\":\"goose\",\"originalName\":\"ext7\",\"name\":\"ext7\",\"entry\":$entry}")
peak=$(peak_kb "$morvane" call list_servers '{"client":"goose"}')
grep -q "^  # extension 4199, added by hand$" "$file" || { echo "the comments were lost" >&2; exit 1; }
echo "Goose config.yaml of ${size_kb} KB with 4200 extensions and their comments (median of $runs):"
echo "  list_servers ${list} ms, save_server (an edit of one extension) ${save} ms"
echo "  list_servers peak memory $((peak / 1024)) MB"
