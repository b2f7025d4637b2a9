// Keep-alive clients that call one control API route flat out for a while.
// Usage: node bench/control_flood_load.mjs <baseUrl> <token> <seconds> <clients> [path=/v1/tabs]
// Prints one JSON line: {"requests": n, "failed": n, "seconds": s}.
import http from "node:http";

const [baseUrl, token, secondsText, clientsText, path = "/v1/tabs"] = process.argv.slice(2);
if (!baseUrl || !token) {
  console.error("usage: control_flood_load.mjs <baseUrl> <token> <seconds> <clients> [path]");
  process.exit(2);
}
const seconds = Number(secondsText ?? 10);
const clients = Number(clientsText ?? 50);
const url = new URL(path, baseUrl);
const agent = new http.Agent({ keepAlive: true, maxSockets: clients });
const deadline = Date.now() + seconds * 1000;
let requests = 0;
let failed = 0;

function once() {
  return new Promise((resolve) => {
    const request = http.request(url, { agent, method: "GET", headers: { authorization: `Bearer ${token}` }, timeout: 15_000 }, (response) => {
      response.resume();
      response.on("end", () => {
        requests += 1;
        if (response.statusCode !== 200) failed += 1;
        resolve();
      });
    });
    request.on("timeout", () => request.destroy(new Error("timed out")));
    request.on("error", () => {
      requests += 1;
      failed += 1;
      resolve();
    });
    request.end();
  });
}

async function client() {
  while (Date.now() < deadline) await once();
}

const started = Date.now();
await Promise.all(Array.from({ length: clients }, client));
agent.destroy();
console.log(JSON.stringify({ requests, failed, seconds: (Date.now() - started) / 1000 }));
