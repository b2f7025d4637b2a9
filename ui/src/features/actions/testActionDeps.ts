// Fake dependencies for the main window's actions in tests: each call is written down as a line.
import { zoomFontSize } from "../terminal/fontZoom";
import type { MainWindowActionDeps } from "./mainWindowActions";

/** Writes each call into `did`; the active tab is "t1" of ["t1"], the font size 14, unless `over` says otherwise. */
export function recordingActionDeps(did: string[], over: Partial<MainWindowActionDeps> = {}): MainWindowActionDeps {
  return {
    tabIds: () => ["t1"],
    activeTabId: () => "t1",
    addTab: async () => void did.push("addTab"),
    removeTab: (tab) => void did.push(`removeTab ${tab}`),
    focusTab: (tab) => void did.push(`focusTab ${tab}`),
    splitPane: async (orientation) => void did.push(`splitPane ${orientation}`),
    toggleSplit: async () => void did.push("toggleSplit"),
    copySelection: () => "selected",
    pasteText: (tab, text) => void did.push(`paste ${tab} ${text}`),
    clear: (tab) => void did.push(`clear ${tab}`),
    selectAll: (tab) => void did.push(`selectAll ${tab}`),
    readClipboard: async () => "clip",
    writeClipboard: async (text) => void did.push(`writeClipboard ${text}`),
    showSettings: (tab) => void did.push(`showSettings ${tab ?? "(default)"}`),
    openAbout: () => void did.push("openAbout"),
    terminalFontSize: () => 14,
    zoomFontSize,
    setTerminalFontSize: (size) => void did.push(`fontSize ${size}`),
    openInstallGuide: () => void did.push("openInstallGuide"),
    coolStuffLink: (id) => ({ label: `Label of ${id}`, url: `https://example.test/${id}` }),
    openExternalLink: async (url) => void did.push(`open ${url}`),
    notify: (color, message) => void did.push(`notify ${color} ${message}`),
    ...over,
  };
}
