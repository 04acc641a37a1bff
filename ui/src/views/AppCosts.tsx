import { aboutTokens, countingNote } from "../lib/contextCost";
import type { AppCost } from "./useAppCosts";

interface Props {
  costs: AppCost[];
  labelOf(client: string): string;
}

// "Claude Code: about 34k tokens of tool definitions", per app, with what the figure leaves out.
export function AppCosts({ costs, labelOf }: Props) {
  const shown = costs.filter((cost) => cost.tokens > 0 || cost.untested > 0);
  if (shown.length === 0) return null;
  return (
    <section className="app-costs" aria-label="Cost in context">
      <ul>
        {shown.map((cost) => (
          <li key={cost.client}>
            <b>{labelOf(cost.client)}:</b> {cost.tokens > 0 ? `${aboutTokens(cost.tokens)} of tool definitions` : "no tool lists seen yet"}
            {cost.untested > 0 && <span className="muted"> · {cost.untested} switched-on server{cost.untested === 1 ? "" : "s"} not tested yet</span>}
            {cost.older > 0 && <span className="muted"> · {cost.older} list{cost.older === 1 ? " is" : "s are"} older than the server's entry</span>}
          </li>
        ))}
      </ul>
      <p className="muted small-text">From the tools each server's last test saw. {countingNote}</p>
    </section>
  );
}
