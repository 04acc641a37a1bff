import { useEffect, useState } from "react";

// Whole seconds since the component started showing a wait, counted while it lasts.
export function useElapsed(waiting: boolean): number {
  const [seconds, setSeconds] = useState(0);
  useEffect(() => {
    setSeconds(0);
    if (!waiting) return;
    const start = Date.now();
    const timer = window.setInterval(() => setSeconds(Math.floor((Date.now() - start) / 1000)), 1000);
    return () => window.clearInterval(timer);
  }, [waiting]);
  return seconds;
}
