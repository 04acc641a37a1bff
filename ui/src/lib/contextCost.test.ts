import { encode } from "gpt-tokenizer/encoding/o200k_base";
import { describe, expect, it } from "vitest";
import { aboutTokens, countedCharacters, loadTokenCounter, textTokens, toolCosts, toolModelText } from "./contextCost";

describe("context costs", () => {
  it.each([
    ["hello world", 2],
    ["Adds two numbers", 3],
    ["read_file", 2],
    ['{"type":"object","properties":{"a":{"type":"number"}}}', 14],
  ])("counts %s as the tokenizer library does", async (text, tokens) => {
    const count = await loadTokenCounter();
    expect(count(text)).toBe(tokens);
    expect(count(text)).toBe(encode(text).length);
  });

  it("counts a tool over its name, description and input schema, the dearest first", async () => {
    const count = await loadTokenCounter();
    const small = { name: "add", description: "Adds two numbers", inputSchema: { type: "object" } };
    const big = { name: "search", description: "Searches the web for pages. ".repeat(20), inputSchema: { type: "object" } };
    expect(toolModelText(small)).toBe('add\nAdds two numbers\n{"type":"object"}');
    const costs = toolCosts([small, big], count);
    expect(costs.map((cost) => cost.name)).toEqual(["search", "add"]);
    expect(costs[1].tokens).toBe(encode(toolModelText(small)).length);
  });

  it("counts a text of a megabyte over its start at the same rate, and a shorter one exactly", async () => {
    const count = await loadTokenCounter();
    const sentence = "Reads a file from the disk and answers its text. ";
    const long = sentence.repeat(Math.ceil((1024 * 1024) / sentence.length));
    const started = Date.now();
    const tokens = textTokens(long, count);
    expect(Date.now() - started).toBeLessThan(2000);
    expect(Math.abs(tokens - encode(long).length) / encode(long).length).toBeLessThan(0.01);
    const short = sentence.repeat(Math.floor(countedCharacters / sentence.length));
    expect(textTokens(short, count)).toBe(encode(short).length);
  });

  it.each([
    ["a text", "tools"],
    ["an object", { tools: [] }],
    ["tools without names", [{ description: "x" }, null, 7, { name: { nested: 1 } }]],
  ])("counts nothing for a list that is %s, as a server may send", async (_, tools) => {
    const count = await loadTokenCounter();
    expect(toolCosts(tools, count)).toEqual([]);
  });

  it.each([
    [340, "about 340 tokens"],
    [2449, "about 2.4k tokens"],
    [34210, "about 34k tokens"],
  ])("shows %i tokens as %s", (tokens, shown) => expect(aboutTokens(tokens)).toBe(shown));
});
