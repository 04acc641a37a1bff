// Words that name the user's own system, so texts read right on Linux, Windows and macOS.

export interface PlatformWords {
  machine: string; // "this Mac" → "this computer"
  fileManager: string; // "Finder"
  dock: string; // "the Dock"
}

export type PlatformName = "mac" | "windows" | "linux";

export function platformName(userAgent: string = typeof navigator === "undefined" ? "" : navigator.userAgent): PlatformName {
  if (/Mac OS X|Macintosh/i.test(userAgent)) return "mac";
  if (/Windows/i.test(userAgent)) return "windows";
  return "linux";
}

export function platformWords(name: PlatformName = platformName()): PlatformWords {
  switch (name) {
    case "mac":
      return { machine: "Mac", fileManager: "Finder", dock: "the Dock" };
    case "windows":
      return { machine: "computer", fileManager: "File Explorer", dock: "the taskbar" };
    case "linux":
      return { machine: "computer", fileManager: "Files", dock: "your applications menu" };
  }
}

// "this Mac" on a Mac, "this computer" elsewhere.
export function thisMachine(name: PlatformName = platformName()): string {
  return "this " + platformWords(name).machine;
}
