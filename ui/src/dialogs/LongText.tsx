import { useState } from "react";

// Texts from a server are shown up to this many characters until the user asks for the rest:
// a description of a megabyte would otherwise take the window's time at every draw.
export const shownCharacters = 2000;

interface Props {
  text: string;
  className?: string;
  id?: string;
  // Preformatted texts (a tool's answer, a schema) keep their lines.
  pre?: boolean;
  // A paragraph of its own rather than words in a line.
  block?: boolean;
  limit?: number;
}

export function LongText({ text, className, id, pre = false, block = false, limit = shownCharacters }: Props) {
  const [whole, setWhole] = useState(false);
  const Tag = pre ? "pre" : block ? "div" : "span";
  if (whole || text.length <= limit) {
    return (
      <Tag className={className} id={id}>
        {text}
      </Tag>
    );
  }
  return (
    <Tag className={className} id={id}>
      {text.slice(0, limit)}…{" "}
      <button className="link" onClick={() => setWhole(true)}>
        Show all {text.length.toLocaleString("en-US")} characters
      </button>
    </Tag>
  );
}
