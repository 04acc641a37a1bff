import { useEffect, useRef } from "react";
import { isSecretName } from "../lib/masking";
import type { Row } from "../lib/editorForm";

interface Props {
  label: string;
  keyPlaceholder: string;
  addLabel: string;
  note?: string;
  rows: Row[];
  onChange(rows: Row[]): void;
}

export function KeyValueList({ label, keyPlaceholder, addLabel, note, rows, onChange }: Props) {
  // A row the user just added takes the focus, ready for its name.
  const added = useRef(false);
  const box = useRef<HTMLFieldSetElement>(null);
  useEffect(() => {
    if (!added.current) return;
    added.current = false;
    box.current?.querySelectorAll<HTMLInputElement>(".kv-key").item(rows.length - 1)?.focus();
  }, [rows.length]);
  const update = (index: number, change: Partial<Row>) =>
    onChange(rows.map((row, at) => (at === index ? { ...row, ...change } : row)));
  return (
    <fieldset className="field" ref={box}>
      <legend>{label}</legend>
      {rows.map((row, index) => {
        const secret = isSecretName(row.key);
        return (
          <div className="kv-row" key={index}>
            <input
              className="kv-key mono"
              aria-label={`${label} name ${index + 1}`}
              placeholder={keyPlaceholder}
              spellCheck={false}
              value={row.key}
              onChange={(event) => update(index, { key: event.target.value })}
            />
            <input
              className="kv-value"
              aria-label={`${label} value ${index + 1}`}
              placeholder="value"
              spellCheck={false}
              type={secret && !row.show ? "password" : "text"}
              value={row.value}
              onChange={(event) => update(index, { value: event.target.value })}
            />
            {secret && (
              <button className="ghost tiny" title={row.show ? "Hide" : "Show"} onClick={() => update(index, { show: !row.show })}>
                {row.show ? "Hide" : "Show"}
              </button>
            )}
            <button className="ghost tiny" title="Remove" onClick={() => onChange(rows.filter((_, at) => at !== index))}>
              ✕
            </button>
          </div>
        );
      })}
      <button
        className="link"
        onClick={() => {
          added.current = true;
          onChange([...rows, { key: "", value: "", show: true }]);
        }}
      >
        {addLabel}
      </button>
      {note && <p className="note">{note}</p>}
    </fieldset>
  );
}
