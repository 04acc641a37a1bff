import { describe, expect, it } from "vitest";
import { ageText, initialValues, missingFields, readFromVariables, valuesToSend, webLink, type RegistryField } from "./registry";

const field = (id: string, more: Partial<RegistryField> = {}): RegistryField => ({
  id,
  label: id.split(".").at(-1)!,
  description: "",
  required: false,
  secret: false,
  default: "",
  choices: [],
  format: "string",
  repeated: false,
  placeholder: "",
  variable: id.split(".").at(-1)!.toUpperCase(),
  ...more,
});

describe("the registry's settings form", () => {
  const fields = [
    field("env.API_KEY", { required: true, secret: true }),
    field("env.DIR", { required: true }),
    field("package.0", { default: "celsius" }),
    field("package.1", { repeated: true, required: true }),
  ];

  it("opens with the defaults and one line per repeated argument", () => {
    expect(initialValues(fields)).toEqual({ "env.API_KEY": "", "env.DIR": "", "package.0": "celsius", "package.1": [""] });
  });

  it("asks for what is required; a secret is read from a variable only when the user says so", () => {
    const values = initialValues(fields);
    expect(missingFields(fields, values, []).map((f) => f.id)).toEqual(["env.API_KEY", "env.DIR", "package.1"]);
    expect(readFromVariables(fields, values, [])).toEqual([]);
    expect(missingFields(fields, values, ["env.API_KEY"]).map((f) => f.id)).toEqual(["env.DIR", "package.1"]);
    expect(readFromVariables(fields, values, ["env.API_KEY"]).map((f) => f.variable)).toEqual(["API_KEY"]);
    expect(readFromVariables(fields, { ...values, "env.API_KEY": "sk-1" }, ["env.API_KEY"])).toEqual([]);
    const filled = { ...values, "env.DIR": "/notes", "package.1": ["Oslo", " ", "Paris"] };
    expect(missingFields(fields, filled, ["env.API_KEY"])).toEqual([]);
    expect(valuesToSend(fields, filled)).toEqual({ "env.DIR": "/notes", "package.0": "celsius", "package.1": ["Oslo", "Paris"] });
  });

  it("links only web addresses and says how old a kept answer is", () => {
    expect(webLink("javascript:alert(1)")).toBeNull();
    expect(webLink("https://github.com/acme/x")).toBe("https://github.com/acme/x");
    expect([ageText(30), ageText(600), ageText(7200), ageText(3 * 86400)]).toEqual(["a minute", "10 minutes", "2 hours", "3 days"]);
  });
});
