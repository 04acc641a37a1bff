// Prints, for each file given, the errors VS Code's own JSON-with-comments parser (jsonc-parser,
// with trailing commas allowed as VS Code allows them in mcp.json) finds in it: "ok" when none.
import { readFileSync } from "node:fs";
import { parse, printParseErrorCode } from "jsonc-parser";

for (const file of process.argv.slice(2)) {
  const errors = [];
  parse(readFileSync(file, "utf8"), errors, { allowTrailingComma: true, disallowComments: false });
  console.log(errors.length === 0 ? "ok" : errors.map((e) => `${printParseErrorCode(e.error)} at ${e.offset}`).join(", "));
}
