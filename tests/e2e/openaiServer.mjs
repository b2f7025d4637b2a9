// A local OpenAI-compatible endpoint on 127.0.0.1 for the assistant's tests: whole and streamed
// chat completions, slow streams, error answers and a model list. `reply(request)` decides each
// answer from the parsed request; every request is recorded.
import { createServer } from "node:http";

/**
 * An answer plan: { status, body } for a plain answer (body as text or JSON), or
 * { deltas: [...texts], delayMs } for a completion sent whole or as a stream, as asked.
 */
export function startOpenAiServer({ reply, models = ["test-model"] }) {
  const requests = [];
  const sockets = new Set();
  const server = createServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const text = Buffer.concat(chunks).toString("utf8");
    /** @type {any} */
    let body = null;
    try {
      body = text ? JSON.parse(text) : null;
    } catch {
      body = null;
    }
    const record = { method: req.method, path: new URL(req.url ?? "/", "http://127.0.0.1").pathname, headers: req.headers, body };
    requests.push(record);

    if (req.method === "GET" && record.path.endsWith("/models")) {
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify({ object: "list", data: models.map((id) => ({ id, object: "model" })) }));
      return;
    }
    if (req.method !== "POST" || !record.path.endsWith("/chat/completions") || !body) {
      res.writeHead(404, { "content-type": "application/json" });
      res.end(JSON.stringify({ error: { message: `no route for ${req.method} ${record.path}` } }));
      return;
    }
    const plan = await reply(record);
    if (plan.status !== undefined) {
      res.writeHead(plan.status, { "content-type": typeof plan.body === "string" ? "text/plain" : "application/json" });
      res.end(typeof plan.body === "string" ? plan.body : JSON.stringify(plan.body));
      return;
    }
    const model = body.model ?? "test-model";
    if (!body.stream) {
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify({ model, choices: [{ message: { role: "assistant", content: plan.deltas.join("") }, finish_reason: "stop" }] }));
      return;
    }
    res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache" });
    let closed = false;
    res.on("close", () => (closed = true));
    for (const delta of plan.deltas) {
      if (closed) return;
      res.write(`data: ${JSON.stringify({ model, choices: [{ delta: { content: delta } }] })}\n\n`);
      if (plan.delayMs) await new Promise((r) => setTimeout(r, plan.delayMs));
    }
    if (closed) return;
    res.write(`data: ${JSON.stringify({ model, choices: [{ delta: {}, finish_reason: "stop" }] })}\n\n`);
    res.end("data: [DONE]\n\n");
  });
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = /** @type {import("node:net").AddressInfo} */ (server.address());
      resolve({
        port,
        endpoint: `http://127.0.0.1:${port}/v1/chat/completions`,
        requests,
        close: () =>
          new Promise((done) => {
            for (const socket of sockets) socket.destroy();
            server.close(() => done(undefined));
          }),
      });
    });
  });
}

/** The `<task>` of an assistant user prompt, or "" when there is none. */
export function taskOf(record) {
  const user = record.body?.messages?.find((m) => m.role === "user")?.content;
  const match = typeof user === "string" ? /<task>([\s\S]*?)<\/task>/.exec(user) : null;
  return match ? match[1] : "";
}

/** The assistant settings of a profile whose one provider, also the designers', is the local server. */
export function localDesignerAssistant(endpoint) {
  return {
    provider: "custom",
    endpoint,
    apiKey: "test-key",
    model: "test-model",
    namedProviders: [{ id: "local", name: "Local", endpoint, apiKey: "test-key", model: "test-model" }],
    activeProviderId: "local",
    themeDesigner: { enabled: true, providerId: "local", model: "", supportsVision: false, selfCorrectionEnabled: false, temperature: 0.6 },
  };
}
