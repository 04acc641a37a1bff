// The first screen's command, sent while the page's own script is still on its way: a plain
// script that runs as it arrives. It asks for the app the window opens on; the page takes the
// answer (src/shell/firstAnswer.ts, which names the same app).
if (window.morvane) window.morvaneFirstScreen = window.morvane.invoke("open_client", { client: "claude-desktop" });
