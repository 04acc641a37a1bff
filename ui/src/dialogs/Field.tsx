import { useId, type ReactNode } from "react";

// A labelled control with an optional note: the label alone names the control, the note describes it.
export function Field({ label, note, children }: { label: ReactNode; note?: ReactNode; children(id: string, describedBy?: string): ReactNode }) {
  const id = useId();
  const noteId = note ? id + "-note" : undefined;
  return (
    <div className="field">
      <label className="label" htmlFor={id}>
        {label}
      </label>
      {children(id, noteId)}
      {note && (
        <span className="note" id={noteId}>
          {note}
        </span>
      )}
    </div>
  );
}
