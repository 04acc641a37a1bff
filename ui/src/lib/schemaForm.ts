// A tool's input schema (JSON Schema 2020-12) as a form: what each field is, what it starts with,
// and what the arguments still lack. What a form can't express is edited as raw JSON instead.

export type Schema = Record<string, unknown>;
export type FieldKind = "string" | "number" | "integer" | "boolean" | "enum" | "array" | "object" | "raw";

const isSchema = (value: unknown): value is Schema => typeof value === "object" && value !== null && !Array.isArray(value);

// How deep a form goes, and how many fields it may hold: a schema that refers to itself
// ({"$ref": "#"}) would otherwise draw fields without end; past these it is edited as JSON.
export const deepestField = 8;
export const mostFields = 500;
// A list of choices longer than this is typed, not picked from a menu.
export const mostMenuChoices = 500;

// A JSON pointer's step decoded, or null when it doesn't decode ("%").
function pointerStep(step: string): string | null {
  try {
    return decodeURIComponent(step).replace(/~1/g, "/").replace(/~0/g, "~");
  } catch {
    return null;
  }
}

// The schema a local "$ref" ("#/$defs/…") points at, merged with the members beside it; a
// reference that leaves the document, loops or can't be found stays as it is (and is raw).
export function resolved(schema: Schema, root: Schema, seen: string[] = []): Schema {
  const ref = schema.$ref;
  if (typeof ref !== "string" || !ref.startsWith("#") || seen.includes(ref) || seen.length > 20) return schema;
  let target: unknown = root;
  for (const step of ref.slice(1).split("/").filter((part) => part !== "")) {
    const key = pointerStep(step);
    target = isSchema(target) && key !== null && Object.prototype.hasOwnProperty.call(target, key) ? target[key] : undefined;
  }
  if (!isSchema(target)) return schema;
  const { $ref: _, ...beside } = schema;
  return { ...resolved(target, root, [...seen, ref]), ...beside };
}

export function kindOf(schema: Schema): FieldKind {
  if (Array.isArray(schema.enum) && schema.enum.length > 0) return "enum";
  if (schema.anyOf || schema.oneOf || schema.allOf || schema.not || typeof schema.$ref === "string") return "raw";
  const types = Array.isArray(schema.type) ? schema.type.filter((type) => type !== "null") : [schema.type];
  const type = types.length === 1 ? types[0] : undefined;
  if (type === undefined && isSchema(schema.properties)) return "object";
  return (["string", "number", "integer", "boolean", "array", "object"] as unknown[]).includes(type) ? (type as FieldKind) : "raw";
}

export function propertiesOf(schema: Schema): [string, Schema][] {
  return isSchema(schema.properties) ? Object.entries(schema.properties).filter((entry): entry is [string, Schema] => isSchema(entry[1])) : [];
}

export function requiredOf(schema: Schema): string[] {
  return Array.isArray(schema.required) ? schema.required.filter((name): name is string => typeof name === "string") : [];
}

export function itemsOf(schema: Schema): Schema {
  return isSchema(schema.items) ? schema.items : {};
}

// Whether every part of the schema has a field of its own, within the form's depth and size.
export function formFits(schema: Schema, root: Schema, depth = 0, budget = { fields: mostFields }): boolean {
  const own = resolved(schema, root);
  const kind = kindOf(own);
  if (kind === "raw" || depth > deepestField || --budget.fields < 0) return false;
  if (kind === "array") return formFits(itemsOf(own), root, depth + 1, budget);
  if (kind === "object") return propertiesOf(own).every(([, inner]) => formFits(inner, root, depth + 1, budget));
  return true;
}

// What a field starts with: its default, else nothing (an object starts with what its own
// fields start with, as deep as a form goes).
export function initialValue(schema: Schema, root: Schema, depth = 0, budget = { fields: mostFields }): unknown {
  const own = resolved(schema, root);
  if (own.default !== undefined) return structuredClone(own.default);
  if (kindOf(own) !== "object" || depth > deepestField || --budget.fields < 0) return undefined;
  const value: Record<string, unknown> = {};
  for (const [name, inner] of propertiesOf(own)) {
    const start = initialValue(inner, root, depth + 1, budget);
    // An inner object with nothing to start with is left out, not written as {} (a schema that
    // refers to itself would otherwise start as objects nested to the form's depth).
    if (start !== undefined && !(isSchema(start) && Object.keys(start).length === 0 && inner.default === undefined)) value[name] = start;
  }
  return value;
}

// What keeps the arguments from being sent, as "name: why" lines.
export function problemsOf(schema: Schema, value: unknown, root: Schema, path = "", depth = 0): string[] {
  const own = resolved(schema, root);
  const here = path || "arguments";
  if (value === undefined || depth > deepestField) return [];
  switch (kindOf(own)) {
    case "integer":
      return typeof value === "number" && Number.isInteger(value) ? [] : [`${here}: a whole number`];
    case "number":
      return typeof value === "number" && Number.isFinite(value) ? [] : [`${here}: a number`];
    case "enum":
      return (own.enum as unknown[]).some((choice) => JSON.stringify(choice) === JSON.stringify(value)) ? [] : [`${here}: one of the choices`];
    case "array":
      return Array.isArray(value) ? value.flatMap((item, index) => problemsOf(itemsOf(own), item, root, `${here}[${index}]`, depth + 1)) : [];
    case "object": {
      if (!isSchema(value)) return [];
      const missing = requiredOf(own)
        .filter((name) => value[name] === undefined || value[name] === "")
        .map((name) => `${path ? path + "." : ""}${name}: required`);
      const inner = propertiesOf(own).flatMap(([name, field]) => problemsOf(field, value[name], root, path ? `${path}.${name}` : name, depth + 1));
      return [...missing, ...inner];
    }
    default:
      return [];
  }
}

// The arguments as sent: fields left empty are left out.
export function argumentsOf(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(argumentsOf);
  if (!isSchema(value)) return value;
  const kept: Record<string, unknown> = {};
  for (const [name, inner] of Object.entries(value)) {
    if (inner === undefined || inner === "") continue;
    kept[name] = argumentsOf(inner);
  }
  return kept;
}

// The annotations a tool declares, as the badges the details show.
export function annotationBadges(annotations: unknown): string[] {
  if (!isSchema(annotations)) return [];
  const badges: string[] = [];
  if (annotations.readOnlyHint === true) badges.push("read-only");
  if (annotations.destructiveHint === true) badges.push("destructive");
  if (annotations.idempotentHint === true) badges.push("idempotent");
  if (annotations.openWorldHint === true) badges.push("open world");
  return badges;
}
