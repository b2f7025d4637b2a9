import { createHash } from "node:crypto";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import type { Plugin, Rollup } from "vite";

const FONT_FILE = /\.(ttf|otf|woff2?)$/i;

// The main window's root and its prepared start are imported only once the entry's modules have
// loaded and run; announcing their modules from the page's head lets the host serve them while the
// page still parses the entry. Only the main window does: the other windows never load that root.
// The announcing script is a file of its own, since the pages run no inline script.
const MAIN_WINDOW_ROOTS = [/\/src\/App\.tsx$/, /\/src\/features\/app\/preparedStart\.ts$/];

function mainWindowPreloads(): Plugin {
  return {
    name: "main-window-preloads",
    apply: "build",
    enforce: "post",
    generateBundle: {
      order: "post",
      handler(_options, bundle) {
        const page = bundle["index.html"];
        if (page?.type !== "asset") throw new Error("main-window-preloads: the build has no index.html");
        const chunks = Object.values(bundle).filter((item): item is Rollup.OutputChunk => item.type === "chunk");
        const byName = new Map(chunks.map((chunk) => [chunk.fileName, chunk]));
        const closure = (roots: Rollup.OutputChunk[]) => {
          const seen = new Set<string>();
          const stack = roots.map((chunk) => chunk.fileName);
          while (stack.length > 0) {
            const name = stack.pop()!;
            if (seen.has(name)) continue;
            seen.add(name);
            stack.push(...(byName.get(name)?.imports ?? []));
          }
          return seen;
        };
        const entry = closure(chunks.filter((chunk) => chunk.isEntry));
        const roots = chunks.filter((chunk) => MAIN_WINDOW_ROOTS.some((pattern) => pattern.test(chunk.facadeModuleId ?? "")));
        // A root renamed or moved must not silently end the preloads.
        if (roots.length !== MAIN_WINDOW_ROOTS.length) throw new Error("main-window-preloads: the main window's root chunks were not found");
        const files = [...closure(roots)].filter((name) => !entry.has(name)).sort();
        const script = `if(window.__MARROWLARK_WINDOW_LABEL__==="main")for(const f of ${JSON.stringify(files)}){const l=document.createElement("link");l.rel="modulepreload";l.crossOrigin="";l.href="/"+f;document.head.appendChild(l)}\n`;
        const fileName = `assets/main-preloads-${createHash("sha256").update(script).digest("hex").slice(0, 8)}.js`;
        this.emitFile({ type: "asset", fileName, source: script });
        const html = typeof page.source === "string" ? page.source : new TextDecoder().decode(page.source);
        if (!html.includes("</head>")) throw new Error("main-window-preloads: index.html has no </head>");
        page.source = html.replace("</head>", `  <script src="/${fileName}"></script>\n  </head>`);
      },
    },
  };
}

// The host packs dist/ into the executable; the dev server serves the same files on port 1422.
export default defineConfig({
  plugins: [react(), mainWindowPreloads()],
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
