// What a server's tools cost in the model's context: tokens counted over what the model is given
// for each tool (its name, description and input schema as JSON) with the o200k_base BPE tokenizer
// of the gpt-tokenizer package, whose vocabulary ships inside it. Other models count somewhat
// differently, so costs are shown as "about N tokens".
import type { ToolInfo } from "./commands";

export type TokenCounter = (text: string) => number;

export const countingNote = "Counted with one widely used tokenizer; each model counts somewhat differently.";

// The vocabulary is large: it is loaded once, when a cost is first shown.
let loading: Promise<TokenCounter> | null = null;
export function loadTokenCounter(): Promise<TokenCounter> {
  loading ??= import("gpt-tokenizer/encoding/o200k_base").then((module) => (text: string) => module.countTokens(text));
  return loading;
}

// The text of a tool as the model is given it.
export function toolModelText(tool: Pick<ToolInfo, "name" | "description" | "inputSchema">): string {
  return [tool.name, tool.description ?? "", JSON.stringify(tool.inputSchema ?? {})].join("\n");
}

export interface ToolCost {
  name: string;
  tokens: number;
}

type CountedTool = Pick<ToolInfo, "name" | "description" | "inputSchema">;

// A tool the count can read: the lists come from servers, so anything else is passed over
// rather than trusted to be what MCP describes.
const isCountable = (tool: unknown): tool is CountedTool =>
  typeof tool === "object" && tool !== null && typeof (tool as CountedTool).name === "string" &&
  ["string", "undefined"].includes(typeof (tool as CountedTool).description);

// A tool's text is counted exactly up to this many characters; a longer one (a server may send a
// megabyte) is counted over its start and the rest taken at the same rate, which keeps the window
// responsive: the tokenizer takes about a second per megabyte, far longer in some web views.
export const countedCharacters = 20000;

export function textTokens(text: string, count: TokenCounter): number {
  if (text.length <= countedCharacters) return count(text);
  return Math.round((count(text.slice(0, countedCharacters)) * text.length) / countedCharacters);
}

// The tools by cost, the dearest first.
export function toolCosts(tools: unknown, count: TokenCounter): ToolCost[] {
  if (!Array.isArray(tools)) return [];
  return tools
    .filter(isCountable)
    .map((tool) => ({ name: tool.name, tokens: textTokens(toolModelText(tool), count) }))
    .sort((a, b) => b.tokens - a.tokens || a.name.localeCompare(b.name));
}

export const totalTokens = (costs: ToolCost[]) => costs.reduce((sum, cost) => sum + cost.tokens, 0);

// "about 340 tokens", "about 2.4k tokens", "about 34k tokens".
export function aboutTokens(tokens: number): string {
  if (tokens < 1000) return `about ${tokens} tokens`;
  if (tokens < 10000) return `about ${(Math.round(tokens / 100) / 10).toString()}k tokens`;
  return `about ${Math.round(tokens / 1000)}k tokens`;
}
