import { useEffect, useId, useState } from "react";
import { appRow, shortAppName, type AppId } from "../lib/apps";
import type { Detail } from "../lib/details";
import { commands } from "../lib/commands";
import { entryHosts, entrySummary, namedSettings, type Entry } from "../lib/entries";
import { finalEntry, type ReviewItem } from "../lib/editorForm";
import { platformWords, thisMachine } from "../lib/platform";


interface Props {
  app: AppId;
  items: ReviewItem[];
  existing(name: string): boolean;
  onDetails(index: number, details: Detail[]): void;
}

export function DetailField({ detail, onChange }: { detail: Detail; onChange(detail: Detail): void }) {
  const [revealed, setRevealed] = useState(false);
  const masked = detail.secret && !revealed;
  const id = useId();
  return (
    <div className="field">
      <label className="label" htmlFor={id}>
        {detail.label}
      </label>
      {detail.kind === "basic" && (
        <input
          placeholder="Username"
          aria-label={`${detail.label} username`}
          autoComplete="off"
          spellCheck={false}
          value={detail.username ?? ""}
          onChange={(event) => onChange({ ...detail, username: event.target.value })}
        />
      )}
      <div className="kv-row">
        <input
          id={id}
          aria-describedby={detail.hint ? id + "-hint" : undefined}
          type={masked ? "password" : "text"}
          placeholder={detail.kind === "basic" ? "Application password" : detail.secret ? "Paste it here" : undefined}
          autoComplete="off"
          spellCheck={false}
          value={detail.value}
          onChange={(event) => onChange({ ...detail, value: event.target.value })}
        />
        {detail.secret && (
          <button className="ghost tiny" onClick={() => setRevealed(!revealed)}>
            {revealed ? "Hide" : "Show"}
          </button>
        )}
      </div>
      {detail.hint && (
        <p className="note" id={id + "-hint"}>
          {detail.hint}
        </p>
      )}
    </div>
  );
}

// What the app's own shape can't express of each entry, asked of the backend for apps that write
// entries in a shape of their own. Answers are kept by the entry they were asked for, so a late
// answer never shows beside an entry that has changed since.
function useShapeWarnings(app: AppId, entries: Entry[]): (string[] | undefined)[] {
  const [answers, setAnswers] = useState<Record<string, string[]>>({});
  const keys = entries.map((entry) => app + "\n" + JSON.stringify(entry));
  const asked = keys.join("\u0000");
  useEffect(() => {
    if (!appRow(app).convertsEntries) return;
    for (const key of asked.split("\u0000")) {
      const entry: unknown = JSON.parse(key.slice(key.indexOf("\n") + 1));
      commands.convertEntry(app, entry).then(
        (converted) => setAnswers((all) => ({ ...all, [key]: converted.warnings })),
        () => undefined,
      );
    }
  }, [app, asked]);
  return keys.map((key) => answers[key]);
}

export function ReviewStep({ app, items, existing, onDetails }: Props) {
  const finals = items.map((item) => finalEntry(app, item));
  const shapeWarnings = useShapeWarnings(app, finals);
  const short = shortAppName(app);
  const several = items.length > 1;
  const local = finals.some((entry) => entry.command !== undefined);
  return (
    <>
      {items.map((item, index) => {
        const entry = finals[index];
        const hosts = entryHosts(entry);
        return (
          <div className="review-card" key={item.name + index}>
            <div className="review-name">{item.name}</div>
            {existing(item.name) && (
              <p className="warn-note">Already in your list. Allowing will replace its settings, for example with a new password.</p>
            )}
            <dl className="facts">
              <dt>{entry.command !== undefined ? "Runs on your " + platformWords().machine : "Remote server"}</dt>
              <dd className="mono">{entrySummary(entry)}</dd>
              {namedSettings(entry.env, "=").length > 0 && (
                <>
                  <dt>Environment</dt>
                  <dd className="mono">
                    {namedSettings(entry.env, "=").map((line) => (
                      <div key={line}>{line}</div>
                    ))}
                  </dd>
                </>
              )}
              {namedSettings(entry.headers, ": ").length > 0 && (
                <>
                  <dt>Headers</dt>
                  <dd className="mono">
                    {namedSettings(entry.headers, ": ").map((line) => (
                      <div key={line}>{line}</div>
                    ))}
                  </dd>
                </>
              )}
              {hosts.length > 0 && (
                <>
                  <dt>Connects to</dt>
                  <dd>{hosts.join(", ")}</dd>
                </>
              )}
            </dl>
            {(shapeWarnings[index] ?? []).map((warning) => (
              <p className="warn-note" key={warning}>
                {warning}
              </p>
            ))}
            {item.details.length > 0 && (
              <div className="details-box">
                <b>This server needs a few details</b>
                {item.details.map((detail, at) => (
                  <DetailField
                    key={detail.id}
                    detail={detail}
                    onChange={(changed) => onDetails(index, item.details.map((old, i) => (i === at ? changed : old)))}
                  />
                ))}
              </div>
            )}
          </div>
        );
      })}
      <div className="consent">
        <b>
          Allow Morvane to add {several ? "these servers" : "this server"} to {appRow(app).consentName ?? appRow(app).label}?
        </b>
        <ul>
          <li>
            {local
              ? `${short} will start ${several ? "them" : "it"} with the same access to your ${platformWords().machine} as your user account.`
              : `${short} will send your requests and the login details to this server.`}{" "}
            Only add servers from sources you trust.
          </li>
          <li>
            Passwords and keys are saved in {short}'s settings file on {thisMachine()}. They're never uploaded by this app.
          </li>
          <li>A backup of the settings file is made first, so you can undo this from Backups.</li>
        </ul>
      </div>
    </>
  );
}
