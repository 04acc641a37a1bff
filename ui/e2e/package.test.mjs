// The Debian package as a user gets it: built by scripts/package, unpacked into an empty root,
// its files valid for the desktop, and the unpacked program answering a command and opening its
// window from the module where the package put it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeHome, projectRoot } from "./harness.mjs";
import { invokeScript, openWindow, startDriver } from "./webdriver.mjs";

let root;
let home;
let deb;

before(() => {
  const printed = execFileSync(join(projectRoot, "scripts/package"), { encoding: "utf8" });
  deb = join(projectRoot, printed.trim().split("\n").pop());
  root = mkdtempSync(join(tmpdir(), "morvane-package-"));
  execFileSync("dpkg-deb", ["-x", deb, root]);
  home = makeHome();
  home.grant("cursor");
  home.write(".cursor/mcp.json", { mcpServers: { github: { command: "npx" } } });
});

after(() => {
  rmSync(root, { recursive: true, force: true });
  home?.remove();
});

describe("the Debian package", () => {
  test("depends on the libraries its programs link and holds nothing of the build", () => {
    const depends = execFileSync("dpkg-deb", ["-f", deb, "Depends"], { encoding: "utf8" });
    for (const library of ["libwebkit2gtk-4.1-0", "libcurl4", "libglib2.0-0", "libboost-json1.81.0"]) {
      assert.match(depends, new RegExp(library.replace(/[.+]/g, "\\$&")));
    }
    const files = execFileSync("dpkg-deb", ["-c", deb], { encoding: "utf8" });
    assert.doesNotMatch(files, /tests|gtest|\.a$/m);
    console.log(`package ${(statSync(deb).size / 1048576).toFixed(2)} MB; Depends: ${depends.trim()}`);
  });

  test("has a desktop entry and metainfo that the desktop's validators accept", () => {
    execFileSync("desktop-file-validate", [join(root, "usr/share/applications/morvane.desktop")]);
    execFileSync("appstreamcli", ["validate", "--no-net", join(root, "usr/share/metainfo/com.morvane.desktop.metainfo.xml")]);
    assert.ok(existsSync(join(root, "usr/share/icons/hicolor/scalable/apps/morvane.svg")));
  });

  test("runs the unpacked program from the command line", () => {
    const program = join(root, "usr/bin/morvane");
    assert.match(execFileSync(program, ["--version"], { encoding: "utf8" }), /^0\.1\.0$/m);
    const listed = execFileSync(program, ["call", "list_servers", '{"client": "cursor"}'], { env: home.env, encoding: "utf8" });
    assert.deepEqual(JSON.parse(listed), [{ name: "github", enabled: true, entry: { command: "npx" } }]);
  });

  test("opens the window from the module at its installed place", async () => {
    const modules = readdirSync(join(root, "usr/lib"), { recursive: true }).filter((name) => name.endsWith("morvane-window.so"));
    assert.equal(modules.length, 1);
    const driver = await startDriver(home.env);
    const app = await openWindow(driver, join(root, "usr/bin/morvane"));
    try {
      const status = await app.run(...invokeScript("client_status", { client: "cursor" }));
      assert.equal(status.value.access_granted, true);
    } finally {
      await app.close();
      driver.stop();
    }
  });
});
