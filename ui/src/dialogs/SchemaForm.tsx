import { useId, useState, type ReactNode } from "react";
import { LongText } from "./LongText";
import {
  argumentsOf,
  formFits,
  initialValue,
  itemsOf,
  kindOf,
  mostMenuChoices,
  problemsOf,
  propertiesOf,
  requiredOf,
  resolved,
  type Schema,
} from "../lib/schemaForm";

// A value edited against a schema, in its form or (where the form can't hold the schema, or the
// user asks) as JSON: what it parses to, and what keeps it from being sent.
export function useSchemaValue(schema: Schema) {
  const fits = formFits(schema, schema);
  const [raw, setRaw] = useState(!fits);
  const [value, setValue] = useState<unknown>(() => initialValue(schema, schema) ?? {});
  const [jsonText, setJsonText] = useState(() => JSON.stringify(argumentsOf(value), null, 2));
  const parsed: { value: unknown } | { error: string } = (() => {
    if (!raw) return { value: argumentsOf(value) };
    try {
      return { value: JSON.parse(jsonText || "{}") as unknown };
    } catch (error) {
      return { error: `Not valid JSON: ${error instanceof Error ? error.message : String(error)}` };
    }
  })();
  const problems = "value" in parsed ? problemsOf(schema, parsed.value, schema) : [];
  const switchRaw = () => {
    if (!raw) setJsonText(JSON.stringify(argumentsOf(value), null, 2));
    else if ("value" in parsed) setValue(parsed.value);
    setRaw(!raw);
  };
  return { fits, raw, switchRaw, value, setValue, jsonText, setJsonText, parsed, problems };
}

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
  return typeof schema.description === "string" ? <LongText className="note" id={id + "-note"} text={schema.description} /> : null;
}

// A fieldset of an object's or a list's fields, under the field's title.
function Group({ id, own, title, required, children }: { id: string; own: Schema; title: string; required: boolean; children: ReactNode }) {
  return (
    <fieldset className="schema-object">
      <legend>
        {title}
        {required && <span className="required"> *</span>}
      </legend>
      <Note id={id} schema={own} />
      {children}
    </fieldset>
  );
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
      <Group id={id} own={own} title={title} required={required}>
        {inner}
      </Group>
    );
  }
  if (kind === "array") {
    const items = Array.isArray(value) ? value : [];
    return (
      <Group id={id} own={own} title={title} required={required}>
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
      </Group>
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
  if (kind === "enum" && (own.enum as unknown[]).length > mostMenuChoices) {
    // A menu of thousands of choices would take the window's time at every draw: the choice is typed.
    const choices = own.enum as unknown[];
    return (
      <div className="field">
        {caption}
        <input id={id} type="text" value={text(value)} aria-describedby={describedBy(id, own)} onChange={(event) => onChange(event.target.value || undefined)} />
        <span className="note">One of {choices.length.toLocaleString("en-US")} choices, typed as it is, for example {JSON.stringify(choices[0])}.</span>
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
