import { useCallback, useEffect, useRef, useState } from "react";

export interface Toast {
  text: string;
  bad: boolean;
}

// One toast at a time; each hides itself after its own time unless a newer one replaced it.
export function useToast() {
  const [toast, setToast] = useState<Toast | null>(null);
  const latest = useRef<string | null>(null);
  const timers = useRef<number[]>([]);
  useEffect(() => () => timers.current.forEach((timer) => window.clearTimeout(timer)), []);
  // long: a sentence to read, not a glance: it stays as long as a failure does.
  const showToast = useCallback((text: string, bad = false, long = false) => {
    latest.current = text;
    setToast({ text, bad });
    const timer = window.setTimeout(
      () => {
        if (latest.current !== text) return;
        latest.current = null;
        setToast(null);
      },
      bad || long ? 8000 : 3500,
    );
    timers.current.push(timer);
  }, []);
  return { toast, showToast };
}
