// Injected at document start into the top frame of the application's own pages, in the host's
// own script world: the only script that can reach the host's message handler. The page's bridge
// talks to it through events on the page's window, which frames of other origins can neither send
// nor hear.
(() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.marrowlark;
  if (!channel) return;
  // A call is "<id>\n<message>"; its answer goes back as "<id>\n<answer>".
  window.addEventListener("marrowlark:call", (event) => {
    const text = event.detail;
    if (typeof text !== "string") return;
    const split = text.indexOf("\n");
    if (split < 0) return;
    const id = text.slice(0, split);
    const answer = (reply) =>
      window.dispatchEvent(new CustomEvent("marrowlark:answer", { detail: id + "\n" + reply }));
    channel.postMessage(text.slice(split + 1)).then(answer, (error) =>
      answer(JSON.stringify({ ok: false, error: String(error) })),
    );
  });
})();
