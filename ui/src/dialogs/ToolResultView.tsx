import type { ContentItem, ToolCallResult } from "../lib/commands";
import { maskText } from "../lib/masking";
import { imageRefusal } from "../lib/media";
import { LongText } from "./LongText";

// A tool's texts are shown up to this many characters until the user asks for the rest.
const shownText = 100_000;

// Only media of these kinds is shown as a picture or played; anything else is named.
const shownImage = /^image\/(png|jpeg|gif|webp)$/;
const playedAudio = /^audio\/(mpeg|mp3|wav|x-wav|ogg|webm|aac|mp4)$/;

function Item({ item }: { item: ContentItem }) {
  if (item.type === "ill_typed" && typeof item.json === "string") {
    return (
      <div className="tool-resource">
        <div className="muted">This part of the answer isn't what MCP describes ({String(item.reason)}), so here it is as JSON:</div>
        <LongText pre className="tool-text" text={item.json} limit={shownText} />
      </div>
    );
  }
  if (item.type === "text" && typeof item.text === "string") return <LongText pre className="tool-text" text={item.text} limit={shownText} />;
  if ((item.type === "image" || item.type === "audio") && typeof item.data === "string" && typeof item.mimeType === "string") {
    const source = `data:${item.mimeType};base64,${item.data}`;
    if (item.type === "image" && shownImage.test(item.mimeType)) {
      const refusal = imageRefusal(item.mimeType, item.data);
      if (refusal) return <p className="muted">{refusal}</p>;
      return <img className="tool-image" src={source} alt="An image the tool answered" />;
    }
    if (item.type === "audio" && playedAudio.test(item.mimeType)) return <audio className="tool-audio" controls src={source} />;
    return <p className="muted">{`A ${item.type} (${item.mimeType}) that Morvane doesn't show.`}</p>;
  }
  if (item.type === "resource_link" && typeof item.uri === "string") {
    return (
      <div className="tool-resource">
        <b>{String(item.title ?? item.name ?? item.uri)}</b> <span className="mono">{item.uri}</span>
        {typeof item.description === "string" && <div className="muted">{item.description}</div>}
      </div>
    );
  }
  if (item.type === "resource" && typeof item.resource === "object" && item.resource !== null) {
    const resource = item.resource as { uri?: string; mimeType?: string; text?: string; blob?: string };
    return (
      <div className="tool-resource">
        <span className="mono">{resource.uri}</span> {resource.mimeType && <span className="badge">{resource.mimeType}</span>}
        {typeof resource.text === "string" ? <LongText pre className="tool-text" text={resource.text} limit={shownText} /> : <div className="muted">Binary contents ({(resource.blob ?? "").length} base64 characters).</div>}
      </div>
    );
  }
  return <LongText pre className="tool-text" text={JSON.stringify(item, null, 2)} limit={shownText} />;
}

// A tool's answer: its contents as the server sent them, its structured result, and a failure
// in the tool's own words.
export function ToolResultView({ result }: { result: ToolCallResult }) {
  const seconds = (result.elapsed_ms / 1000).toFixed(1);
  if (!result.ok) {
    return (
      <div className="test-box failed" role="alert">
        <b className="bad-text">✕ The call failed</b> after {seconds}s. {maskText(result.error ?? "")}
        {result.stderr.trim() !== "" && (
          <details>
            <summary>Server output</summary>
            <pre className="server-output">{maskText(result.stderr)}</pre>
          </details>
        )}
      </div>
    );
  }
  return (
    <div className={result.isError ? "test-box failed tool-result" : "test-box ok tool-result"}>
      {result.isError ? <b className="bad-text">The tool reported an error</b> : <b className="ok-text">✓ Answered</b>} in {seconds}s
      {result.content.map((item, index) => (
        <Item key={index} item={item} />
      ))}
      {result.structuredContent !== null && result.structuredContent !== undefined && (
        <details open>
          <summary>Structured result</summary>
          <LongText pre className="tool-text" text={JSON.stringify(result.structuredContent, null, 2)} limit={shownText} />
        </details>
      )}
    </div>
  );
}
