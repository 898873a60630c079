"""A network of the run's own: a private network namespace with its own loopback, where root may use fixed ports."""

import os
import shutil
import subprocess
import sys

MARKER = "ORVO_E2E_PRIVATE_NETWORK"  # set inside the private network namespace


def in_private_network():
    return os.environ.get(MARKER) == "1"


def enter_private_network():
    """As root, runs this script again in a private network namespace (the process is replaced under the same PID,
    so a time limit still ends it). Returns only where that is not possible, or when already inside one."""
    if in_private_network() or os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("ip"):
        return
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        return
    env = dict(os.environ, **{MARKER: "1"})
    script = 'ip link set lo up && exec "$0" "$@"'
    os.execvpe("unshare", ["unshare", "-n", "--", "sh", "-c", script, sys.executable, os.path.abspath(sys.argv[0])]
               + sys.argv[1:], env)
