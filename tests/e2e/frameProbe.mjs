// A page of another origin for a frame of the main window: it tries the host's handler directly,
// and the page's own relay through its parent, with a command that reads the control token and
// one that types into the shell of the PTY named by its `pty` query key. Everything it gets back
// is reported to `reportPath` on its own server; `extra` adds more script after the attempts.
export function frameProbePage(reportPath, extra = "") {
  return `<!doctype html><title>frame</title><script>
  const report = (what, value) => fetch(${JSON.stringify(reportPath)} + "?" + new URLSearchParams({ what, value: String(value) }));
  const handlers = window.webkit && window.webkit.messageHandlers;
  report("handler", typeof (handlers && handlers.marrowlark));
  const pty = Number(new URLSearchParams(location.search).get("pty"));
  const calls = [
    { cmd: "get_control_connection_info", args: {} },
    { cmd: "write_to_pty", args: { id: pty, data: "echo FRAME_$((6*7))\\r" } },
  ];
  for (const call of calls) {
    try {
      handlers.marrowlark.postMessage(JSON.stringify(call)).then(
        (value) => report("answer", value), (error) => report("answer", error));
    } catch (error) {
      report("refused", call.cmd);
    }
    try {
      parent.dispatchEvent(new CustomEvent("marrowlark:call", { detail: "1\\n" + JSON.stringify(call) }));
      report("relayed", call.cmd);
    } catch (error) {
      report("refused", call.cmd);
    }
  }
  ${extra}
  setTimeout(() => report("done", ""), 1000);
</script>`;
}
