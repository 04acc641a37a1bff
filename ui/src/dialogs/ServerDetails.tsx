import { useEffect, useMemo, useState } from "react";
import { commands, newRunId, type Refused, type ScanReport, type ServerOffer, type ToolInfo } from "../lib/commands";
import { aboutTokens, countingNote, toolCosts, totalTokens } from "../lib/contextCost";
import { useTokenCounter } from "../lib/useTokenCounter";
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
  // What the scan found in what the server says, when the test scanned it.
  scan?: ScanReport;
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

// The scan's findings, each with where it is and the text with hidden characters shown.
function Findings({ findings }: { findings: ScanReport["findings"] }) {
  return (
    <ul className="findings" aria-label="Warnings">
      {findings.map((finding, index) => (
        <li key={index} className={`finding ${finding.severity}`}>
          <b className="warn-text">⚠ {finding.sentence}</b> <span className="muted">({finding.where})</span>
          <pre className="tool-text">{finding.excerpt}</pre>
        </li>
      ))}
    </ul>
  );
}

// What a server offers, as its test read it: who it is, what it says about itself, and its tools,
// prompts and resources; a tool can be tried from here.
export function ServerDetails({ name, entry, client, offer, scan, onClose }: Props) {
  const [list, setList] = useState<List>("tools");
  const [search, setSearch] = useState("");
  const [shown, setShown] = useState(page);
  const [trying, setTrying] = useState<ToolInfo | null>(null);
  // The runs of these details share one sign-in, forgotten when the details close.
  const [session] = useState(newRunId);
  useEffect(() => () => void commands.forgetSession(session).catch(() => undefined), [session]);
  const count = useTokenCounter();
  // Tools are listed by their cost in context, the dearest first, once the tokenizer is there.
  const costs = useMemo(() => (count ? toolCosts(offer.tools, count) : null), [offer.tools, count]);
  const costOf = useMemo(() => new Map((costs ?? []).map((cost, rank) => [cost.name, { tokens: cost.tokens, rank }])), [costs]);
  const findingsOf = (tool: string) => (scan?.findings ?? []).filter((finding) => finding.tool === tool);
  const serverFindings = (scan?.findings ?? []).filter((finding) => finding.tool === null);
  const tools = useMemo(
    () =>
      offer.tools
        .filter((tool) => matches(search, tool.name, tool.title, tool.description))
        .sort((a, b) => (costOf.get(a.name)?.rank ?? 0) - (costOf.get(b.name)?.rank ?? 0)),
    [offer.tools, search, costOf],
  );
  const prompts = useMemo(() => offer.prompts.filter((prompt) => matches(search, prompt.name, prompt.title, prompt.description)), [offer.prompts, search]);
  const resources = useMemo(() => offer.resources.filter((resource) => matches(search, resource.name, resource.title, resource.uri)), [offer.resources, search]);
  const listed = { tools: tools.length, prompts: prompts.length, resources: resources.length }[list];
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
            {costs && (
              <>
                <dt>In context</dt>
                <dd title={countingNote}>{aboutTokens(totalTokens(costs))} of tool definitions</dd>
              </>
            )}
            {scan && (
              <>
                <dt>Scan</dt>
                <dd>{scan.count === 0 ? "Nothing suspicious in what it tells the model." : `${scan.count} warning${scan.count === 1 ? "" : "s"}, shown on each tool.`}</dd>
              </>
            )}
            {capabilities.length > 0 && (
              <>
                <dt>Offers</dt>
                <dd>{capabilities.join(", ")}</dd>
              </>
            )}
          </dl>
          {costs && <p className="muted small-text">{countingNote}</p>}
          {serverFindings.length > 0 && <Findings findings={serverFindings} />}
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
                    {costOf.has(tool.name) && <span className="cost">{aboutTokens(costOf.get(tool.name)!.tokens)}</span>}
                    {tool.description && <LongText block className="muted offer-description" text={tool.description} />}
                    {findingsOf(tool.name).length > 0 && <Findings findings={findingsOf(tool.name)} />}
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
          {listed === 0 && <p className="muted">{search.trim() ? `No ${list} match “${search.trim()}”.` : `This server offers no ${list}.`}</p>}
          {listed > shown && (
            <button className="ghost" onClick={() => setShown(shown + page)}>
              Show {Math.min(page, listed - shown)} more of {listed}
            </button>
          )}
          <LeftOut refused={{ tools: offer.refused_tools, prompts: offer.refused_prompts, resources: offer.refused_resources }[list] ?? []} />
        </>
      )}
    </Dialog>
  );
}
