// The page in the real window against a 50 MB ~/.claude.json: time from choosing Claude Code to
// its rows, and from a switch's click until the page has settled (the change answered, the
// switch usable again); next to one `morvane call list_servers` and one `set_enabled` of the
// same file. Median of RUNS (5), the runs alternated.
// Usage: xvfb-run -a node bench/big_file_page.mjs
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { makeHome, morvane } from "../ui/e2e/harness.mjs";
import { openWindow, startDriver } from "../ui/e2e/webdriver.mjs";

const runs = Number(process.env.RUNS ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const home = makeHome();
home.grant("claude-code", "cursor");
home.write(".cursor/mcp.json", { mcpServers: { other: { command: "npx" } } });
execFileSync(process.execPath, [join(import.meta.dirname, "make_claude_json.js"), join(home.home, ".claude.json")]);

function timedCall(name, args) {
  const started = performance.now();
  execFileSync(morvane, ["call", name, JSON.stringify(args)], { env: home.env, stdio: "ignore" });
  return performance.now() - started;
}

// Runs in the page: clicks, then waits (a frame at a time) until an element matching `wanted` is
// there (and, when asked, usable).
const clickAndWait = `
  const [selector, wanted, enabled, done] = [arguments[0], arguments[1], arguments[2], arguments[arguments.length - 1]];
  const settled = () => {
    const found = document.querySelector(wanted);
    // The switch is busy (aria-disabled), not disabled, while its change is on its way.
    return found !== null && (!enabled || (!found.disabled && found.getAttribute("aria-disabled") !== "true"));
  };
  const started = performance.now();
  document.querySelector(selector).click();
  const look = () => (settled() ? done(performance.now() - started) : requestAnimationFrame(look));
  requestAnimationFrame(look);`;

const driver = await startDriver(home.env);
const app = await openWindow(driver, morvane);
const rows = [];
const switches = [];
const lists = [];
const sets = [];
try {
  // The first screen (Claude Desktop, not allowed) has settled before the runs start.
  await app.waitFor("//button[normalize-space()='Allow access']", 30000);
  for (let run = 0; run < runs; run++) {
    // From another app to Claude Code: the first screen's reads, then its rows.
    await app.run(clickAndWait, ['nav button[aria-label="Cursor"]', '[aria-label="Disable other"]', false]);
    rows.push(
      await app.run(clickAndWait, ['nav button[aria-label="Claude Code"]', '[aria-label="Disable github"], [aria-label="Enable github"]', false]),
    );
    lists.push(timedCall("list_servers", { client: "claude-code" }));
    const on = await app.run("const done = arguments[arguments.length - 1]; done(document.querySelector('[aria-label=\"Disable github\"]') !== null);");
    const label = on ? "Disable github" : "Enable github";
    const after = on ? "Enable github" : "Disable github";
    switches.push(await app.run(clickAndWait, [`[aria-label="${label}"]`, `[aria-label="${after}"]`, true]));
    sets.push(timedCall("set_enabled", { client: "claude-code", name: "memory", enabled: run % 2 === 1 }));
  }
} finally {
  await app.close();
  driver.stop();
  home.remove();
}
const [row, list, click, set] = [rows, lists, switches, sets].map((values) => Math.round(median(values)));
console.log(`the page on a 50 MB ~/.claude.json in the real window (median of ${runs}):`);
console.log(`  choosing Claude Code to its rows: ${row} ms; one list_servers: ${list} ms; ratio ${(row / list).toFixed(2)}`);
console.log(`  a switch, click to settled: ${click} ms; one set_enabled: ${set} ms; ratio ${(click / set).toFixed(2)}`);
