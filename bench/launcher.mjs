// The launcher's own cost: from starting a stdio server to the first byte of its answer to
// `initialize`, started through `morvane run --secret` (reading the secret from a real GNOME
// Keyring on a private session bus) next to started directly with the value in its environment.
// Runs alternate; prints the medians and the median of the pairs' differences.
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const root = resolve(import.meta.dirname, "..");
const morvane = join(root, "build/morvane");
const server = join(root, "build/tests/fake_stdio_server");
const runs = Number(process.env.RUNS ?? 21);
const initialize = JSON.stringify({ jsonrpc: "2.0", id: 1, method: "initialize", params: { protocolVersion: "2025-06-18", capabilities: {}, clientInfo: { name: "bench", version: "1" } } }) + "\n";

function startKeyring(folder) {
  mkdirSync(join(folder, "share"), { recursive: true });
  mkdirSync(join(folder, "run"), { recursive: true, mode: 0o700 });
  const script =
    "printf bench-password | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null\n" +
    'echo "$DBUS_SESSION_BUS_ADDRESS"\ncat >/dev/null\n';
  const child = spawn("dbus-run-session", ["--", "sh", "-c", script], {
    env: { ...process.env, HOME: folder, XDG_DATA_HOME: join(folder, "share"), XDG_RUNTIME_DIR: join(folder, "run") },
    stdio: ["pipe", "pipe", "ignore"],
  });
  return new Promise((done) => {
    let text = "";
    child.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) done({ address: text.split("\n")[0], stop: () => child.stdin.end() });
    });
  });
}

// Milliseconds from the start of the command to the first byte on its standard output.
function firstByte(command, args, env) {
  return new Promise((done, fail) => {
    const started = process.hrtime.bigint();
    const child = spawn(command, args, { env, stdio: ["pipe", "pipe", "ignore"] });
    child.on("error", fail);
    child.stdout.once("data", () => {
      done(Number(process.hrtime.bigint() - started) / 1e6);
      child.stdin.end();
    });
    child.stdin.write(initialize);
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const folder = mkdtempSync(join(tmpdir(), "morvane-bench-keyring-"));
const keyring = await startKeyring(folder);
const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: keyring.address };
spawnSync(morvane, ["call", "set_secret", JSON.stringify({ name: "bench-token", value: "s3cret" })], { env, stdio: "inherit" });

const direct = [];
const launched = [];
for (let i = 0; i < runs + 1; i++) {
  const plain = await firstByte(server, ["echo-env"], { ...env, TOKEN: "s3cret" });
  const through = await firstByte(morvane, ["run", "--secret", "TOKEN=bench-token", "--", server, "echo-env"], env);
  if (i === 0) continue; // the first pair warms the caches
  direct.push(plain);
  launched.push(through);
}
keyring.stop();
rmSync(folder, { recursive: true, force: true });
const differences = launched.map((value, i) => value - direct[i]);
console.log(`server directly:        ${median(direct).toFixed(1)} ms`);
console.log(`through morvane run:    ${median(launched).toFixed(1)} ms`);
console.log(`the launcher's own cost: ${median(differences).toFixed(1)} ms (median of ${runs} pairs' differences)`);
