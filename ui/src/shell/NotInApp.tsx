import { platformWords } from "../lib/platform";

export function NotInApp() {
  const words = platformWords();
  return (
    <main className="not-in-app">
      <img src="/brand/icon-orange-tile.svg" alt="" width={56} height={56} />
      <h1>Open Morvane as an app</h1>
      <p className="muted">
        This page is only the app's interface. It can't reach your {words.machine}'s files from a web browser. Use the
        Morvane window (check {words.dock}), or start it with <code>./scripts/run</code>.
      </p>
    </main>
  );
}
