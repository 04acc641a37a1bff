import { useEffect, useMemo, useState } from "react";
import { commands, newRunId, type Refused, type ServerOffer, type ToolInfo } from "../lib/commands";
import type { Entry } from "../lib/entries";
import { annotationBadges } from "../lib/schemaForm";
import { Boundary } from "./Boundary";
import { Dialog } from "./Dialog";
import { LongText } from "./LongText";
import { Segmented } from "./Segmented";
import { ToolRunner } from "./ToolRunner";

interface Props {
  name: string;
  entry: Entry;
  client: string;
  offer: ServerOffer;
  onClose(): void;
}

type List = "tools" | "prompts" | "resources";

// Long lists are drawn a page at a time.
const page = 100;

const matches = (search: string, ...texts: (string | undefined)[]) =>
  search.trim() === "" || texts.some((text) => text?.toLowerCase().includes(search.trim().toLowerCase()));

// A tool's input schema, written out only once the user opens it: a schema can be megabytes.
function SchemaText({ schema }: { schema: Record<string, unknown> }) {
  const [open, setOpen] = useState(false);
  return (
    <details onToggle={(event) => setOpen(event.currentTarget.open)}>
      <summary>Input schema</summary>
      {open && <LongText pre className="tool-text" text={JSON.stringify(schema, null, 2)} limit={20000} />}
    </details>
  );
}

// What the server offered that Morvane left out, and why.
function LeftOut({ refused }: { refused: Refused[] }) {
  if (refused.length === 0) return null;
  const shown = refused.slice(0, 50).map((item) => `${item.name ?? "(no name)"} (${item.reason})`);
  return (
    <p className="warn-note">
      Left out: {shown.join("; ")}
      {refused.length > shown.length ? `; and ${refused.length - shown.length} more` : ""}
    </p>
  );
}

// What a server offers, as its test read it: who it is, what it says about itself, and its tools,
// prompts and resources; a tool can be tried from here.
export function ServerDetails({ name, entry, client, offer, onClose }: Props) {
  const [list, setList] = useState<List>("tools");
  const [search, setSearch] = useState("");
  const [shown, setShown] = useState(page);
  const [trying, setTrying] = useState<ToolInfo | null>(null);
  // The runs of these details share one sign-in, forgotten when the details close.
  const [session] = useState(newRunId);
  useEffect(() => () => void commands.forgetSession(session).catch(() => undefined), [session]);
  const tools = useMemo(() => offer.tools.filter((tool) => matches(search, tool.name, tool.title, tool.description)), [offer.tools, search]);
  const prompts = useMemo(() => offer.prompts.filter((prompt) => matches(search, prompt.name, prompt.title, prompt.description)), [offer.prompts, search]);
  const resources = useMemo(() => offer.resources.filter((resource) => matches(search, resource.name, resource.title, resource.uri)), [offer.resources, search]);
  const count = { tools: tools.length, prompts: prompts.length, resources: resources.length }[list];
  const who = offer.server.title ?? offer.server.name ?? name;
  const capabilities = Object.keys(offer.capabilities);

  return (
    <Dialog
      label={`What ${name} offers`}
      onDismiss={onClose}
      head={
        <>
          <h2>{trying ? `Try ${trying.name}` : who}</h2>
          <span className="spacer" />
          {offer.server.version && !trying && <span className="badge">{offer.server.version}</span>}
        </>
      }
      foot={
        <>
          {trying && (
            <button className="ghost" onClick={() => setTrying(null)}>
              Back to the list
            </button>
          )}
          <span className="spacer" />
          <button className="primary" onClick={onClose}>
            Close
          </button>
        </>
      }
    >
      {trying ? (
        <Boundary kind="panel" onClose={() => setTrying(null)}>
          <ToolRunner key={trying.name} server={name} entry={entry} client={client} session={session} tool={trying} />
        </Boundary>
      ) : (
        <>
          <dl className="facts">
            <dt>MCP revision</dt>
            <dd>{offer.protocol_version}</dd>
            {capabilities.length > 0 && (
              <>
                <dt>Offers</dt>
                <dd>{capabilities.join(", ")}</dd>
              </>
            )}
          </dl>
          {offer.instructions && (
            <details className="instructions">
              <summary>The server's instructions</summary>
              <LongText pre className="tool-text" text={offer.instructions} />
            </details>
          )}
          <div className="details-tools">
            <Segmented
              label="List"
              options={[
                ["tools", `Tools (${offer.tools.length})`],
                ["prompts", `Prompts (${offer.prompts.length})`],
                ["resources", `Resources (${offer.resources.length})`],
              ]}
              value={list}
              onChange={(next) => {
                setList(next);
                setShown(page);
              }}
            />
            <input
              className="search"
              aria-label={`Search the ${list}`}
              placeholder={`Search the ${list}`}
              value={search}
              onChange={(event) => {
                setSearch(event.target.value);
                setShown(page);
              }}
            />
          </div>
          <ul className="offer-list">
            {list === "tools" &&
              tools.slice(0, shown).map((tool) => (
                <li key={tool.name} className="offer-item">
                  <div className="offer-main">
                    <b>{tool.title ?? tool.annotations?.title ?? tool.name}</b>
                    {(tool.title || tool.annotations?.title) && <span className="mono muted"> {tool.name}</span>}{" "}
                    {annotationBadges(tool.annotations).map((badge) => (
                      <span key={badge} className="badge">
                        {badge}
                      </span>
                    ))}
                    {tool.description && <LongText block className="muted offer-description" text={tool.description} />}
                    {tool.inputSchema && <SchemaText schema={tool.inputSchema} />}
                  </div>
                  <button className="ghost small" aria-label={`Try ${tool.name}`} onClick={() => setTrying(tool)}>
                    Try…
                  </button>
                </li>
              ))}
            {list === "prompts" &&
              prompts.slice(0, shown).map((prompt) => (
                <li key={prompt.name} className="offer-item">
                  <div className="offer-main">
                    <b>{prompt.title ?? prompt.name}</b>
                    {prompt.description && <LongText block className="muted offer-description" text={prompt.description} />}
                    {(prompt.arguments ?? []).length > 0 && (
                      <div className="small-text">
                        Arguments:{" "}
                        {(prompt.arguments ?? []).map((argument) => `${argument.name}${argument.required ? " (required)" : ""}`).join(", ")}
                      </div>
                    )}
                  </div>
                </li>
              ))}
            {list === "resources" &&
              resources.slice(0, shown).map((resource) => (
                <li key={resource.uri} className="offer-item">
                  <div className="offer-main">
                    <b>{resource.title ?? resource.name}</b> {resource.mimeType && <span className="badge">{resource.mimeType}</span>}
                    <div className="mono muted offer-description">{resource.uri}</div>
                  </div>
                </li>
              ))}
          </ul>
          {count === 0 && <p className="muted">{search.trim() ? `No ${list} match “${search.trim()}”.` : `This server offers no ${list}.`}</p>}
          {count > shown && (
            <button className="ghost" onClick={() => setShown(shown + page)}>
              Show {Math.min(page, count - shown)} more of {count}
            </button>
          )}
          <LeftOut refused={{ tools: offer.refused_tools, prompts: offer.refused_prompts, resources: offer.refused_resources }[list] ?? []} />
        </>
      )}
    </Dialog>
  );
}
