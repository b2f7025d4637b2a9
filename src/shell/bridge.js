// Injected at document start into the application's own pages: the page's only way to the host.
(() => {
  "use strict";
  if (window.__MARROWLARK_BRIDGE__) return;

  const listeners = new Map();
  let ready = false;

  // Calls go to the relay in the host's script world as "<id>\n<message>" events on this window;
  // answers come back the same way.
  const pending = new Map();
  let lastCallId = 0;
  window.addEventListener("marrowlark:answer", (event) => {
    const text = event.detail;
    if (typeof text !== "string") return;
    const split = text.indexOf("\n");
    const settle = pending.get(text.slice(0, split));
    if (!settle) return;
    pending.delete(text.slice(0, split));
    settle(text.slice(split + 1));
  });

  const send = (cmd, args) =>
    new Promise((resolve, reject) => {
      const message = JSON.stringify({ cmd, args: args === undefined ? {} : args });
      const id = String((lastCallId += 1));
      pending.set(id, (text) => {
        const answer = JSON.parse(text);
        // A failed command rejects with the error string itself.
        if (answer.ok) resolve(answer.value);
        else reject(answer.error);
      });
      window.dispatchEvent(new CustomEvent("marrowlark:call", { detail: id + "\n" + message }));
    });

  const bridge = {
    windowLabel: String(window.__MARROWLARK_WINDOW_LABEL__ || ""),
    invoke: send,
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      if (!ready) {
        // The host queues events until the page has a listener, so none are lost at start.
        ready = true;
        send("event:listen", { event }).catch(() => {});
      }
      return () => {
        set.delete(handler);
        if (set.size === 0) listeners.delete(event);
      };
    },
    deliver(batch) {
      for (let i = 0; i < batch.length; i += 1) {
        // Host events carry no sender; window events carry the sending window's label.
        const [event, payload, source] = batch[i];
        const message = source === undefined ? { event, payload } : { event, payload, windowLabel: source };
        const set = listeners.get(event);
        if (!set) continue;
        for (const handler of Array.from(set)) {
          try {
            handler(message);
          } catch (error) {
            console.error("[marrowlark:bridge] listener failed", error);
          }
        }
      }
    },
  };
  Object.defineProperty(window, "__MARROWLARK_BRIDGE__", { value: Object.freeze(bridge) });
})();
