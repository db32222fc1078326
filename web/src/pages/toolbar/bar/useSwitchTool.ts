import { useStore } from "jotai";
import { useEffect } from "react";
import { switchTool } from "./actions";
import { barDeps } from "./bar-deps";

declare global {
  interface Window {
    switchTool?: (name: unknown, traceId?: unknown) => void;
  }
}

/** Defines window.switchTool while the ball is mounted; the native side calls it by name. */
export function useSwitchTool(): void {
  const store = useStore();
  useEffect(() => {
    const deps = barDeps(store);
    const fn = (name: unknown, traceId?: unknown) => {
      // Only text reaches the rules: anything else names no tool.
      if (typeof name !== "string") return;
      void switchTool(deps, name, typeof traceId === "string" ? traceId : undefined).catch((e) => console.error("switchTool failed", e));
    };
    window.switchTool = fn;
    return () => {
      if (window.switchTool === fn) delete window.switchTool;
    };
  }, [store]);
}
