#!/usr/bin/env bash
# claude_code_scopes and app_projects on a 50 MB ~/.claude.json with 2,000 projects.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
runs=${RUNS:-5}
make_claude_home
echo '{"access": {"claude-code": true, "cursor": true}}' >"$XDG_CONFIG_HOME/com.morvane.desktop/settings.json"
morvane="$here/../build/morvane"
echo "on a $(($(stat -c %s "$home/.claude.json") / 1048576)) MB .claude.json with 2,000 projects (median of $runs):"
echo "  claude_code_scopes $(median_ms "$runs" "$morvane" call claude_code_scopes) ms"
echo "  app_projects (cursor) $(median_ms "$runs" "$morvane" call app_projects '{"appId":"cursor"}') ms"
