import type { GeneratedCommandMap } from "./commands.gen";

export type * from "./commands.gen";

/**
 * Argument and result types of native commands, by name, from the generated command table
 * (commands.gen.ts), so `invoke` checks the commands it knows and stays loose for the others.
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface CommandMap extends GeneratedCommandMap {}

export type CommandArgs<C extends string> = C extends keyof CommandMap
  ? CommandMap[C] extends { args: infer A }
    ? A
    : Record<string, unknown>
  : Record<string, unknown>;

export type CommandResult<C extends string> = C extends keyof CommandMap
  ? CommandMap[C] extends { result: infer R }
    ? R
    : unknown
  : unknown;
