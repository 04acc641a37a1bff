import { describe, expect, it } from "vitest";
import { withSecretReferences } from "./secretReferences";

describe("secrets written as references", () => {
  it("replaces plain secrets in the environment and headers, and names the variables", () => {
    const entry = {
      command: "srv",
      env: { API_KEY: "sk-123", MODE: "ro", DB_PASSWORD: "${DB_PASSWORD}" },
      headers: { Authorization: "Bearer abc", "X-Api-Key": "k", Accept: "json" },
    };
    expect(withSecretReferences(entry, "my docs")).toEqual({
      entry: {
        command: "srv",
        env: { API_KEY: "${API_KEY}", MODE: "ro", DB_PASSWORD: "${DB_PASSWORD}" },
        headers: { Authorization: "Bearer ${MY_DOCS_TOKEN}", "X-Api-Key": "${X_API_KEY}", Accept: "json" },
      },
      variables: ["API_KEY", "MY_DOCS_TOKEN", "X_API_KEY"],
    });
  });

  it("leaves an entry without plain secrets as it is", () => {
    const entry = { url: "https://h", headers: { Authorization: "Bearer ${TOKEN}" } };
    expect(withSecretReferences(entry, "h")).toEqual({ entry, variables: [] });
  });
});
