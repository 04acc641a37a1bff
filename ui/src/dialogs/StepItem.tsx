import type { ReactNode } from "react";

export type StepState = "active" | "done" | "warn" | "todo";

export function StepItem({ state, title, children }: { state: StepState; title: string; children?: ReactNode }) {
  return (
    <li className={`step ${state}`} data-state={state}>
      <span className="step-mark" aria-hidden="true">
        {state === "done" ? "✓" : state === "warn" ? "!" : ""}
      </span>
      <div>
        <div className="step-title">{title}</div>
        {children && <div className="step-body">{children}</div>}
      </div>
    </li>
  );
}
