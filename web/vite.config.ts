import { cp } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { tanstackRouter } from "@tanstack/router-plugin/vite";
import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { WHITEBOARD_KIT_BASE, whiteboardKitFiles } from "./src/whiteboard-kit/assets.ts";

const here = dirname(fileURLToPath(import.meta.url));

// The whiteboard kit's fonts, icons and translations are served from our own assets, never
// fetched; only the files its asset URLs name are copied (the program embeds all of dist).
function whiteboardKitAssets(): Plugin {
  const source = join(here, "node_modules/@tldraw/assets");
  return {
    name: "whiteboard-kit-assets",
    apply: "build",
    async writeBundle(options) {
      const out = join(options.dir ?? join(here, "dist"), WHITEBOARD_KIT_BASE);
      for (const file of whiteboardKitFiles()) await cp(join(source, file), join(out, file));
    },
  };
}

// The drawing harness is a page for tests only: `vite build --mode harness` builds it alone,
// into its own folder, so it never ships with the program's pages.
export default defineConfig(({ mode }) => ({
  // The distribution channel of this build; the installation report sends it.
  define: { __TAMBERLO_BUILD_CHANNEL__: JSON.stringify(process.env.TAMBERLO_BUILD_CHANNEL ?? "normal") },
  plugins: [
    tanstackRouter({ target: "react", autoCodeSplitting: true, routesDirectory: "src/routes", generatedRouteTree: "src/routeTree.gen.ts" }),
    react(),
    whiteboardKitAssets(),
  ],
  build: {
    ...(mode === "harness"
      ? { outDir: "dist-harness", emptyOutDir: true, rollupOptions: { input: { drawing: join(here, "src/harness/index.html"), ink: join(here, "src/harness/ink.html") } } }
      : { outDir: "dist", emptyOutDir: true }),
    // The drawing kit's chunk alone is about 1 MB; the program loads its pages from its own
    // assets, never over a network, so that size is no warning.
    chunkSizeWarningLimit: 1536,
  },
  test: {
    include: ["src/**/*.test.{ts,tsx}"],
    environment: "node",
    // A ceiling, not a wait: a case that ends does so whatever the machine's load.
    testTimeout: 30_000,
  },
}));
