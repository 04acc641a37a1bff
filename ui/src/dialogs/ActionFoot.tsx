import type { ReactNode } from "react";

interface Props {
  // Once the action has run, only "Done" is left.
  done: boolean;
  busy: boolean;
  onClose(): void;
  // The action's own button, at the right.
  action: ReactNode;
}

// The foot of a dialog that runs one action over several apps: Cancel and the action, then Done.
export function ActionFoot({ done, busy, onClose, action }: Props) {
  if (done) {
    return (
      <>
        <span className="spacer" />
        <button className="primary" onClick={onClose}>
          Done
        </button>
      </>
    );
  }
  return (
    <>
      <button className="ghost" disabled={busy} onClick={onClose}>
        Cancel
      </button>
      <span className="spacer" />
      {action}
    </>
  );
}
