// The real window under Xvfb, started as a user starts it, next to a bare GTK window with a
// WebKitGTK view loading a tiny page (bench/native/bare_window.c), runs alternated: the time from
// the process start to Morvane's first command (the page asks for the first app's status as soon
// as it has rendered; the command's read of the settings file marks the moment, seen through
// inotify by bench/native/first_open.c) against the bare window's first script, and against the
// same bare window with its web process in WebKit's sandbox, as Morvane's is. Also idle memory
// (PSS three ways, see memoryOf) and the executable's size. Medians of RUNS (7).
// Usage: xvfb-run -a node bench/window.mjs
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeHome, morvane } from "../ui/e2e/harness.mjs";

const runs = Number(process.env.RUNS ?? 7);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const native = mkdtempSync(join(tmpdir(), "morvane-bench-"));
const flags = (...packages) => execFileSync("pkg-config", ["--cflags", "--libs", ...packages], { encoding: "utf8" }).trim().split(/\s+/);
const here = new URL("./native/", import.meta.url).pathname;
execFileSync("cc", ["-O2", "-o", join(native, "bare_window"), join(here, "bare_window.c"), ...flags("gtk+-3.0", "webkit2gtk-4.1")]);
execFileSync("cc", ["-O2", "-o", join(native, "first_open"), join(here, "first_open.c")]);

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

// A process and every process under it: a sandboxed web process runs under bwrap, two levels down.
const tree = (pid) => [pid, ...children(pid).flatMap(tree)];
const sumPssMb = (pids) => pids.reduce((sum, each) => sum + pssKb(each), 0) / 1024;

// Idle memory three ways: the UI process; it and its own children (the network process, and the
// web process where it isn't sandboxed); and every process of the window.
const memoryOf = (pid) => ({ ui: sumPssMb([pid]), children: sumPssMb([pid, ...children(pid)]), all: sumPssMb(tree(pid)) });

// Resolves with the time since `started` when the process prints the line.
function line(child, text, started) {
  return new Promise((done, fail) => {
    let seen = "";
    child.stdout.on("data", (chunk) => {
      seen += chunk;
      if (seen.split("\n").includes(text)) done(performance.now() - started);
    });
    child.on("exit", (code) => fail(new Error(`ended (${code}) before printing ${text}`)));
  });
}

async function stop(child) {
  child.kill();
  await new Promise((done) => (child.exitCode !== null ? done() : child.on("exit", done)));
}

async function bareWindow(...args) {
  const started = performance.now();
  const bare = spawn(join(native, "bare_window"), args, { stdio: ["ignore", "pipe", "ignore"] });
  const time = await line(bare, "ready", started);
  await sleep(args.length ? 500 : 3000);
  const memory = memoryOf(bare.pid);
  await stop(bare);
  return { time, memory };
}

async function morvaneWindow() {
  const home = makeHome();
  home.grant("claude-desktop");
  const watcher = spawn(join(native, "first_open"), [home.dataDir, "settings.json"], { stdio: ["ignore", "pipe", "ignore"] });
  await line(watcher, "watching", 0);
  const started = performance.now();
  const app = spawn(morvane, [], { env: home.env, stdio: "ignore" });
  const time = await line(watcher, "opened", started);
  await sleep(3000);
  const memory = memoryOf(app.pid);
  await stop(app);
  home.remove();
  return { time, memory };
}

const ours = [];
const bare = [];
const sandboxed = [];
const ratios = [];
const sandboxedRatios = [];
for (let run = 0; run < runs; run++) {
  const order = run % 2 === 0 ? ["bare", "sandboxed", "ours"] : ["ours", "sandboxed", "bare"];
  const times = {};
  for (const which of order) {
    times[which] = which === "ours" ? await morvaneWindow() : which === "bare" ? await bareWindow() : await bareWindow("--sandbox");
  }
  bare.push(times.bare);
  sandboxed.push(times.sandboxed);
  ours.push(times.ours);
  ratios.push(times.ours.time / times.bare.time);
  sandboxedRatios.push(times.ours.time / times.sandboxed.time);
}
rmSync(native, { recursive: true, force: true });
const ms = (list) => Math.round(median(list.map((each) => each.time)));
const mb = (list, part) => Math.round(median(list.map((each) => each.memory[part])));
console.log(`the window under Xvfb (medians of ${runs} alternated runs):`);
console.log(`  start to the first command ${ms(ours)} ms, a bare WebKitGTK window to its first script ${ms(bare)} ms, ratio of each pair, median ${median(ratios).toFixed(2)}`);
console.log(`  the bare window with its web process in WebKit's sandbox ${ms(sandboxed)} ms, ratio of each pair, median ${median(sandboxedRatios).toFixed(2)}`);
console.log(`  idle memory (PSS): the UI process ${mb(ours, "ui")} MB; with its own children ${mb(ours, "children")} MB; every process of the window ${mb(ours, "all")} MB`);
console.log(`    the bare window: ${mb(bare, "ui")} MB; ${mb(bare, "children")} MB (its web process is a child of its own); ${mb(bare, "all")} MB`);
const module = morvane.replace(/morvane$/, "morvane-window.so");
const megabytes = (path) => (statSync(path).size / 1048576).toFixed(2);
console.log(`  executable ${megabytes(morvane)} MB, window module with the page embedded ${megabytes(module)} MB`);
