import type { FieldValue, RegistryField } from "../lib/registry";

interface Props {
  field: RegistryField;
  value: FieldValue;
  onChange(value: FieldValue): void;
  // A secret may be left to a variable where the app runs, but only when the user says so.
  fromVariable: boolean;
  onFromVariable(on: boolean): void;
}

function OneValue({ field, value, label, disabled, onChange }: { field: RegistryField; value: string; label: string; disabled?: boolean; onChange(value: string): void }) {
  if (field.choices.length > 0) {
    return (
      <select aria-label={label} value={value} onChange={(event) => onChange(event.target.value)}>
        {!field.required && <option value="">(none)</option>}
        {field.required && value === "" && <option value="">Choose…</option>}
        {field.choices.map((choice) => (
          <option key={choice} value={choice}>
            {choice}
          </option>
        ))}
      </select>
    );
  }
  if (field.format === "boolean") {
    return (
      <label className="check-row">
        <input type="checkbox" aria-label={label} checked={value === "true"} onChange={(event) => onChange(event.target.checked ? "true" : "")} /> Yes
      </label>
    );
  }
  return (
    <input
      aria-label={label}
      type={field.secret ? "password" : "text"}
      inputMode={field.format === "number" ? "decimal" : undefined}
      autoComplete="off"
      spellCheck={false}
      placeholder={disabled ? `Read from \${${field.variable}}` : field.placeholder}
      disabled={disabled}
      value={value}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}

// One setting a registry server asks for: required marked, secrets masked, choices as a list,
// descriptions as help; an argument given several times has a line per value.
export function RegistryFieldInput({ field, value, onChange, fromVariable, onFromVariable }: Props) {
  const label = field.label;
  const help = field.description ? <span className="muted small">{field.description}</span> : null;
  const title = (
    <span>
      {label}
      {field.required ? <span className="required"> (required)</span> : ""}
      {field.secret ? <span className="muted"> (secret)</span> : ""}
    </span>
  );
  if (Array.isArray(value)) {
    return (
      <fieldset className="field registry-repeated">
        <legend>{title}</legend>
        {help}
        {value.map((item, at) => (
          <div key={at} className="repeat-line">
            <OneValue field={field} value={item} label={`${label} ${at + 1}`} onChange={(next) => onChange(value.map((old, i) => (i === at ? next : old)))} />
            {value.length > 1 && (
              <button className="ghost small" aria-label={`Remove ${label} ${at + 1}`} onClick={() => onChange(value.filter((_, i) => i !== at))}>
                Remove
              </button>
            )}
          </div>
        ))}
        <button className="ghost small" onClick={() => onChange([...value, ""])}>
          + Add another
        </button>
      </fieldset>
    );
  }
  return (
    <div className="field">
      {title}
      {help}
      <OneValue field={field} value={fromVariable ? "" : value} label={label} disabled={fromVariable} onChange={onChange} />
      {field.secret && (
        <label className="check-row small">
          <input type="checkbox" checked={fromVariable} onChange={() => onFromVariable(!fromVariable)} /> Read it from the variable{" "}
          <code>{`\${${field.variable}}`}</code> where the app runs
        </label>
      )}
    </div>
  );
}
