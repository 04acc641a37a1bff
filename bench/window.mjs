// The real window under Xvfb: cold start to the page's first paint, idle memory (PSS of the UI
// process and WebKit's processes), and the executable's size. Median of RUNS (default 5).
// Usage: xvfb-run -a node bench/window.mjs
import { readFileSync, readdirSync, statSync } from "node:fs";
import { makeHome, morvane } from "../ui/e2e/harness.mjs";
import { openWindow, startDriver } from "../ui/e2e/webdriver.mjs";

const runs = Number(process.env.RUNS ?? 5);
const ticksPerSecond = 100;
const bootTime = Number(/btime (\d+)/.exec(readFileSync("/proc/stat", "utf8"))[1]);

function startedAtMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (bootTime + Number(fields[19]) / ticksPerSecond) * 1000;
}

function processes() {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .map((pid) => {
      try {
        const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
        const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
        return { pid: Number(pid), name, parent };
      } catch {
        return null;
      }
    })
    .filter(Boolean);
}

function pssKb(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
  } catch {
    return 0;  // the process has just ended
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const paints = [];
const memories = [];
for (let run = 0; run < runs; run++) {
  const home = makeHome();
  home.grant("claude-desktop");
  const driver = await startDriver(home.env);
  const app = await openWindow(driver, morvane);
  const ui = processes().find((process) => process.name === "morvane" && process.parent === driver.pid);
  const paint = await app.run(`const done = arguments[arguments.length - 1];
    const wait = () => {
      const first = performance.getEntriesByType("paint").find((entry) => entry.name === "first-contentful-paint");
      if (first && document.querySelector(".sidebar")) done(performance.timeOrigin + first.startTime);
      else setTimeout(wait, 20);
    };
    wait();`);
  paints.push(paint - startedAtMs(ui.pid));
  await new Promise((done) => setTimeout(done, 2000));
  const family = processes().filter((process) => process.pid === ui.pid || process.parent === ui.pid);
  memories.push(family.reduce((sum, process) => sum + pssKb(process.pid), 0) / 1024);
  await app.close();
  driver.stop();
  home.remove();
}
console.log(`the window under Xvfb (median of ${runs}):`);
console.log(`  cold start to first paint of the page: ${Math.round(median(paints))} ms`);
console.log(`  idle memory, PSS of the UI process and WebKit's processes: ${Math.round(median(memories))} MB`);
console.log(`  executable with the page embedded: ${(statSync(morvane).size / 1048576).toFixed(2)} MB`);
