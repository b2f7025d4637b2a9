// The Quick Secrets panel of the left dock: creates, unlocks and locks the vault, lists the
// entries by label, adds and deletes them, and types one into the active tab with a click. A
// secret typed from here is written to the terminal only: it is not recorded as the tab's input,
// shown, logged, copied or put into a usage event.
import { ActionIcon, Button, Checkbox, Textarea, TextInput } from "@mantine/core";
import { IconLock, IconLockOpen, IconPlus, IconTrash, IconX } from "@tabler/icons-react";
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { errorMessageOf } from "../../lib/errors";
import { trackEvent, type UsageProps } from "../../lib/usage";
import { LazyTooltip } from "../../lib/lazyTooltip";
import { PANE_BUTTON } from "../../lib/paneControls";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore } from "../../stores/tabStore";
import { MIN_UNLOCK_CODE_LENGTH, type VaultEntry } from "./vaultCrypto";
import { effectiveAutoLockMinutes, useVaultStore } from "./vaultStore";
import "./secretVault.css";

const SURFACE = "secret-vault";
/** The panel's height within the left dock, as the layout's load rule holds it. */
export const SECRET_DOCK_HEIGHT_MIN = 160;
export const SECRET_DOCK_HEIGHT_MAX = 420;
const TYPE_FAILED = "Could not type the secret into the terminal.";

function track(name: string, props: Omit<UsageProps, "surface"> = {}): void {
  trackEvent(name, { surface: SURFACE, ...props });
}

/** "Auto-lock 15m", "Manual lock only", or nothing for a negative setting. */
export function autoLockText(t: TFunction, setting: unknown): string | null {
  if (typeof setting === "number" && setting < 0) return null;
  const minutes = effectiveAutoLockMinutes(setting);
  return minutes === 0 ? t("secretVault.manualLockOnly") : t("secretVault.autoLock", { minutes });
}

/** Writes the entry into the active tab without recording it as the tab's input. */
async function typeEntry(entry: VaultEntry): Promise<string | null> {
  if (!useVaultStore.getState().checkAutoLock()) return null;
  const tabs = useTabStore.getState();
  if (!tabs.activeTabId) return null;
  try {
    await tabs.writeToTab(tabs.activeTabId, entry.sendEnter ? `${entry.secret}\r` : entry.secret, { recordInput: false });
  } catch (error) {
    return errorMessageOf(error, TYPE_FAILED);
  }
  track("secret_pasted", { success: true, mode: entry.sendEnter ? "run" : "type-only" });
  return null;
}

type CodeFieldProps = {
  label: string;
  autoComplete: "new-password" | "current-password";
  value: string;
  onChange(value: string): void;
  onSubmit(): void;
};

/** A masked unlock-code field; Enter submits. */
function CodeField({ label, autoComplete, value, onChange, onSubmit }: CodeFieldProps) {
  return (
    <TextInput
      size="xs"
      type="password"
      autoComplete={autoComplete}
      label={label}
      value={value}
      onChange={(e) => onChange(e.currentTarget.value)}
      onKeyDown={(e: KeyboardEvent) => {
        if (e.key === "Enter" && !e.nativeEvent.isComposing) {
          e.preventDefault();
          onSubmit();
        }
      }}
    />
  );
}

