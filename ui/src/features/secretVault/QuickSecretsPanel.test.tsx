import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost, type FakeHost } from "../../host/testHost";
import { mountWithMantine } from "../../lib/testMount";
import { trackEvent } from "../../lib/usage";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore, type TerminalTab } from "../../stores/tabStore";
import { useTerminalTextStore } from "../../stores/terminalTextStore";
import { QuickSecretsDockSection, QuickSecretsPanel } from "./QuickSecretsPanel";
import { VAULT_STORAGE_KEY } from "./vaultCrypto";
import { useVaultStore } from "./vaultStore";

vi.mock("../../lib/usage", () => ({ trackEvent: vi.fn() }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const SECRET = "s3cr3t pass phrase";
let root: Root | null = null;
let host: FakeHost;

const terminal = (id: string, ptyId: number, kind: TerminalTab["kind"] = "terminal"): TerminalTab => ({
  id,
  kind,
  ptyId,
  title: id,
  shell: "default",
  displayContent: null,
});

async function show() {
  root = await mountWithMantine(<QuickSecretsPanel />);
}

const panel = () => document.querySelector(".quick-secrets") as HTMLElement;
const byTestId = (id: string) => document.querySelector(`[data-testid="${id}"]`) as HTMLButtonElement;
const field = (labelText: string) => {
  const label = Array.from(document.querySelectorAll("label")).find((l) => l.textContent === labelText);
  return document.getElementById(label!.htmlFor) as HTMLInputElement | HTMLTextAreaElement;
};
async function type(labelText: string, text: string) {
  const input = field(labelText);
  const proto = input instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(proto, "value")!.set!.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const press = (labelText: string, init: KeyboardEventInit) =>
  act(async () => void field(labelText).dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, ...init })));
const click = (element: Element) => act(async () => (element as HTMLElement).click());
/** Waits out a key derivation, which runs outside React's act. */
const settled = () => act(() => vi.waitFor(() => expect(useVaultStore.getState().isBusy).toBe(false), { timeout: 10_000 }));
const events = () => vi.mocked(trackEvent).mock.calls;
const writes = () => host.calls.filter((call) => call.cmd === "write_to_pty").map((call) => call.args);

beforeEach(() => {
  localStorage.clear();
  host = installFakeHost("main");
  useConfigStore.getState().updateConfig({ features: { secretVaultEnabled: true, secretVaultAutoLockMinutes: 15 } }, { persist: false, broadcast: false });
  useTabStore.setState({ tabs: [terminal("t1", 7), terminal("d1", -1, "display")], activeTabId: "t1" });
  vi.mocked(trackEvent).mockClear();
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  useTabStore.getState().resetTabs();
  useTerminalTextStore.getState().resetSessions();
  setBridgeForTests(null);
  document.body.innerHTML = "";
});

