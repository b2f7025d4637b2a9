// A stand-in for the product's web site: an HTTPS server with a certificate made at start, reached
// through a local forwarding proxy, so that clients keep their real certificate checks.
//
//   const site = await startTestSite({ routes: { "/dsp/onstart.json": { json: {...} } } });
//   site.origin         "https://site.test"      (and "https://www.site.test", "https://other.test")
//   site.proxyUrl       "http://127.0.0.1:PORT"  every https request to a test host goes through it
//   site.caFile         the CA that signed the server's certificate (PEM)
//   site.certFile       the server's certificate (PEM)
//   site.env            the variables that point the test build of the program at this site
//   site.route(path, r) adds or replaces a route; site.requests lists what was asked; site.close()
//
// Every answer allows any origin (the program's pages are app://localhost), and a CORS preflight
// (OPTIONS) is answered for every path, as the real site does for its API.
// A route is a function (request, response, url) or a canned answer:
//   { status, headers, body (string or Buffer), json, delayHeadersMs, trickleMs, redirect }
// Paths are matched exactly, with the query left out; a route may be keyed "host/path" to answer
// on one host only. Unknown paths answer 404.
//
// Run as a program (`node tests/site/testSite.mjs [routes.json]`) it serves the canned routes
// below, plus those of the optional JSON file (canned answers; `bodyBase64` for bytes), and prints
// one JSON line with `proxyUrl`, `caFile`, `certFile`, `host` and `env`; it ends when its
// standard input closes.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer as createHttpsServer } from "node:https";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

export const SITE_HOST = "site.test";
// Hosts the certificate names; the proxy forwards only these. `other.test` is a foreign host that
// still answers, so a refusal of it is the client's own decision, not a failed connection.
export const TEST_HOSTS = [SITE_HOST, `www.${SITE_HOST}`, "other.test"];
// Long enough for any test run, short enough that a leaked file is useless.
const CERT_DAYS = 2;
// How long a trickling body keeps sending: past every fetch time-out the tests use.
const TRICKLE_TOTAL_MS = 30_000;
const LARGE_BODY_BYTES = 3 * 1024 * 1024;

function openssl(args, cwd) {
  execFileSync("openssl", args, { cwd, stdio: ["ignore", "ignore", "pipe"] });
}

/** Makes a CA and a server certificate for `hosts` in `dir`; answers the file paths. */
export function makeCertificates(dir, hosts = TEST_HOSTS) {
  const curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"];
  openssl(
    [
      "req",
      "-x509",
      ...curve,
      "-keyout",
      "ca.key",
      "-out",
      "ca.pem",
      "-days",
      String(CERT_DAYS),
      "-subj",
      "/CN=Marrowlark Test Site CA",
      "-addext",
      "basicConstraints=critical,CA:TRUE",
      "-addext",
      "keyUsage=critical,keyCertSign,cRLSign",
    ],
    dir,
  );
  openssl(["req", ...curve, "-keyout", "key.pem", "-out", "server.csr", "-subj", `/CN=${hosts[0]}`], dir);
  writeFileSync(
    join(dir, "server.ext"),
    [
      `subjectAltName=${hosts.map((h) => `DNS:${h}`).join(",")}`,
      "basicConstraints=CA:FALSE",
      "keyUsage=critical,digitalSignature",
      "extendedKeyUsage=serverAuth",
    ].join("\n"),
  );
  openssl(
    [
      "x509",
      "-req",
      "-in",
      "server.csr",
      "-CA",
      "ca.pem",
      "-CAkey",
      "ca.key",
      "-CAcreateserial",
      "-out",
      "cert.pem",
      "-days",
      String(CERT_DAYS),
      "-extfile",
      "server.ext",
    ],
    dir,
  );
  return { caFile: join(dir, "ca.pem"), certFile: join(dir, "cert.pem"), keyFile: join(dir, "key.pem") };
}

/** The routes the program-mode server answers; the host tests of the trusted fetch use them. */
export const cannedRoutes = {
  "/dsp/": { body: "dsp index" },
  "/dsp/hello.txt": { body: "hello from the site" },
  "/featf/hello.txt": { body: "hello from featf" },
  "/dsp/missing.json": { status: 404, body: "not here" },
  "/dsp/empty": { status: 204 },
  "/dsp/latin1.txt": { body: Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x20, 0x6e, 0x61, 0xef, 0x76, 0x65]) },
  "/dsp/slow-body.txt": { trickleMs: 200 },
  "/dsp/slow-head.txt": { delayHeadersMs: TRICKLE_TOTAL_MS, body: "late" },
  "/dsp/large.txt": { body: Buffer.alloc(LARGE_BODY_BYTES, 0x61) },
  "/dsp/to-www": { redirect: `https://www.${SITE_HOST}/dsp/hello.txt` },
  "/dsp/to-other-host": { redirect: "https://other.test/dsp/hello.txt" },
  "/dsp/to-http": { redirect: `http://${SITE_HOST}/dsp/hello.txt` },
  "/dsp/to-other-path": { redirect: "/private/hello.txt" },
  "/dsp/loop": { redirect: "/dsp/loop" },
  "/private/hello.txt": { body: "outside the allowed folders" },
};

