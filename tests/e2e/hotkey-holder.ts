import { expect } from "@playwright/test";
import { join } from "node:path";
import { root, wine } from "./desktop-program";

const holderExe = process.env.TAMBERLO_HOTKEY_HOLDER ?? join(root, "build/windows/tests/hotkey/hotkey_holder.exe");

/** A program that holds one combination; it prints a line for each thing it has done. */
export type Holder = {
  /** Waits until the holder has printed `line` `count` times in all ("registered", "hotkey", "released"). */
  said(line: string, count?: number): Promise<void>;
  /** How many times it has printed `line` so far. */
  count(line: string): number;
};

/**
 * Starts a holder of MODIFIERS+KEY (for up to a minute, or until QUIT_EVENT is set) and waits
 * until the system has given it the combination.
 */
export async function holdCombination(modifiers: number, key: number, readyEvent: string, quitEvent: string): Promise<Holder> {
  const run = wine([holderExe, String(modifiers), String(key), readyEvent, quitEvent]);
  let output = "";
  let ended: number | null = null;
  run.stdout!.on("data", (chunk) => (output += chunk));
  run.stderr!.on("data", (chunk) => (output += chunk));
  run.on("exit", (code) => (ended = code ?? -1));
  const count = (line: string) => output.split(/\r?\n/).filter((said) => said === line).length;
  const said = async (line: string, times = 1) => {
    await expect
      .poll(() => {
        // A holder that ended without the line will never print it.
        if (count(line) < times && ended !== null) throw new Error(`hotkey_holder ended (${ended}) without "${line}": ${output}`);
        return count(line);
      }, { message: `hotkey_holder: "${line}" ×${times}`, timeout: 60_000 })
      .toBeGreaterThanOrEqual(times);
  };
  await said("registered");
  return { said, count };
}
