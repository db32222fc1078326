import pkg from "../package.json";

export const product = {
  name: "Tamberlo",
  version: pkg.version,
  /** The video that shows the slide-show annotation; a fixed https address, opened by the shell's opener. */
  presentationTutorialUrl: "https://www.tamberlo.example/tutorials/presentation",
} as const;
