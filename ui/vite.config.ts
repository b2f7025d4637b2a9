import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

const FONT_FILE = /\.(ttf|otf|woff2?)$/i;

// The host packs dist/ into the executable; the dev server serves the same files on port 1422.
export default defineConfig({
  plugins: [react()],
  clearScreen: false,
  // Translation tables and other large JSON load as JSON.parse of one string: the engine reads that
  // several times faster than the same data as an object literal in script.
  json: { stringify: true, namedExports: false },
  server: { host: "127.0.0.1", port: 1422, strictPort: true },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    target: "es2022",
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      output: {
        // Font files keep their own names (the saxMono licence allows no renaming).
        assetFileNames(info: { names?: string[]; name?: string }) {
          const name = info.names?.[0] ?? info.name ?? "";
          return FONT_FILE.test(name) ? "assets/fonts/[name][extname]" : "assets/[name]-[hash][extname]";
        },
        // The component library is split by use, like the code: a window loads only the components
        // it draws (the main window none of the settings window's sliders and pickers).
        manualChunks(id: string) {
          if (id.includes("node_modules/@xterm/")) return "xterm-vendor";
          return undefined;
        },
      },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.{ts,tsx}"],
    // No file may leave a timer running past its end (the guard goes first, so it checks last);
    // components read their texts from the translation tables, as in every window.
    setupFiles: ["src/testTimerGuard.ts", "src/testSetup.ts"],
  },
});
