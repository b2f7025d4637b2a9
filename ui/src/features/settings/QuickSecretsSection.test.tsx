import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { inputLabelled, mountWithMantine } from "../../lib/testMount";
import { useConfigStore } from "../../stores/configStore";
import { autoLockMinutesFromField, QuickSecretsSection } from "./QuickSecretsSection";

let root: Root | null = null;

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  // A change the case made may still wait for its auto-save: saving now cancels that timer, which
  // would otherwise fire after the file's page is gone.
  await act(async () => void (await useConfigStore.getState().saveConfig()));
  document.body.innerHTML = "";
});

describe("Quick Secrets settings", () => {
  it("switches the vault on and offers the auto-lock time only while it is on", async () => {
    useConfigStore.getState().updateConfig({ features: { secretVaultEnabled: false } }, { persist: false, broadcast: false });
    root = await mountWithMantine(<QuickSecretsSection />);
    expect(inputLabelled("Quick Secrets Auto-Lock").disabled).toBe(true);
    await act(async () => inputLabelled("Enable Quick Secrets Vault").click());
    expect(useConfigStore.getState().config.features.secretVaultEnabled).toBe(true);
    expect(inputLabelled("Quick Secrets Auto-Lock").disabled).toBe(false);
  });

  it.each([
    ["300", 240],
    ["", 15],
    ["  ", 15],
    ["0", 0],
    ["7", 7],
    ["-4", 0],
    ["abc", 15],
    [30, 30],
  ])("the auto-lock field %j stores %s", (typed, stored) => {
    expect(autoLockMinutesFromField(typed)).toBe(stored);
  });
});
