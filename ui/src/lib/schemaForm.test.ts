import { describe, expect, it } from "vitest";
import { annotationBadges, argumentsOf, formFits, initialValue, kindOf, problemsOf, resolved } from "./schemaForm";

const root = {
  type: "object",
  $defs: { Point: { type: "object", properties: { x: { type: "integer" }, y: { type: "integer", default: 0 } }, required: ["x"] } },
  properties: {
    query: { type: "string", description: "What to look for" },
    limit: { type: "integer", default: 10 },
    exact: { type: "boolean" },
    mode: { enum: ["fast", "deep"], default: "fast" },
    tags: { type: "array", items: { type: "string" } },
    at: { $ref: "#/$defs/Point", description: "Where" },
  },
  required: ["query"],
};

describe("a tool's input schema as a form", () => {
  it.each([
    [{ type: "string" }, "string"],
    [{ type: ["integer", "null"] }, "integer"],
    [{ enum: [1, 2] }, "enum"],
    [{ properties: {} }, "object"],
    [{ anyOf: [{ type: "string" }, { type: "number" }] }, "raw"],
    [{ type: ["string", "number"] }, "raw"],
    [{}, "raw"],
  ])("%j is a %s field", (schema, kind) => expect(kindOf(schema)).toBe(kind));

  it("follows a local reference, keeping the members beside it, and leaves a loop or a remote one alone", () => {
    expect(resolved(root.properties.at, root)).toMatchObject({ type: "object", description: "Where" });
    const loop = { $defs: { A: { $ref: "#/$defs/A" } }, $ref: "#/$defs/A" };
    expect(kindOf(resolved(loop, loop))).toBe("raw");
    expect(resolved({ $ref: "https://example.com/s.json" }, root)).toEqual({ $ref: "https://example.com/s.json" });
  });

  it("starts from the defaults, nested ones included", () => {
    expect(initialValue(root, root)).toEqual({ limit: 10, mode: "fast", at: { y: 0 } });
  });

  it("says what keeps the arguments from being sent", () => {
    expect(problemsOf(root, { limit: 2.5, at: {}, mode: "slow" }, root)).toEqual([
      "query: required",
      "limit: a whole number",
      "mode: one of the choices",
      "at.x: required",
    ]);
    expect(problemsOf(root, { query: "a", limit: 3, at: { x: 1 } }, root)).toEqual([]);
  });

  it("knows when the form can hold the whole schema", () => {
    expect(formFits(root, root)).toBe(true);
    expect(formFits({ type: "object", properties: { v: { oneOf: [{ type: "string" }] } } }, root)).toBe(false);
  });

  it("leaves empty fields out of the arguments", () => {
    expect(argumentsOf({ query: "a", note: "", at: { x: 1, y: undefined }, tags: ["t"] })).toEqual({ query: "a", at: { x: 1 }, tags: ["t"] });
  });

  it("shows the annotations a tool declares", () => {
    expect(annotationBadges({ readOnlyHint: true, openWorldHint: true, destructiveHint: false })).toEqual(["read-only", "open world"]);
    expect(annotationBadges(undefined)).toEqual([]);
  });

  it.each([
    ["a root that refers to itself", { $ref: "#" }],
    ["a field that refers to the root", { type: "object", properties: { again: { $ref: "#" }, name: { type: "string" } } }],
    ["a pointer that doesn't decode", { type: "object", properties: { thing: { $ref: "#/%" } } }],
    ["a pointer to a member of the object's prototype", { type: "object", properties: { thing: { $ref: "#/constructor" } } }],
    ["ten fields that each hold the whole schema again", { type: "object", properties: Object.fromEntries(Array.from({ length: 10 }, (_, index) => [`f${index}`, { $ref: "#" }])) }],
  ])("stops at %s and leaves it to JSON", (_, schema) => {
    const started = performance.now();
    expect(formFits(schema, schema)).toBe(false);
    expect(() => initialValue(schema, schema)).not.toThrow();
    expect(() => problemsOf(schema, {}, schema)).not.toThrow();
    expect(performance.now() - started).toBeLessThan(5000);
  });
});
