// The Advanced tab's Automation block: the control server's details, the installed helper files,
// and the texts an agent needs, each with a copy button.
import { Button, Code, Group, Stack, Text, Textarea } from "@mantine/core";
import { useEffect, type ReactNode } from "react";
import { create } from "zustand";
import { openExternalLink } from "../../host/commands";
import { notify } from "../../lib/notify";
import {
  failedAutomationBlock,
  formatCliHelpCommand,
  formatCliInstructions,
  formatMcpSetupBlock,
  helperFolder,
  INITIAL_AUTOMATION_BLOCK,
  loadAutomationInfo,
  MCP_HELPER_LOADING,
  MCP_HELPER_UNAVAILABLE,
  needsFirstLoad,
  reloadedAutomationBlock,
  refreshedAtText,
  type AutomationBlockState,
} from "../automation/automationInfo";
import { writeClipboard } from "../terminal/clipboard";
import { folderFileUrl } from "../themes/themeLibrary";
import { errorMessageOf } from "../../lib/errors";
import { SettingsGroup } from "./controls";

/** The block's state lives as long as the settings window, across tab changes. */
export const useAutomationBlock = create<AutomationBlockState & { reload(): Promise<void> }>((set, get) => ({
  ...INITIAL_AUTOMATION_BLOCK,
  async reload() {
    try {
      const info = await loadAutomationInfo();
      set(reloadedAutomationBlock(get(), info));
    } catch (error) {
      set(failedAutomationBlock(error));
    }
  },
}));

async function copyText(label: string, text: string): Promise<void> {
  try {
    await writeClipboard(text);
    notify("blue", `${label} copied to the clipboard.`);
  } catch {
    notify("red", `Could not copy ${label.toLowerCase()}.`);
  }
}

function Line({ label, children }: { label: string; children: ReactNode }) {
  return (
    <Text size="sm">
      {label}
      {children}
    </Text>
  );
}

function CopyArea({ caption, value, testId }: { caption: string; value: string; testId: string }) {
  return <Textarea label={caption} value={value} readOnly autosize minRows={2} maxRows={12} className="settings-automation-copy" data-testid={testId} />;
}

export function AutomationSection() {
  const { connection, install, mcpHelperText, lastError, reload } = useAutomationBlock();
  useEffect(() => {
    if (needsFirstLoad(useAutomationBlock.getState())) void useAutomationBlock.getState().reload();
  }, []);

  const mcpKnown = mcpHelperText !== MCP_HELPER_LOADING && mcpHelperText !== MCP_HELPER_UNAVAILABLE;
  const helpCommand = install ? formatCliHelpCommand(install.commandPath) : "";
  const instructions = connection && install ? formatCliInstructions(connection, install, mcpHelperText) : "";
  const mcpBlock = connection && mcpKnown ? formatMcpSetupBlock(connection, mcpHelperText) : "";
  const openFolder = async () => {
    if (!install) return;
    try {
      await openExternalLink(folderFileUrl(helperFolder(install.commandPath)));
    } catch (error) {
      notify("red", errorMessageOf(error, "Could not open the helper folder."));
    }
  };

  return (
    <SettingsGroup
      title="Automation"
      testId="settings-automation"
      note="TLDR: copy the CLI help command below into Claude Code, Codex CLI, Gemini CLI, or another agent to let it control this running app."
    >
      <details data-testid="settings-automation-details">
        <summary>Automation setup details</summary>
        <Stack gap={2} mt="xs">
          <Line label="Transport: ">Local loopback HTTP only</Line>
          <Line label="Status: ">{connection ? "Ready" : "Unavailable"}</Line>
          <Line label="Connected tabs: ">{connection?.connectedTabs ?? 0}</Line>
          <Line label="Base URL: ">
            <Code>{connection?.baseUrl || "Unknown"}</Code>
          </Line>
          <Line label="Token file: ">
            <Code>{connection?.infoPath || "Unknown"}</Code>
          </Line>
          <Line label="CLI command: ">
            <Code>{install?.commandPath || "Unknown"}</Code>
          </Line>
          <Line label="CLI help file: ">
            <Code>{install?.instructionsPath || "Unknown"}</Code>
          </Line>
          <Line label="MCP helper: ">
            <Code data-testid="settings-automation-mcp">{mcpHelperText}</Code>
          </Line>
          <Line label="Last refreshed: ">{refreshedAtText(connection?.updatedAtMs)}</Line>
          <Text size="sm">
            This local control server powers <Code>marrowlarkctl</Code> and future agent integrations. It listens on <Code>127.0.0.1</Code> only.
          </Text>
          <Text size="sm">If an agent gets lost, start with the CLI help command or the full instructions button below.</Text>
          {lastError && (
            <Text size="sm" c="red" data-testid="settings-automation-error">
              Last error: {lastError}
            </Text>
          )}
        </Stack>
      </details>
      <Group gap="xs">
        <Button size="xs" variant="light" onClick={() => void reload()} data-testid="settings-automation-refresh">
          Refresh Automation Info
        </Button>
        <Button size="xs" variant="light" disabled={!install} onClick={() => void openFolder()} data-testid="settings-automation-folder">
          Open ~/.marrowlark Folder
        </Button>
        <Button
          size="xs"
          variant="light"
          disabled={!install}
          onClick={() => void copyText("CLI help command", helpCommand)}
          data-testid="settings-automation-copy-help"
        >
          Copy CLI Help Command
        </Button>
        <Button
          size="xs"
          variant="light"
          disabled={!connection || !install}
          onClick={() => void copyText("CLI instructions", instructions)}
          data-testid="settings-automation-copy-instructions"
        >
          Copy CLI Instructions
        </Button>
        <Button
          size="xs"
          variant="light"
          disabled={!connection || !mcpKnown}
          onClick={() => void copyText("MCP setup block", mcpBlock)}
          data-testid="settings-automation-copy-mcp"
        >
          Copy MCP Setup Block
        </Button>
      </Group>
      {connection && install && (
        <>
          <CopyArea caption="CLI help command" value={helpCommand} testId="settings-automation-help-text" />
          <CopyArea caption="CLI instructions" value={instructions} testId="settings-automation-instructions-text" />
        </>
      )}
      {connection && mcpKnown && <CopyArea caption="MCP setup block (optional)" value={mcpBlock} testId="settings-automation-mcp-text" />}
    </SettingsGroup>
  );
}
