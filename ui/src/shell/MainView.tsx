export function MainView() {
  return <div className="app">Loading…</div>;
}
