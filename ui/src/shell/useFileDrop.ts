import { useEffect, useState } from "react";
import type { SetupSource } from "../dialogs/SetupImportDialog";

function carriesFiles(event: DragEvent): boolean {
  return event.dataTransfer?.types.includes("Files") ?? false;
}

// A file dropped anywhere on the window is a setup file to import (the import says so when it
// isn't one). Whether a file is being dragged over the window, for the hint that says so.
export function useFileDrop(onFile: (source: SetupSource) => void): boolean {
  const [over, setOver] = useState(false);
  useEffect(() => {
    let depth = 0;  // enter and leave come for every element crossed
    const enter = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      depth += 1;
      setOver(true);
    };
    const leave = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      depth = Math.max(0, depth - 1);
      if (depth === 0) setOver(false);
    };
    // Without this the web view opens the dropped file in place of the page.
    const overWindow = (event: DragEvent) => {
      if (carriesFiles(event)) event.preventDefault();
    };
    const drop = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      depth = 0;
      setOver(false);
      const file = event.dataTransfer?.files[0];
      if (file) void file.text().then((text) => onFile({ name: file.name, file: { text } }));
    };
    window.addEventListener("dragenter", enter);
    window.addEventListener("dragleave", leave);
    window.addEventListener("dragover", overWindow);
    window.addEventListener("drop", drop);
    return () => {
      window.removeEventListener("dragenter", enter);
      window.removeEventListener("dragleave", leave);
      window.removeEventListener("dragover", overWindow);
      window.removeEventListener("drop", drop);
    };
  }, [onFile]);
  return over;
}
