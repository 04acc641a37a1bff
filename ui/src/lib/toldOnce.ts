// Notes the page tells the user once, remembered in the page's own storage (where the web view
// keeps none, once per run).
const told = new Set<string>();

export function firstTime(note: string): boolean {
  const key = `morvane.told.${note}`;
  try {
    if (told.has(note) || window.localStorage.getItem(key) !== null) return false;
    window.localStorage.setItem(key, "1");
  } catch {
    if (told.has(note)) return false;
  }
  told.add(note);
  return true;
}