export function QuickSecretsPanel() {
  const { t } = useTranslation();
  const status = useVaultStore((s) => s.status);
  const entries = useVaultStore((s) => s.entries);
  const isBusy = useVaultStore((s) => s.isBusy);
  const storeError = useVaultStore((s) => s.error);
  const minutes = useConfigStore((s) => s.config.features.secretVaultAutoLockMinutes);
  const activeTabId = useTabStore((s) => s.activeTabId);

  const [newCode, setNewCode] = useState("");
  const [confirmCode, setConfirmCode] = useState("");
  const [unlockCode, setUnlockCode] = useState("");
  const [formOpen, setFormOpen] = useState(false);
  const [draftLabel, setDraftLabel] = useState("");
  const [draftSecret, setDraftSecret] = useState("");
  const [draftEnter, setDraftEnter] = useState(false);
  const [panelMessage, setPanelMessage] = useState<string | null>(null);

  const unlocked = status === "unlocked";

  // Shown: a fresh start, locked. Hidden (the vault switched off, the dock gone): locked.
  useEffect(() => {
    useVaultStore.getState().initialize();
    track("panel_opened", { panelName: SURFACE });
    return () => useVaultStore.getState().lockVault();
  }, []);

  useEffect(() => useVaultStore.getState().syncAutoLockTimer(), [unlocked, minutes, entries.length]);

  // Timers stall through sleep and throttling: the expiry is also checked whenever the window
  // comes back into view or focus.
  useEffect(() => {
    const check = () => useVaultStore.getState().checkAutoLock();
    window.addEventListener("focus", check);
    document.addEventListener("visibilitychange", check);
    return () => {
      window.removeEventListener("focus", check);
      document.removeEventListener("visibilitychange", check);
    };
  }, []);

  // Nothing typed into the form outlives the open vault.
  useEffect(() => {
    if (unlocked) return;
    setFormOpen(false);
    setDraftLabel("");
    setDraftSecret("");
    setDraftEnter(false);
  }, [unlocked]);

  const edited = (setter: (value: string) => void) => (value: string) => {
    setter(value);
    setPanelMessage(null);
    if (useVaultStore.getState().error !== null) useVaultStore.getState().clearError();
  };

  const canCreate = !isBusy && newCode.trim().length >= MIN_UNLOCK_CODE_LENGTH && newCode === confirmCode;
  const submitCreate = async () => {
    if (isBusy) return;
    if (newCode !== confirmCode) {
      setPanelMessage(t("secretVault.codesDoNotMatch"));
      return;
    }
    if (await useVaultStore.getState().createVault(newCode)) {
      setNewCode("");
      setConfirmCode("");
      track("secret_vault_created");
    }
  };

  const canUnlock = !isBusy && unlockCode.trim() !== "";
  const submitUnlock = async () => {
    if (!canUnlock) return;
    if (await useVaultStore.getState().unlockVault(unlockCode)) {
      setUnlockCode("");
      track("secret_vault_unlocked");
    }
  };

  const formShown = unlocked && (entries.length === 0 || formOpen);
  const canAdd = !isBusy && draftLabel.trim() !== "" && draftSecret !== "";
  const submitAdd = async () => {
    if (isBusy) return;
    if (await useVaultStore.getState().addEntry(draftLabel, draftSecret, draftEnter)) {
      setDraftLabel("");
      setDraftSecret("");
      setDraftEnter(false);
      setFormOpen(false);
      track("secret_saved");
    }
  };

  const lock = () => {
    useVaultStore.getState().lockVault();
    track("panel_toggled", { panelName: SURFACE, featureFlag: "locked" });
  };

  const remove = async (entry: VaultEntry) => {
    if (await useVaultStore.getState().removeEntry(entry.id)) track("secret_deleted");
  };

  const type = async (entry: VaultEntry) => {
    setPanelMessage(await typeEntry(entry));
  };

  const lockText = autoLockText(t, minutes);
  const message = panelMessage ?? storeError;

  return (
    <section className="quick-secrets" data-vault-status={status} aria-label={t("secretVault.title")}>
      <header className="quick-secrets-header">
        <span className="quick-secrets-title">{t("secretVault.title")}</span>
        {unlocked ? (
          <span className="quick-secrets-tools">
            <LazyTooltip label={formShown ? t("secretVault.hideAddForm") : t("secretVault.addSecret")}>
              <ActionIcon
                size="sm"
                variant="subtle"
                data-testid="vault-add-toggle"
                aria-label={formShown ? t("secretVault.hideAddSecretForm") : t("secretVault.addSecret")}
                onClick={() => setFormOpen(!formShown)}
              >
                {formShown ? <IconX size={14} /> : <IconPlus size={14} />}
              </ActionIcon>
            </LazyTooltip>
            <LazyTooltip label={t("secretVault.lockVault")}>
              <ActionIcon size="sm" variant="subtle" data-testid="vault-lock" aria-label={t("secretVault.lockSecretVault")} onClick={lock}>
                <IconLockOpen size={14} />
              </ActionIcon>
            </LazyTooltip>
          </span>
        ) : (
          <IconLock size={14} className="quick-secrets-lock-icon" aria-hidden />
        )}
      </header>

      <div className="quick-secrets-body">
        {status === "setup" && (
          <>
            <p className="quick-secrets-note">{t("secretVault.setupNote")}</p>
            <CodeField
              label={t("secretVault.chooseUnlockCode")}
              autoComplete="new-password"
              value={newCode}
              onChange={edited(setNewCode)}
              onSubmit={() => void submitCreate()}
            />
            <CodeField
              label={t("secretVault.confirmUnlockCode")}
              autoComplete="new-password"
              value={confirmCode}
              onChange={edited(setConfirmCode)}
              onSubmit={() => void submitCreate()}
            />
            <Button size="xs" data-testid="vault-create" disabled={!canCreate} onClick={() => void submitCreate()}>
              {t("secretVault.createVault")}
            </Button>
          </>
        )}

        {status === "locked" && (
          <>
            <p className="quick-secrets-note">
              {t("secretVault.lockedNote")}
              {lockText !== null && ` ${lockText}.`}
            </p>
            <CodeField
              label={t("secretVault.unlockCode")}
              autoComplete="current-password"
              value={unlockCode}
              onChange={edited(setUnlockCode)}
              onSubmit={() => void submitUnlock()}
            />
            <Button size="xs" data-testid="vault-unlock" disabled={!canUnlock} onClick={() => void submitUnlock()}>
              {t("secretVault.unlockVault")}
            </Button>
          </>
        )}

        {unlocked && (
          <>
            {lockText !== null && <p className="quick-secrets-note">{`${lockText}.`}</p>}
            {entries.length === 0 ? (
              <p className="quick-secrets-note">{t("secretVault.empty")}</p>
            ) : (
              <ul className="quick-secrets-entries">
                {entries.map((entry) => (
                  <li key={entry.id} className="quick-secrets-entry">
                    <button
                      type="button"
                      className="quick-secrets-entry-button"
                      data-testid="vault-entry"
                      disabled={!activeTabId || isBusy}
                      {...PANE_BUTTON}
                      onClick={() => void type(entry)}
                    >
                      <span className="quick-secrets-entry-label">{entry.label}</span>
                      <span className="quick-secrets-entry-caption">{entry.sendEnter ? t("secretVault.pasteEnter") : t("secretVault.pasteOnly")}</span>
                    </button>
                    <ActionIcon
                      size="sm"
                      color="red"
                      variant="subtle"
                      data-testid="vault-entry-delete"
                      disabled={isBusy}
                      aria-label={t("secretVault.deleteSecret", { label: entry.label })}
                      onClick={() => void remove(entry)}
                    >
                      <IconTrash size={14} />
                    </ActionIcon>
                  </li>
                ))}
              </ul>
            )}
            {formShown && (
              <div className="quick-secrets-form">
                <TextInput
                  size="xs"
                  label={t("secretVault.label")}
                  placeholder={t("secretVault.labelPlaceholder")}
                  value={draftLabel}
                  onChange={(e) => edited(setDraftLabel)(e.currentTarget.value)}
                />
                <Textarea
                  size="xs"
                  autosize
                  minRows={2}
                  maxRows={5}
                  spellCheck={false}
                  autoComplete="off"
                  label={t("secretVault.secretText")}
                  placeholder={t("secretVault.secretPlaceholder")}
                  value={draftSecret}
                  onChange={(e) => edited(setDraftSecret)(e.currentTarget.value)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
                      e.preventDefault();
                      void submitAdd();
                    }
                  }}
                />
                <Checkbox size="xs" label={t("secretVault.pressEnter")} checked={draftEnter} onChange={(e) => setDraftEnter(e.currentTarget.checked)} />
                <Button size="xs" data-testid="vault-add" disabled={!canAdd} onClick={() => void submitAdd()}>
                  {t("secretVault.addSecretButton")}
                </Button>
              </div>
            )}
          </>
        )}
      </div>

      {message !== null && (
        <p className="quick-secrets-message" role="alert">
          {message}
        </p>
      )}
    </section>
  );
}

