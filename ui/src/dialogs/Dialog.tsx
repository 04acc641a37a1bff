import { useEffect, useRef, type ReactNode } from "react";

interface Props {
  label: string;
  size?: "small" | "normal" | "drawer";
  // Closing by a press on the overlay or Escape; without it the dialog stays until its buttons close it.
  onDismiss?: () => void;
  head: ReactNode;
  foot?: ReactNode;
  children: ReactNode;
}

// A modal that takes the focus when it opens and gives it back when it closes.
export function Dialog({ label, size = "normal", onDismiss, head, foot, children }: Props) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    const preferred = box.current?.querySelector<HTMLElement>("[data-autofocus]");
    const first = box.current?.querySelector<HTMLElement>("input, textarea, select, button:not([disabled])");
    (preferred ?? first ?? box.current)?.focus();
    return () => previous?.focus?.();
  }, []);
  useEffect(() => {
    if (!onDismiss) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onDismiss();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onDismiss]);
  return (
    <div
      className="overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onDismiss?.();
      }}
    >
      <div ref={box} className={`dialog ${size}`} role="dialog" aria-modal="true" aria-label={label} tabIndex={-1}>
        <div className="dialog-head">{head}</div>
        <div className="dialog-body">{children}</div>
        {foot && <div className="dialog-foot">{foot}</div>}
      </div>
    </div>
  );
}