describe("Quick Secrets panel", () => {
  it("creates a vault, adds a secret and types it into the active tab without recording it anywhere", async () => {
    await show();
    expect(panel().dataset.vaultStatus).toBe("setup");
    expect(events()).toEqual([["panel_opened", { surface: "secret-vault", panelName: "secret-vault" }]]);

    await type("Choose unlock code", "passphrase");
    await type("Confirm unlock code", "passphrasf");
    expect(byTestId("vault-create").disabled).toBe(true);
    await press("Confirm unlock code", { key: "Enter" });
    expect(panel().textContent).toContain("Unlock codes do not match yet.");
    await type("Confirm unlock code", "passphrase");
    expect(panel().textContent).not.toContain("Unlock codes do not match yet.");
    await click(byTestId("vault-create"));
    await settled();
    expect(panel().dataset.vaultStatus).toBe("unlocked");
    expect(panel().textContent).toContain("Auto-lock 15m.");
    expect(panel().textContent).toContain("No secrets saved yet.");

    // The empty vault opens the add form by itself; Ctrl+Enter in the secret field submits.
    await type("Label", "prod sudo");
    await type("Secret text", SECRET);
    await click(field("Press Enter after pasting"));
    await press("Secret text", { key: "Enter", ctrlKey: true });
    await settled();
    const entry = byTestId("vault-entry");
    expect(entry.textContent).toBe("prod sudopaste + enter");
    expect(document.querySelector(".quick-secrets-form")).toBeNull();

    await click(entry);
    await vi.waitFor(() => expect(writes()).toEqual([{ id: 7, data: `${SECRET}\r`, recordInput: false }]));
    expect(useTerminalTextStore.getState().sessions.t1?.lastInput ?? "").toBe("");
    expect(panel().textContent).not.toContain(SECRET);
    expect(localStorage.getItem(VAULT_STORAGE_KEY)).not.toContain("prod sudo");
    expect(events().map(([name]) => name)).toEqual(["panel_opened", "secret_vault_created", "secret_saved", "secret_pasted"]);
    expect(events().at(-1)).toEqual(["secret_pasted", { surface: "secret-vault", success: true, mode: "run" }]);
    expect(JSON.stringify(events())).not.toContain("s3cr3t");
  });

  it("types an entry without Enter as it is, nothing into a display tab, and offers no entry without an active tab", async () => {
    await show();
    await type("Choose unlock code", "passphrase");
    await type("Confirm unlock code", "passphrase");
    await press("Confirm unlock code", { key: "Enter" });
    await settled();
    await type("Label", "token");
    await type("Secret text", "tok");
    await click(byTestId("vault-add"));
    await settled();

    await act(async () => useTabStore.setState({ activeTabId: "d1" }));
    await click(byTestId("vault-entry"));
    await vi.waitFor(() => expect(panel().textContent).toContain("Display tabs do not accept terminal input."));
    expect(writes()).toEqual([]);
    expect(events().map(([name]) => name)).not.toContain("secret_pasted");

    await act(async () => useTabStore.setState({ activeTabId: "t1" }));
    await click(byTestId("vault-entry"));
    await vi.waitFor(() => expect(writes()).toEqual([{ id: 7, data: "tok", recordInput: false }]));
    expect(events().at(-1)).toEqual(["secret_pasted", { surface: "secret-vault", success: true, mode: "type-only" }]);

    await act(async () => useTabStore.setState({ activeTabId: null }));
    expect(byTestId("vault-entry").disabled).toBe(true);

    await click(byTestId("vault-entry-delete"));
    await settled();
    expect(document.querySelector('[data-testid="vault-entry"]')).toBeNull();
    expect(events().at(-1)).toEqual(["secret_deleted", { surface: "secret-vault" }]);
  });

  it("shown again, or after its time passed while no timer fired, asks for the code", async () => {
    useConfigStore.getState().updateConfig({ features: { secretVaultAutoLockMinutes: 1 } }, { persist: false, broadcast: false });
    await show();
    await type("Choose unlock code", "passphrase");
    await type("Confirm unlock code", "passphrase");
    await click(byTestId("vault-create"));
    await settled();
    expect(panel().dataset.vaultStatus).toBe("unlocked");

    await act(async () => root?.unmount());
    await show();
    expect(panel().dataset.vaultStatus).toBe("locked");
    expect(panel().textContent).toContain("Unlock the vault to paste a saved secret into the active terminal. Auto-lock 1m.");
    expect(byTestId("vault-unlock").disabled).toBe(true);
    await type("Unlock code", "  passphrase ");
    await press("Unlock code", { key: "Enter" });
    await settled();
    expect(panel().dataset.vaultStatus).toBe("unlocked");

    // The countdown's timer is late; the window coming back into focus finds the time passed.
    const now = Date.now();
    const clock = vi.spyOn(Date, "now").mockReturnValue(now + 61_000);
    await act(async () => void window.dispatchEvent(new Event("focus")));
    clock.mockRestore();
    expect(panel().dataset.vaultStatus).toBe("locked");

    await type("Unlock code", "passphrase");
    await click(byTestId("vault-unlock"));
    await settled();
    await click(byTestId("vault-lock"));
    expect(panel().dataset.vaultStatus).toBe("locked");
    expect(events().at(-1)).toEqual(["panel_toggled", { surface: "secret-vault", panelName: "secret-vault", featureFlag: "locked" }]);
  });

  it("switched off while open, hides the panel and locks the vault", async () => {
    root = await mountWithMantine(<QuickSecretsDockSection />);
    await type("Choose unlock code", "passphrase");
    await type("Confirm unlock code", "passphrase");
    await click(byTestId("vault-create"));
    await settled();
    expect(useVaultStore.getState().status).toBe("unlocked");
    await act(async () => useConfigStore.getState().updateConfig({ features: { secretVaultEnabled: false } }, { persist: false, broadcast: false }));
    expect(panel()).toBeNull();
    expect(useVaultStore.getState()).toMatchObject({ status: "locked", entries: [] });
  });
});
