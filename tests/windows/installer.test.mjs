// The Windows installer under Wine, in a fresh prefix of its own: a silent per-user install, its
// files, shortcut and Apps & features entry, the installed program answering, an install over
// itself, and a silent uninstall that leaves the user's data and nothing else.
// Run: node --test tests/windows/installer.test.mjs (after scripts/package-windows).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const version = JSON.parse(readFileSync(join(root, "app", "app.json"), "utf8")).version;
const installer = join(root, "build-windows", `Morvane-Setup-${version}.exe`);
const wine = "/usr/lib/wine/wine64";
const wineserver = "/usr/lib/wine/wineserver";
const uninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\com.morvane.desktop";

const prefix = mkdtempSync(join(tmpdir(), "morvane-installer-"));
const env = { ...process.env, WINEPREFIX: prefix, WINEDEBUG: "-all", WINEDLLOVERRIDES: "mscoree,mshtml=" };

function run(program, args, options = {}) {
  const result = spawnSync(program, args, { env, encoding: "utf8", timeout: 120_000, ...options });
  return { status: result.status, out: result.stdout ?? "", err: result.stderr ?? "" };
}

// Runs a Windows program and waits until everything it started in the prefix has ended.
function runWindows(args) {
  const result = run(wine, args);
  run(wineserver, ["-w"]);
  return result;
}

// A Windows folder of the prefix (an environment variable's value) as its Unix path.
function folderOf(variable) {
  const windowsPath = run(wine, ["cmd", "/c", `echo %${variable}%`]).out.trim();
  return run(wine, ["winepath", "-u", windowsPath]).out.trim();
}

function registryEntry() {
  const { status, out } = run(wine, ["reg", "query", uninstallKey]);
  if (status !== 0) return null;
  const values = {};
  for (const line of out.split(/\r?\n/)) {
    const match = line.match(/^\s+(\S+)\s+REG_\w+\s+(.*)$/);
    if (match) values[match[1]] = match[2].trim();
  }
  return values;
}

let local;
let roaming;
let profile;
let programFolder;
let shortcut;

before(() => {
  assert.ok(existsSync(installer), `${installer} is missing: run scripts/package-windows`);
  runWindows(["wineboot", "-i"]);
  local = folderOf("LOCALAPPDATA");
  roaming = folderOf("APPDATA");
  profile = folderOf("USERPROFILE");
  programFolder = join(local, "Programs", "Morvane");
  shortcut = join(roaming, "Microsoft", "Windows", "Start Menu", "Programs", "Morvane.lnk");
  // What a user of the program already has: settings with consent, a backup, WebView2's files,
  // and an app's file with a server.
  mkdirSync(join(roaming, "com.morvane.desktop", "backups"), { recursive: true });
  writeFileSync(join(roaming, "com.morvane.desktop", "settings.json"), JSON.stringify({ access: { cursor: true } }));
  writeFileSync(join(roaming, "com.morvane.desktop", "backups", "mcp.json.bak"), "{}");
  mkdirSync(join(local, "com.morvane.desktop", "WebView2"), { recursive: true });
  writeFileSync(join(local, "com.morvane.desktop", "WebView2", "Local State"), "{}");
  mkdirSync(join(profile, ".cursor"), { recursive: true });
  writeFileSync(join(profile, ".cursor", "mcp.json"), JSON.stringify({ mcpServers: { files: { command: "npx" } } }));
});

after(() => {
  run(wineserver, ["-k"]);
  rmSync(prefix, { recursive: true, force: true });
});

function listServers() {
  const result = run(wine, [join(programFolder, "morvane.exe"), "call", "list_servers", '{"client":"cursor"}']);
  return { ...result, servers: result.status === 0 ? JSON.parse(result.out) : null };
}

function checkInstalled() {
  assert.deepEqual(readdirSync(programFolder).sort(), [
    "Uninstall Morvane.exe",
    "WebView2Loader.dll",
    "morvane-window.dll",
    "morvane.exe",
  ]);
  assert.ok(existsSync(shortcut), "no Start menu shortcut");
  const entry = registryEntry();
  assert.ok(entry, "no Apps & features entry");
  const windowsFolder = entry.InstallLocation;
  assert.match(windowsFolder, /\\AppData\\Local\\Programs\\Morvane$/);
  assert.equal(entry.DisplayName, "Morvane");
  assert.equal(entry.DisplayVersion, version);
  assert.equal(entry.DisplayIcon, `${windowsFolder}\\morvane.exe,0`);
  assert.equal(entry.UninstallString, `"${windowsFolder}\\Uninstall Morvane.exe"`);
  assert.equal(entry.QuietUninstallString, `"${windowsFolder}\\Uninstall Morvane.exe" /S`);
  // Its size in kB, as Apps & features shows it: the program's files, a few MB.
  const size = Number.parseInt(entry.EstimatedSize, 16);
  assert.ok(size > 1000 && size < 50_000, `EstimatedSize ${entry.EstimatedSize}`);
}

function checkUserDataKept() {
  assert.deepEqual(JSON.parse(readFileSync(join(roaming, "com.morvane.desktop", "settings.json"), "utf8")), {
    access: { cursor: true },
  });
  assert.ok(existsSync(join(roaming, "com.morvane.desktop", "backups", "mcp.json.bak")));
  assert.ok(existsSync(join(local, "com.morvane.desktop", "WebView2", "Local State")));
  assert.ok(existsSync(join(profile, ".cursor", "mcp.json")));
}

test("a silent install puts the program, its shortcut and its Apps & features entry in place, per user", () => {
  const result = runWindows([installer, "/S"]);
  assert.equal(result.status, 0, result.err);
  checkInstalled();
  const listed = listServers();
  assert.equal(listed.status, 0, listed.err);
  assert.deepEqual(listed.servers, [{ name: "files", enabled: true, entry: { command: "npx" } }]);
});

test("installing over the installed version replaces its files and keeps everything working", () => {
  const stale = join(programFolder, "morvane-window.dll");
  writeFileSync(stale, "an older window module");
  const result = runWindows([installer, "/S"]);
  assert.equal(result.status, 0, result.err);
  checkInstalled();
  assert.notEqual(readFileSync(stale, "utf8").slice(0, 2), "an");
  assert.equal(listServers().status, 0);
  checkUserDataKept();
});

test("a silent uninstall removes the program, its shortcut and its entry, and keeps the user's data", () => {
  const result = runWindows([join(programFolder, "Uninstall Morvane.exe"), "/S"]);
  assert.equal(result.status, 0, result.err);
  assert.ok(!existsSync(programFolder), `${programFolder} is still there`);
  assert.ok(!existsSync(shortcut), "the shortcut is still there");
  assert.equal(registryEntry(), null);
  checkUserDataKept();
});