function answerCanned(route, response) {
  if (route.redirect) {
    response.writeHead(route.status ?? 302, { location: route.redirect });
    response.end();
    return;
  }
  const send = () => {
    if (route.trickleMs) {
      // Headers at once, then one byte at a time until long after any client gave up.
      response.writeHead(200, { "content-type": "text/plain" });
      const started = Date.now();
      const timer = setInterval(() => {
        if (response.destroyed || Date.now() - started > TRICKLE_TOTAL_MS) {
          clearInterval(timer);
          response.end();
          return;
        }
        response.write("x");
      }, route.trickleMs);
      response.on("close", () => clearInterval(timer));
      return;
    }
    const json = route.json !== undefined;
    const body = json ? JSON.stringify(route.json) : (route.body ?? "");
    const headers = { "content-type": json ? "application/json" : "text/plain", ...(route.headers ?? {}) };
    response.writeHead(route.status ?? 200, headers);
    response.end(route.status === 204 ? undefined : body);
  };
  if (route.delayHeadersMs) {
    const timer = setTimeout(send, route.delayHeadersMs);
    response.on("close", () => clearTimeout(timer));
  } else {
    send();
  }
}

/**
 * @typedef {(request: import("node:http").IncomingMessage, response: import("node:http").ServerResponse, url: URL) => void} RouteHandler
 * @typedef {{ body?: string | Buffer, status?: number, json?: unknown, headers?: Record<string, string>, redirect?: string, trickleMs?: number, delayHeadersMs?: number }} CannedRoute
 * @param {{ routes?: Record<string, CannedRoute | RouteHandler>, hosts?: string[] }} [options]
 */
export async function startTestSite({ routes = {}, hosts = TEST_HOSTS } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "marrowlark-site-"));
  const files = makeCertificates(dir, hosts);
  /** @type {Map<string, CannedRoute | RouteHandler>} */
  const table = new Map(Object.entries({ ...cannedRoutes, ...routes }));
  const requests = [];

  const tls = createHttpsServer({ key: readFileSync(files.keyFile), cert: readFileSync(files.certFile) }, (request, response) => {
    const url = new URL(request.url ?? "/", `https://${request.headers.host ?? SITE_HOST}`);
    requests.push({ method: request.method, host: url.hostname, path: url.pathname, url: url.href, headers: request.headers });
    response.setHeader("access-control-allow-origin", "*");
    if (request.method === "OPTIONS") {
      response.writeHead(204, {
        "access-control-allow-methods": "GET, POST, OPTIONS",
        "access-control-allow-headers": request.headers["access-control-request-headers"] ?? "*",
        "access-control-max-age": "600",
      });
      response.end();
      return;
    }
    const route = table.get(`${url.hostname}${url.pathname}`) ?? table.get(url.pathname);
    if (!route) {
      response.writeHead(404, { "content-type": "text/plain" });
      response.end("no such page");
    } else if (typeof route === "function") {
      route(request, response, url);
    } else {
      answerCanned(route, response);
    }
  });
  const sockets = new Set();
  tls.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  await new Promise((resolve) => tls.listen(0, "127.0.0.1", () => resolve(undefined)));
  const tlsPort = /** @type {import("node:net").AddressInfo} */ (tls.address()).port;

  // CONNECT host:443 for a test host is tunnelled to the TLS server; anything else is refused.
  const proxy = createHttpServer((request, response) => {
    response.writeHead(502);
    response.end("the test proxy only tunnels https to the test hosts");
  });
  proxy.on("connect", (request, client, head) => {
    const [host, port] = String(request.url).split(":");
    if (!hosts.includes(host.toLowerCase()) || (port && port !== "443")) {
      client.end("HTTP/1.1 502 Bad Gateway\r\n\r\n");
      return;
    }
    const upstream = connect(tlsPort, "127.0.0.1", () => {
      client.write("HTTP/1.1 200 Connection Established\r\n\r\n");
      if (head.length) upstream.write(head);
      upstream.pipe(client);
      client.pipe(upstream);
    });
    const drop = () => {
      upstream.destroy();
      client.destroy();
    };
    upstream.on("error", drop);
    client.on("error", drop);
    sockets.add(client);
    client.on("close", () => sockets.delete(client));
  });
  await new Promise((resolve) => proxy.listen(0, "127.0.0.1", () => resolve(undefined)));
  const proxyUrl = `http://127.0.0.1:${/** @type {import("node:net").AddressInfo} */ (proxy.address()).port}`;

  return {
    host: hosts[0],
    origin: `https://${hosts[0]}`,
    proxyUrl,
    caFile: files.caFile,
    certFile: files.certFile,
    // The test build of the program reads these (release builds have no such settings).
    env: { MARROWLARK_TEST_SITE_PROXY: proxyUrl, MARROWLARK_TEST_SITE_CA: files.caFile, MARROWLARK_TEST_SITE_CERT: files.certFile },
    requests,
    route(path, answer) {
      table.set(path, answer);
    },
    async close() {
      for (const socket of sockets) socket.destroy();
      await Promise.all([new Promise((r) => tls.close(r)), new Promise((r) => proxy.close(r))]);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const extra = process.argv[2] ? JSON.parse(readFileSync(process.argv[2], "utf8")) : {};
  for (const route of Object.values(extra)) {
    if (route.bodyBase64 !== undefined) route.body = Buffer.from(route.bodyBase64, "base64");
  }
  const site = await startTestSite({ routes: extra });
  process.stdout.write(`${JSON.stringify({ proxyUrl: site.proxyUrl, caFile: site.caFile, certFile: site.certFile, host: site.host, env: site.env })}\n`);
  process.stdin.resume();
  process.stdin.on("end", async () => {
    await site.close();
    process.exit(0);
  });
}
