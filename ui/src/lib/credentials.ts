// What the delete dialog asks the user to clean up, and how a backup is dated.
import { entryHosts, isObject, stringList, type Entry } from "./entries";
import { isSecretName } from "./masking";

const secretOptionName = /^--?[\w-]*(token|key|secret|password)/i;

export function credentialHints(entry: Entry): { credentials: string[]; hosts: string[] } {
  const credentials: string[] = [];
  const add = (text: string) => {
    if (!credentials.includes(text)) credentials.push(text);
  };
  if (isObject(entry.env)) Object.keys(entry.env).filter(isSecretName).forEach(add);
  if (isObject(entry.headers)) {
    Object.keys(entry.headers)
      .filter(isSecretName)
      .forEach((name) => add(name + " header"));
  }
  const args = stringList(entry.args);
  args.forEach((argument, index) => {
    if (/authorization/i.test(argument)) add("Authorization header");
    else if (secretOptionName.test(argument) && index < args.length - 1) add(argument.split("=")[0]);
  });
  return { credentials, hosts: entryHosts(entry) };
}