/** Clamps a panel height to the bounds of the left dock's lower section. */
export function clampSecretDockHeight(height: number): number {
  return Math.min(Math.max(height, SECRET_DOCK_HEIGHT_MIN), SECRET_DOCK_HEIGHT_MAX);
}

/**
 * The left dock's lower section while the vault is switched on: a 6-pixel handle above the panel;
 * dragging it up makes the panel taller. Each move updates the layout, releasing saves it.
 */
export function QuickSecretsDockSection() {
  const enabled = useConfigStore((s) => s.config.features.secretVaultEnabled);
  const height = clampSecretDockHeight(useConfigStore((s) => s.config.layout.leftSecretDockHeight));
  const drag = useRef<{ startY: number; startHeight: number } | null>(null);

  if (!enabled) return null;

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    drag.current = { startY: event.clientY, startHeight: height };
    document.body.classList.add("quick-secrets-resizing");
    const move = (e: PointerEvent) => {
      if (!drag.current) return;
      const next = clampSecretDockHeight(drag.current.startHeight - (e.clientY - drag.current.startY));
      useConfigStore.getState().updateConfig({ layout: { leftSecretDockHeight: next } });
    };
    const up = () => {
      drag.current = null;
      document.body.classList.remove("quick-secrets-resizing");
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      void useConfigStore.getState().saveConfigOrNotify();
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return (
    <>
      <div className="quick-secrets-resize-handle" role="separator" aria-orientation="horizontal" onPointerDown={onPointerDown} />
      <div className="quick-secrets-dock" style={{ height }}>
        <QuickSecretsPanel />
      </div>
    </>
  );
}
