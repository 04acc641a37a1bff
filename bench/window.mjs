// The real window under Xvfb, started as a user starts it: time from the process start to the
// page's first command (the page calls client_status as soon as it has rendered), idle memory
// (PSS of the UI process and WebKit's processes), and the executable's size. Median of RUNS (5).
// The settings file is a FIFO for the first read, so its opening marks the moment exactly.
// Usage: xvfb-run -a node bench/window.mjs
import { spawn, execFileSync } from "node:child_process";
import { openSync, readFileSync, readdirSync, renameSync, statSync, writeSync, closeSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeHome, morvane } from "../ui/e2e/harness.mjs";

const runs = Number(process.env.RUNS ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function children(pid) {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .filter((entry) => {
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
        return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === pid;
      } catch {
        return false;
      }
    })
    .map(Number);
}

function pssKb(pid) {
  try {
    return Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]);
  } catch {
    return 0; // the process has just ended
  }
}

const starts = [];
const memories = [];
for (let run = 0; run < runs; run++) {
  const home = makeHome();
  const settings = join(home.dataDir, "settings.json");
  execFileSync("mkfifo", [settings]);
  const started = performance.now();
  const app = spawn(morvane, [], { env: home.env, stdio: "ignore" });
  const fifo = await new Promise((done) => setImmediate(() => done(openSync(settings, "w"))));
  starts.push(performance.now() - started);
  writeFileSync(settings + ".next", JSON.stringify({ access: { "claude-desktop": true } }));
  renameSync(settings + ".next", settings);
  writeSync(fifo, JSON.stringify({ access: { "claude-desktop": true } }));
  closeSync(fifo);
  await sleep(3000);
  memories.push([app.pid, ...children(app.pid)].reduce((sum, pid) => sum + pssKb(pid), 0) / 1024);
  app.kill();
  await new Promise((done) => app.on("exit", done));
  home.remove();
}
console.log(`the window under Xvfb (median of ${runs}):`);
console.log(`  start to the page's first command (rendered): ${Math.round(median(starts))} ms`);
console.log(`  idle memory, PSS of the UI process and WebKit's processes: ${Math.round(median(memories))} MB`);
const module = morvane.replace(/morvane$/, "morvane-window.so");
const megabytes = (path) => (statSync(path).size / 1048576).toFixed(2);
console.log(`  executable ${megabytes(morvane)} MB, window module with the page embedded ${megabytes(module)} MB`);
