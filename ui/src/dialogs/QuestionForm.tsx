import type { ServerQuestion } from "../lib/commands";
import type { Schema } from "../lib/schemaForm";
import { LongText } from "./LongText";
import { SchemaField, useSchemaValue } from "./SchemaForm";

interface Props {
  server: string;
  question: ServerQuestion;
  onAnswer(action: "accept" | "decline" | "cancel", content?: Record<string, unknown>): void;
}

// A question the server asks while its tool runs: a form from the schema it sent, its defaults
// filled in, answered with Accept, Decline or Cancel.
export function QuestionForm({ server, question, onAnswer }: Props) {
  const schema: Schema = question.params.requestedSchema ?? { type: "object" };
  const { fits, value, setValue, jsonText, setJsonText, parsed, problems } = useSchemaValue(schema);
  return (
    <div className="question" role="group" aria-label={`${server} asks`}>
      <p>
        <b>{server} asks:</b> <LongText text={question.params.message ?? "Some details to go on."} />
      </p>
      {fits ? (
        <SchemaField schema={schema} root={schema} value={value} onChange={setValue} label="answer" />
      ) : (
        <div className="field">
          <label className="label" htmlFor="question-answer">
            Answer (JSON)
          </label>
          <textarea id="question-answer" className="mono" rows={6} value={jsonText} onChange={(event) => setJsonText(event.target.value)} />
          {"error" in parsed && <span className="note bad-text">{parsed.error}</span>}
          <span className="note">This question's answer has a shape the form can't show, so it is written as JSON.</span>
        </div>
      )}
      {problems.length > 0 && <p className="note">Still needed: {problems.join("; ")}</p>}
      <div className="row-actions">
        <button className="ghost small" onClick={() => onAnswer("cancel")}>
          Cancel
        </button>
        <button className="ghost small" onClick={() => onAnswer("decline")}>
          Decline
        </button>
        <button
          className="primary small"
          disabled={!("value" in parsed) || problems.length > 0}
          onClick={() => "value" in parsed && onAnswer("accept", parsed.value as Record<string, unknown>)}
        >
          Accept
        </button>
      </div>
    </div>
  );
}
