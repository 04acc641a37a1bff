// Whether the clipboard holds servers worth offering to add.
import type { ServerItem } from "./commands";
import { looksLikeClaudeMcpAdd, parseServerText } from "./parsing";

export const longestClipboardText = 200000;

export type ClipboardVerdict = { offer: { text: string; names: string[] } } | { offer: null };

export function clipboardOffer(text: string, lastText: string | null, servers: ServerItem[]): ClipboardVerdict {
  const looksLikeSnippet = text.trim().startsWith("{") || looksLikeClaudeMcpAdd(text);
  if (!looksLikeSnippet || text.length > longestClipboardText || text === lastText) return { offer: null };
  const parsed = parseServerText(text);
  if (parsed.kind !== "servers") return { offer: null };
  const names = Object.keys(parsed.servers);
  const listed = new Map(servers.map((server) => [server.name, JSON.stringify(server.entry)]));
  const allListed = names.every((name) => listed.get(name) === JSON.stringify(parsed.servers[name]));
  if (names.length === 0 || allListed) return { offer: null };
  return { offer: { text, names } };
}
