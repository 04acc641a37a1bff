import { useEffect, useLayoutEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";

interface Props {
  label: string;
  size?: "small" | "normal" | "drawer";
  // Closing by a press on the overlay or Escape; without it the dialog stays until its buttons close it.
  onDismiss?: () => void;
  // Enter in a one-line field runs the dialog's main action, when it may run.
  onEnter?: () => void;
  // Where the focus goes on closing when the control that opened the dialog is gone (a renamed row).
  returnFocus?: () => HTMLElement | null;
  head: ReactNode;
  foot?: ReactNode;
  children: ReactNode;
}

const focusable =
  "input:not([disabled]), textarea:not([disabled]), select:not([disabled]), button:not([disabled]), [href], summary, [tabindex]:not([tabindex='-1'])";

function focusInside(box: HTMLElement | null) {
  const preferred = box?.querySelector<HTMLElement>("[data-autofocus]");
  const first = box?.querySelector<HTMLElement>(focusable);
  (preferred ?? first ?? box)?.focus();
}

function isOneLineField(target: EventTarget | null): boolean {
  return target instanceof HTMLInputElement && !["checkbox", "radio", "button", "submit", "file"].includes(target.type);
}

// Tab and Shift+Tab go round the dialog's own controls, never behind it. Between its first and
// last control the browser moves the focus itself, so the focus ring shows as for any Tab (a
// focus moved by a script after a mouse click shows none); round the ends the dialog moves it and
// marks it to show the ring.
function keepTabInside(event: KeyboardEvent, box: HTMLElement) {
  const controls = [...box.querySelectorAll<HTMLElement>(focusable)];
  if (controls.length === 0) return;
  const at = controls.indexOf(document.activeElement as HTMLElement);
  const wraps = at === -1 || (event.shiftKey ? at === 0 : at === controls.length - 1);
  if (!wraps) return;
  event.preventDefault();
  const next = controls[event.shiftKey ? controls.length - 1 : 0];
  next.setAttribute("data-focus-ring", "");
  next.addEventListener("blur", () => next.removeAttribute("data-focus-ring"), { once: true });
  next.focus();
}

// A modal (the WAI-ARIA dialog pattern): it takes the focus when it opens, keeps it inside while
// open (also when the focused control disappears or is disabled) and gives it back when it closes.
export function Dialog({ label, size = "normal", onDismiss, onEnter, returnFocus, head, foot, children }: Props) {
  const box = useRef<HTMLDivElement>(null);
  const fallback = useRef(returnFocus);
  fallback.current = returnFocus;
  // Runs before the refocusing below, so that it still sees the control that opened the dialog.
  useLayoutEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    focusInside(box.current);
    return () => {
      if (previous?.isConnected) previous.focus();
      // The list answers the change that closed the dialog in the same moment, which may take the
      // control away: once it has, the focus that fell to the page goes where the dialog says.
      const later = fallback.current;
      // A timer, not an animation frame: frames pause while the window is hidden.
      window.setTimeout(() => {
        const active = document.activeElement;
        if (active && active !== document.body && active.isConnected) return;
        later?.()?.focus();
      });
    };
  }, []);
  useLayoutEffect(() => {
    const active = document.activeElement as HTMLElement | null;
    const lost = !active || !box.current?.contains(active) || (active as HTMLButtonElement).disabled;
    if (lost && box.current?.isConnected) focusInside(box.current);
  });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // A dialog opened over this one answers the keys while the focus is in it.
      const owner = (document.activeElement as HTMLElement | null)?.closest("[role=dialog]");
      if (owner && owner !== box.current) return;
      if (event.key === "Escape" && onDismiss) onDismiss();
      if (event.key === "Enter" && onEnter && isOneLineField(event.target) && box.current?.contains(event.target as Node) && !event.isComposing) {
        event.preventDefault();
        onEnter();
      }
      if (event.key === "Tab" && box.current) keepTabInside(event, box.current);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onDismiss, onEnter]);
  // Drawn at the page's end, so a dialog opened from inside another stands over it whole.
  return createPortal(
    <div
      className="overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onDismiss?.();
      }}
    >
      <div ref={box} className={`dialog ${size}`} role="dialog" aria-modal="true" aria-label={label} tabIndex={-1}>
        <div className="dialog-head">{head}</div>
        {/* A control that gets the focus is shown whole, not left half under the dialog's foot. */}
        <div className="dialog-body" onFocus={(event) => event.target.scrollIntoView?.({ block: "nearest" })}>
          {children}
        </div>
        {foot && <div className="dialog-foot">{foot}</div>}
      </div>
    </div>,
    document.body,
  );
}
