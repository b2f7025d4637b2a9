// Builds the benchmark page with the interface's own Vite: one script that mounts a real terminal
// pane in the running program's main window (injected through WebDriver), with a probe around
// the widget. Output: build/bench-throughput/bench.js and its style sheet.
import { fileURLToPath, pathToFileURL } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const ui = fileURLToPath(new URL("../../ui/", import.meta.url));
const { build } = await import(pathToFileURL(`${ui}node_modules/vite/dist/node/index.js`).href);
const { default: react } = await import(pathToFileURL(`${ui}node_modules/@vitejs/plugin-react/dist/index.js`).href);

await build({
  configFile: false,
  root: ui,
  logLevel: "warn",
  plugins: [react()],
  define: { "process.env.NODE_ENV": JSON.stringify("production") },
  resolve: {
    alias: [
      // The pane's own import of its widget goes through the probe; the probe imports the
      // original by its full path, which this pattern does not match.
      { find: /^\.\/terminalWidget$/, replacement: `${here}widgetProbe.ts` },
      // The benchmark's files sit outside ui/, so their packages are looked up there by hand.
      { find: /^(react|react-dom|@xterm\/[a-z-]+)(\/.*)?$/, replacement: `${ui}node_modules/$1$2` },
    ],
  },
  build: {
    outDir: fileURLToPath(new URL("../../build/bench-throughput", import.meta.url)),
    emptyOutDir: true,
    target: "es2022",
    minify: true,
    cssCodeSplit: false,
    lib: { entry: `${here}entry.tsx`, formats: ["iife"], name: "MarrowlarkThroughputBench", fileName: () => "bench.js", cssFileName: "bench" },
  },
});
