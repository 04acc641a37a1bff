import { useEffect, useState } from "react";
import { loadTokenCounter, type TokenCounter } from "./contextCost";

// The tokenizer once its vocabulary has loaded; null until then (or when it can't load).
export function useTokenCounter(): TokenCounter | null {
  const [counter, setCounter] = useState<{ count: TokenCounter } | null>(null);
  useEffect(() => {
    let live = true;
    loadTokenCounter().then(
      (count) => live && setCounter({ count }),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return counter?.count ?? null;
}
