#!/usr/bin/env bash
# Scanning and fingerprinting 500 tools of 20 servers (bench/native/pins_scan.cpp) and counting
# their tokens as the page does (gpt-tokenizer's o200k_base, from ui/node_modules), next to one
# test_server of the SDK server: the review a test adds, against the test's own time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
runs=${RUNS:-5}
cmake --build "$here/../build" --target pins_scan_bench >/dev/null
fixture="$here/../tests/fixtures/descriptions/clean.json"
scan=$(RUNS=9 "$here/../build/pins_scan_bench" "$fixture")
count=$(cd "$here/../ui" && node --input-type=module -e '
  import { readFileSync } from "node:fs";
  import { countTokens } from "gpt-tokenizer/encoding/o200k_base";
  const samples = JSON.parse(readFileSync(process.argv[1], "utf8"));
  const source = samples.flatMap((sample) => sample.details.tools);
  const tools = Array.from({ length: 500 }, (_, i) => ({ ...source[i % source.length], name: `tool_${i}` }));
  countTokens("warm up");
  const times = [];
  for (let run = 0; run < 9; run++) {
    const start = performance.now();
    let total = 0;
    for (const tool of tools) total += countTokens([tool.name, tool.description ?? "", JSON.stringify(tool.inputSchema ?? {})].join("\n"));
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  console.log(times[4].toFixed(1));
' "$fixture")
entry="{\"entry\":{\"command\":\"node\",\"args\":[\"$here/../tests/servers/sdk_server.mjs\",\"stdio\"]},\"name\":\"sdk\"}"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
test_ms=$(HOME=$home XDG_CONFIG_HOME=$home/.config median_ms "$runs" "$here/../build/morvane" call test_server "$entry")
echo "500 tools of 20 servers (median of 9):"
echo "  scan and fingerprints ${scan} ms"
echo "  token counts (page) ${count} ms"
echo "  one test_server of the SDK server ${test_ms} ms (median of $runs)"
