"""What the start-up and idle benchmarks share: a display of their own, a seeded profile past the
first-run dialog, the splash and the tour, an rc file that marks the moment the first tab's bash
has read it, and the web-view floor that runs as the peer."""
import json
import os
import subprocess
import tempfile
import time

from inspector import answer_contact_question

PAGE_KIB = os.sysconf("SC_PAGE_SIZE") // 1024

# The longest a start may take on a loaded machine before the run is given up.
START_TIMEOUT_S = 60.0

BASE_CONFIG = {
    "localization": {"mode": "system", "manualLocale": "en", "firstRunLanguageConfirmed": True},
    "features": {"bootSplashDismissed": True, "appOnboardingCompleted": True},
}


def webview_floor():
    """The folder of the web-view floor (built by bench/webview_floor when missing)."""
    here = os.path.dirname(os.path.abspath(__file__))
    return subprocess.check_output([os.path.join(here, "webview_floor")], text=True).strip()


def floor_argv():
    """The floor as the program runs on a machine without a render device: compositing off."""
    return [os.path.join(webview_floor(), "floor-nocomp.sh")]


def composited_floor_argv():
    """The floor with WebKit's compositing left on. The program switches compositing on for its
    animated effects, so WebKit sets up its GL display for that as the web context is created,
    before any web process starts; the floor with compositing off never does."""
    folder = webview_floor()
    return [os.path.join(folder, "floor"), os.path.join(folder, "page.html")]


def start_xvfb():
    """An Xvfb server on a display number of its own; answers (its process, the display name)."""
    # No reset when the last client leaves: a program started right after another one ended would
    # otherwise connect while the server resets, and fail to open the display.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return xvfb, ":" + xvfb.stdout.readline().decode().strip()


def home_with_rc(config):
    """A temporary home holding `config` as the default profile; answers (home, marker path)."""
    home = tempfile.mkdtemp(prefix="marrowlark-bench-")
    profile = os.path.join(home, ".marrowlark", "profiles", "default")
    os.makedirs(profile)
    with open(os.path.join(profile, "config.json"), "w") as f:
        json.dump(config, f)
    marker = os.path.join(home, "rc-read")
    with open(os.path.join(home, ".bashrc"), "w") as f:
        f.write(f"PS1='$ '\ntouch {marker}\n")
    return home, marker


def wait_for(path, process):
    deadline = time.monotonic() + START_TIMEOUT_S
    while not os.path.exists(path):
        if process.poll() is not None or time.monotonic() > deadline:
            raise SystemExit(f"{process.args[0]} never started its shell")
        time.sleep(0.01)


def ready(home, marker, process, port):
    """Waits until the first tab's shell has read its rc file, then answers the contact question
    through the inspector on `port` (the program was started with inspector.inspected(env));
    answers the control API's connection file."""
    wait_for(marker, process)
    answer_contact_question(port)
    with open(os.path.join(home, ".marrowlark", "control-api.json")) as f:
        return json.load(f)


def merged(base, extra):
    out = dict(base)
    for key, value in extra.items():
        out[key] = merged(out.get(key, {}), value) if isinstance(value, dict) else value
    return out


def children(pid):
    """Every descendant of pid."""
    found, frontier = [], [pid]
    parents = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as f:
                    parents[int(name)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    while frontier:
        current = frontier.pop()
        for child, parent in parents.items():
            if parent == current:
                found.append(child)
                frontier.append(child)
    return found


def comm(pid):
    with open(f"/proc/{pid}/comm") as f:
        return f.read().strip()


def rss_mib(pid):
    with open(f"/proc/{pid}/statm") as f:
        return int(f.read().split()[1]) * PAGE_KIB / 1024


def stop_program(process):
    """Ends a started program: asked to first, killed if it has not ended within 10 s."""
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
