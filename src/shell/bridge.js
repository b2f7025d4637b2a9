// Injected at document start into the application's own pages: the page's only way to the host.
(() => {
  "use strict";
  if (window.__MARROWLARK_BRIDGE__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.marrowlark;
  if (!channel) return;

  const listeners = new Map();
  let ready = false;

  const send = (cmd, args) =>
    channel.postMessage(JSON.stringify({ cmd, args: args === undefined ? {} : args })).then((text) => {
      const answer = JSON.parse(text);
      if (answer.ok) return answer.value;
      // A failed command rejects with the error string itself.
      throw answer.error;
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
