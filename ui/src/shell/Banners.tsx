import { appRow, type AppId } from "../lib/apps";
import type { ClientStatus } from "../lib/commands";
import { pendingText, type Pending } from "../lib/pending";
import type { ClipboardOffer } from "./useClientData";

interface Props {
  app: AppId;
  status: ClientStatus | null;
  pending: Pending;
  offer: ClipboardOffer | null;
  onGotIt(): void;
  onRestart(): void;
  onReviewOffer(): void;
  onDismissOffer(): void;
}

// The banners stack in one area kept at the foot of the page as it scrolls, so that none covers
// another and one that appears moves nothing above it.
export function Banners({ app, status, pending, offer, onGotIt, onRestart, onReviewOffer, onDismissOffer }: Props) {
  return (
    <div className="banners">
      {pending.any && app !== "claude-desktop" && (
        <div className="banner">
          <span className="banner-text">
            {pendingText(pending)} {appRow(app).applyHint}
          </span>
          <button className="ghost" onClick={onGotIt}>
            Got it
          </button>
        </div>
      )}
      {pending.any && app === "claude-desktop" && status?.claude_installed === false && !status.claude_running && (
        // Nothing to restart: the change waits in the file for Claude Desktop to be installed.
        <div className="banner">
          <span className="banner-text">
            {pendingText(pending)} Saved. Claude Desktop isn't installed here: it loads your changes when you install and open it.
          </span>
          <button className="ghost" onClick={onGotIt}>
            Got it
          </button>
        </div>
      )}
      {pending.any && app === "claude-desktop" && (status?.claude_installed !== false || status.claude_running) && (
        <div className="banner">
          <span className="banner-text">{pendingText(pending)} Restart Claude to apply your changes.</span>
          <button className="primary" onClick={onRestart}>
            {status?.claude_running ? "Restart Claude" : "Open Claude"}
          </button>
        </div>
      )}
      {status?.is_override && (
        <div className="banner test-mode">
          Test mode: editing a copy at {status.config_path}. {appRow(app).short} won't see these changes.
        </div>
      )}
      {offer && status?.access_granted && (
        <div className="banner clipboard">
          <span className="banner-text">
            Found an MCP setup in your clipboard: <b>{offer.names.join(", ")}</b>
          </span>
          <button className="primary" onClick={onReviewOffer}>
            Review and add
          </button>
          <button className="ghost" onClick={onDismissOffer}>
            Dismiss
          </button>
        </div>
      )}
    </div>
  );
}
