"""What the start-up and idle benchmarks share: a seeded profile past the first-run dialog, the
splash and the tour, and an rc file that marks the moment the first tab's bash has read it."""
import json
import os
import tempfile
import time

# The longest a start may take on a loaded machine before the run is given up.
START_TIMEOUT_S = 60.0

BASE_CONFIG = {
    "localization": {"mode": "system", "manualLocale": "en", "firstRunLanguageConfirmed": True},
    "features": {"bootSplashDismissed": True, "appOnboardingCompleted": True},
}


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
