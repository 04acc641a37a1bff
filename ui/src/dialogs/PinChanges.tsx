import { useState } from "react";
import { commands, errorText, type PinReport, type ToolDefinition } from "../lib/commands";
import { pinSentence, sideBySide } from "../lib/pinChanges";
import { Dialog } from "./Dialog";

interface Props {
  name: string;
  pins: PinReport;
  onClose(): void;
  // The new set became the pin.
  onTrusted(): void;
}

function SideBySide({ label, before, after }: { label: string; before?: ToolDefinition | string | null; after?: ToolDefinition | string | null }) {
  return (
    <section className="pin-change">
      <h3>{label}</h3>
      <table className="side-by-side" aria-label={`Difference of ${label}`}>
        <thead>
          <tr>
            <th>Trusted</th>
            <th>Now</th>
          </tr>
        </thead>
        <tbody>
          {sideBySide(before, after).map((row, index) => (
            <tr key={index} className={row.changed ? "changed" : undefined}>
              <td className={row.before !== null && row.changed ? "removed" : undefined}>{row.before ?? ""}</td>
              <td className={row.after !== null && row.changed ? "added" : undefined}>{row.after ?? ""}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}

// What changed in a server's tools since they were trusted (or first seen), side by side; the
// user trusts the new set or keeps the old pin.
export function PinChanges({ name, pins, onClose, onTrusted }: Props) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const d = pins.differences;
  const trust = async () => {
    setBusy(true);
    try {
      await commands.trustPin(pins.key);
      onTrusted();
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
    }
  };
  return (
    <Dialog
      label={`Changes in ${name}'s tools`}
      onDismiss={onClose}
      head={<h2>Changes in {name}'s tools</h2>}
      foot={
        <>
          <span className="spacer" />
          <button className="ghost" onClick={onClose}>
            Keep the old pin
          </button>
          <button className="primary" disabled={busy} onClick={() => void trust()}>
            Trust the new tools
          </button>
        </>
      }
    >
      <p>{pinSentence(pins)}</p>
      {error && <p className="bad-text">{error}</p>}
      {d?.changed.map((tool) => <SideBySide key={`c-${tool.name}`} label={`${tool.name} (changed)`} before={tool.before} after={tool.after} />)}
      {d?.added.map((tool) => <SideBySide key={`a-${tool.name}`} label={`${tool.name} (added)`} after={tool.after} />)}
      {d?.removed.map((tool) => <SideBySide key={`r-${tool.name}`} label={`${tool.name} (removed)`} before={tool.before} />)}
      {d?.instructions && <SideBySide label="The server's instructions" before={d.instructions.before} after={d.instructions.after} />}
      {d && [...d.prompts.added, ...d.resources.added].length > 0 && <p>Prompts or resources added: {[...d.prompts.added, ...d.resources.added].join(", ")}</p>}
      {d && [...d.prompts.removed, ...d.resources.removed].length > 0 && <p>Prompts or resources removed: {[...d.prompts.removed, ...d.resources.removed].join(", ")}</p>}
    </Dialog>
  );
}
