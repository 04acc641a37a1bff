import { useId } from "react";
import { itemsOf, kindOf, propertiesOf, requiredOf, resolved, type Schema } from "../lib/schemaForm";

interface Props {
  schema: Schema;
  root: Schema;
  value: unknown;
  onChange(value: unknown): void;
  label: string;
  required?: boolean;
  depth?: number;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");
const describedBy = (id: string, schema: Schema) => (typeof schema.description === "string" ? id + "-note" : undefined);

function Note({ id, schema }: { id: string; schema: Schema }) {
  return typeof schema.description === "string" ? (
    <span className="note" id={id + "-note"}>
      {schema.description}
    </span>
  ) : null;
}

// One field of a tool's arguments, drawn from its schema: objects and lists hold fields of their own.
export function SchemaField({ schema, root, value, onChange, label, required = false, depth = 0 }: Props) {
  const id = useId();
  const own = resolved(schema, root);
  const kind = kindOf(own);
  const title = typeof own.title === "string" ? `${own.title} (${label})` : label;
  const caption = (
    <label className="label" htmlFor={id}>
      {title}
      {required && <span className="required"> *</span>}
    </label>
  );
  if (kind === "object") {
    const fields = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
    const needed = requiredOf(own);
    const inner = propertiesOf(own).map(([name, field]) => (
      <SchemaField
        key={name}
        schema={field}
        root={root}
        label={name}
        required={needed.includes(name)}
        value={fields[name]}
        depth={depth + 1}
        onChange={(changed) => onChange({ ...fields, [name]: changed })}
      />
    ));
    if (depth === 0) return <div className="schema-fields">{inner}</div>;
    return (
      <fieldset className="schema-object">
        <legend>
          {title}
          {required && <span className="required"> *</span>}
        </legend>
        <Note id={id} schema={own} />
        {inner}
      </fieldset>
    );
  }
  if (kind === "array") {
    const items = Array.isArray(value) ? value : [];
    return (
      <fieldset className="schema-object">
        <legend>
          {title}
          {required && <span className="required"> *</span>}
        </legend>
        <Note id={id} schema={own} />
        {items.map((item, index) => (
          <div className="schema-item" key={index}>
            <SchemaField
              schema={itemsOf(own)}
              root={root}
              label={`${label} ${index + 1}`}
              value={item}
              depth={depth + 1}
              onChange={(changed) => onChange(items.map((old, at) => (at === index ? changed : old)))}
            />
            <button className="ghost small" aria-label={`Remove ${label} ${index + 1}`} onClick={() => onChange(items.filter((_, at) => at !== index))}>
              Remove
            </button>
          </div>
        ))}
        <button className="ghost small" onClick={() => onChange([...items, undefined])}>
          Add {label}
        </button>
      </fieldset>
    );
  }
  if (kind === "boolean") {
    return (
      <div className="field">
        <label className="check-row">
          <input type="checkbox" checked={value === true} aria-describedby={describedBy(id, own)} onChange={(event) => onChange(event.target.checked)} />{" "}
          {title}
        </label>
        <Note id={id} schema={own} />
      </div>
    );
  }
  if (kind === "enum") {
    const choices = own.enum as unknown[];
    const at = choices.findIndex((choice) => JSON.stringify(choice) === JSON.stringify(value));
    return (
      <div className="field">
        {caption}
        <select id={id} value={at} aria-describedby={describedBy(id, own)} onChange={(event) => onChange(Number(event.target.value) < 0 ? undefined : choices[Number(event.target.value)])}>
          <option value={-1}>{required ? "Choose…" : "(none)"}</option>
          {choices.map((choice, index) => (
            <option key={index} value={index}>
              {typeof choice === "string" ? choice : JSON.stringify(choice)}
            </option>
          ))}
        </select>
        <Note id={id} schema={own} />
      </div>
    );
  }
  const numeric = kind === "number" || kind === "integer";
  return (
    <div className="field">
      {caption}
      <input
        id={id}
        type={numeric ? "number" : "text"}
        step={kind === "integer" ? 1 : "any"}
        value={numeric ? (typeof value === "number" ? String(value) : "") : text(value)}
        aria-describedby={describedBy(id, own)}
        onChange={(event) => {
          const typed = event.target.value;
          onChange(numeric ? (typed === "" ? undefined : Number(typed)) : typed);
        }}
      />
      <Note id={id} schema={own} />
    </div>
  );
}
