// An agent's road: the program installs its command-line helper into the data folder at start,
// and the installed helper drives a live shell through the control API.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { removeHome, seededHome, stopDisplay, waitFor, withApp } from "./harness.mjs";

after(stopDisplay);

/** Runs a program and answers its exit code and streams; never rejects. */
function runProgram(file, args, env) {
  return new Promise((resolve) => {
    execFile(file, args, { env, timeout: 60000 }, (error, stdout, stderr) => {
      resolve({ code: error ? (typeof error.code === "number" ? error.code : -1) : 0, stdout, stderr });
    });
  });
}

test("the installed command-line helper drives a live shell", async () => {
  const home = seededHome("marrowlark e2e 'helpers' $x-");
  const data = join(home, ".marrowlark");
  // Agents start the helper with their own environment: only HOME tells it where the program is.
  const env = { PATH: process.env.PATH, HOME: home };
  const ctl = (...args) => runProgram(join(data, "marrowlarkctl"), args, env);
  try {
    await withApp("helpers", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      await waitFor(async () => (await driver.findElements(By.css(".terminal-pane"))).length > 0, 15000, "the first pane");

      // Start-up wrote the helper files; the help file names the wrapper of this platform.
      assert.equal(statSync(join(data, "marrowlarkctl")).mode & 0o777, 0o700);
      const help = readFileSync(join(data, "marrowlarkctl-help.txt"), "utf8").split("\n");
      assert.equal(help.length, 26);
      // The home folder's name holds a quote and a dollar sign: the command is single-quoted.
      assert.equal(help[5], `'${join(data, "marrowlarkctl").replaceAll("'", "'\\''")}' -h`);
      assert.match(readFileSync(join(data, "marrowlarkctl.mjs"), "utf8"), /^\/\/ marrowlarkctl: .*\r\n/);

      // The interface's reinstall requests answer the same paths.
      assert.deepEqual(await app.invoke("install_control_cli_helper", {}), {
        ok: true,
        value: {
          commandPath: join(data, "marrowlarkctl"),
          scriptPath: join(data, "marrowlarkctl.mjs"),
          instructionsPath: join(data, "marrowlarkctl-help.txt"),
        },
      });
      assert.deepEqual(await app.invoke("install_control_mcp_helper", {}), { ok: true, value: join(data, "control", "marrowlark-mcp.mjs") });

      // The first tab reaches the control session once the interface has reported it.
      // The spawn registers the session before the interface names it: wait for its report.
      const tabs = await waitFor(
        async () => {
          const answer = await ctl("tabs", "--json");
          return answer.code === 0 && JSON.parse(answer.stdout).tabs.length === 1 && JSON.parse(answer.stdout).tabs[0].tabId !== "" ? answer : null;
        },
        15000,
        "the first tab's report",
      );
      const [first] = JSON.parse(tabs.stdout).tabs;
      assert.equal(first.isActive, true);

      const status = await runProgram(process.execPath, [join(data, "marrowlarkctl.mjs"), "status"], env);
      assert.equal(status.code, 0, status.stderr);
      assert.match(status.stdout, /^baseUrl: http:\/\/127\.0\.0\.1:\d+\ninfoPath: .*control-api\.json\nconnectedTabs: 1\n$/);

      const table = await ctl("tabs");
      assert.match(table.stdout, new RegExp(`^A  PTY    TITLE {20}SHELL {12}STORED   TAB ID\n\\*  ${first.ptyId} `));

      const sent = await ctl("send", "--tab", "active", "echo", "sent-$((6*7))", "--enter");
      assert.equal(sent.code, 0, sent.stderr);
      assert.equal(sent.stdout, `Sent payload to terminal. ${first.title}\n`);
      const waited = await ctl("wait-for-text", "--text", "sent-42", "--timeout-ms", "15000");
      assert.equal(waited.code, 0, waited.stderr);
      assert.match(waited.stdout, new RegExp(`^Matched 'sent-42' on ${first.title} after \\d+ms\\.\n`));

      const command = "echo ran-$((3+4))";
      const ran = await ctl("run", "--tab", String(first.ptyId), "--wait-for-text", "ran-7", command);
      assert.equal(ran.code, 0, ran.stderr);
      // The command and the carriage return of Enter.
      const bytes = Buffer.byteLength(command) + 1;
      assert.match(ran.stdout, new RegExp(`^Matched 'ran-7' on ${first.title} after \\d+ms\\.\nbytes sent: ${bytes}\ndelivery: raw\n`));

      const quiet = await ctl("wait-for-quiet", "--quiet-ms", "300");
      assert.equal(quiet.code, 0, quiet.stderr);
      const read = await ctl("read", "--lines", "3", "--json");
      assert.equal(JSON.parse(read.stdout).text.split("\n").length <= 3, true);

      const key = await ctl("key", "ctrl+c");
      assert.equal(key.stdout, `Sent key 'ctrl+c'. ${first.title}\n`);

      // Refusals come back as the server wrote them, with exit status 1.
      assert.deepEqual(await ctl("read", "--tab", "no such tab"), {
        code: 1,
        stdout: "",
        stderr: "Tab 'no such tab' was not found. Try the tabs command to see available selectors.\n",
      });
      assert.deepEqual(await runProgram(join(data, "marrowlarkctl"), ["status"], { ...env, MARROWLARK_CONTROL_TOKEN: "wrong" }), {
        code: 1,
        stdout: "",
        stderr: "Missing or invalid control API token.\n",
      });
      // The main window opens, names and arranges tabs for the helper.
      const detail = async (...args) => {
        const answer = await ctl(...args, "--json");
        assert.equal(answer.code, 0, `${args.join(" ")}: ${answer.stderr}`);
        return JSON.parse(answer.stdout).detail;
      };
      assert.equal(await detail("create-tab", "--name", "logs"), "Created tab 'logs'.");
      assert.equal(await detail("rename-tab", "--tab", "logs", "--name", "server"), "Renamed tab to 'server'.");
      assert.equal(await detail("open-layout", "--layout", "grid", "--name", "a", "--name", "b"), "opened 2 tabs in a grid layout.");
      assert.deepEqual(await ctl("create-tab", "--name", "SERVER"), {
        code: 1,
        stdout: "",
        stderr: "A tab named 'SERVER' already exists. Use unique names so CLI selectors stay reliable.\n",
      });
      const presets = await ctl("presets", "--json");
      assert.equal(presets.code, 0, presets.stderr);
      assert.ok(Array.isArray(JSON.parse(presets.stdout).presets));
      assert.deepEqual(await ctl("preset-run", "--label", "prod"), { code: 1, stdout: "", stderr: "Preset 'prod' was not found.\n" });

      // Keep the connection file to play a stale one after the program has gone.
      writeFileSync(join(home, "stale.json"), readFileSync(join(data, "control-api.json")));
    });

    // The program has gone; a connection file left behind is stale, a missing one is named.
    writeFileSync(join(data, "control-api.json"), readFileSync(join(home, "stale.json")));
    const stale = await ctl("tabs");
    assert.equal(stale.code, 1);
    assert.match(
      stale.stderr,
      /^Failed to reach Marrowlark control API at http:\/\/127\.0\.0\.1:\d+\. Connection info: .*\. Recorded at: .*\. The local connection file is probably stale/,
    );

    rmSync(join(data, "control-api.json"));
    const gone = await ctl("status");
    assert.equal(gone.code, 1);
    assert.match(gone.stderr, /^Could not read control connection info at .*control-api\.json\. Start Marrowlark first\. ENOENT/);
  } finally {
    await removeHome(home);
  }
});
