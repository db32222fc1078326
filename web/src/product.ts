import pkg from "../package.json";

export const product = {
  name: "Tamberlo",
  version: pkg.version,
} as const;
