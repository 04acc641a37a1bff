// The shell's bridge into the page: present only inside the application window.

export interface MorvaneBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  readClipboardText(): Promise<string | null>;
}

declare global {
  interface Window {
    morvane?: MorvaneBridge;
  }
}

export function bridge(): MorvaneBridge | undefined {
  return window.morvane;
}

export function hasBridge(): boolean {
  return typeof window.morvane?.invoke === "function";
}
