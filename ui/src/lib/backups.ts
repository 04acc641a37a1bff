// A backup in words: when it was taken, its size, and what restoring it would do to an app's servers.

export interface BackupChanges {
  adds: string[];
  removes: string[];
  changes: string[];
  // The current file can't be read: every server of the backup comes back.
  unreadable?: string;
}

function listed(names: string[]): string {
  if (names.length <= 1) return names.join("");
  return `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

function parts(changes: BackupChanges): string[] {
  const said: string[] = [];
  if (changes.adds.length) said.push(`adds ${listed(changes.adds)}`);
  if (changes.removes.length) said.push(`removes ${listed(changes.removes)}`);
  if (changes.changes.length) said.push(`changes ${listed(changes.changes)}`);
  return said;
}

// The line under a backup: how it differs from the servers as they are now.
export function changesSentence(changes: BackupChanges): string {
  if (changes.unreadable) {
    const back = changes.adds.length ? `restoring it puts back ${listed(changes.adds)}` : "it holds no servers";
    return `The file can't be read now, so ${back}.`;
  }
  const said = parts(changes);
  return said.length ? `Restoring it ${listed(said)}.` : "Same servers as now.";
}

// The question before a restore, naming what it will do when that is known.
export function restoreQuestion(app: string, changes: BackupChanges | { error: string } | undefined): string {
  const replace = `Replace ${app}'s file with this backup?`;
  if (!changes || "error" in changes) return replace;
  if (changes.unreadable) return `${replace} ${changesSentence(changes)}`;
  const said = parts(changes);
  return said.length
    ? `${replace} This ${listed(said)}.`
    : `${replace} Its servers are the same as now; only the file's other settings go back.`;
}

export function backupTime(fileName: string, locale?: string): string {
  const match = /(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})/.exec(fileName);
  if (!match) return fileName;
  const [year, month, day, hours, minutes, seconds] = match.slice(1).map(Number);
  const moment = new Date(year, month - 1, day, hours, minutes, seconds);
  return new Intl.DateTimeFormat(locale, { dateStyle: "medium", timeStyle: "medium" }).format(moment);
}

export function sizeInKb(bytes: number): string {
  return (bytes / 1024).toFixed(1) + " KB";
}
