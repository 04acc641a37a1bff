import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { commands, errorText } from "../lib/commands";
import { maskText } from "../lib/masking";
import { Dialog } from "./Dialog";

export function LogDrawer({ name, onClose }: { name: string; onClose(): void }) {
  const [text, setText] = useState("Loading…");
  const block = useRef<HTMLPreElement>(null);
  const load = useCallback(async () => {
    try {
      setText(await commands.log(name));
    } catch (error) {
      setText(errorText(error));
    }
  }, [name]);
  useEffect(() => {
    setText("Loading…");
    void load();
  }, [load]);
  useLayoutEffect(() => {
    if (block.current) block.current.scrollTop = block.current.scrollHeight;
  }, [text]);
  return (
    <Dialog
      label="Server log"
      size="drawer"
      onDismiss={onClose}
      head={
        <>
          <h2>Log: {name}</h2>
          <span className="spacer" />
          <button className="ghost" onClick={() => void load()}>
            Refresh
          </button>
          <button className="ghost" onClick={onClose}>
            Close
          </button>
        </>
      }
    >
      <pre ref={block} className="log-text" data-testid="log-text">
        {maskText(text)}
      </pre>
    </Dialog>
  );
}
