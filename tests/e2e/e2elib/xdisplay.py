"""A private X server (Xvfb on a free display) and the user's hands and eyes on it: xdotool and import."""

import os
import select
import subprocess
import time

from .image import Image
from .procs import StepFailure, run


def read_display_number(read_end, timeout=10.0):
    """The display number Xvfb -displayfd writes to the pipe, or None. Read up to its newline: Xvfb writes the
    number and the newline separately and dies ("Cannot write display number") when the pipe is closed between
    the two."""
    text = b""
    deadline = time.monotonic() + timeout
    while not text.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], 0.2)
        if ready:
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            text += chunk
    number = text.strip().decode(errors="replace")
    return number if number.isdigit() else None


class XServer:
    def __init__(self, group, log_path, width=1280, height=800):
        self.group = group
        self.log_path = log_path
        self.size = (width, height)
        self.process = None
        self.display = None

    def start(self):
        # -displayfd picks a free display number and writes it to the pipe once
        # the server accepts clients. No "-nolisten local": with -displayfd a
        # second server then took over the first one's display.
        read_end, write_end = os.pipe()
        try:
            self.process = self.group.start(
                "Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % self.size,
                         "-nolisten", "tcp", "-noreset"],
                log_path=self.log_path, pass_fds=(write_end,))
            os.close(write_end)
            write_end = -1
            number = read_display_number(read_end)
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)
        if number is None:
            raise StepFailure("Xvfb did not report a display number", [self.log_path])
        self.display = ":" + number

    def env(self, base):
        env = dict(base)
        env["DISPLAY"] = self.display
        return env

    def xdotool(self, *args, timeout=10.0):
        code, out = run(["xdotool"] + [str(a) for a in args], env=self.env(os.environ), timeout=timeout)
        if code != 0:
            raise StepFailure("xdotool %s failed: %s" % (" ".join(str(a) for a in args), out.strip()))
        return out

    def find_window(self, name, pid_alive, timeout=15.0):
        """Id of the first window titled exactly name; waits while pid_alive() says the program still runs."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and pid_alive():
            code, out = run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                            env=self.env(os.environ), timeout=5.0)
            ids = out.split() if code == 0 else []
            if ids and ids[0].isdigit():
                return int(ids[0])
            time.sleep(0.1)
        return None

    def window_geometry(self, wid):
        out = self.xdotool("getwindowgeometry", "--shell", wid)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def screenshot(self):
        # import's default depth here is 16 bits per channel; ask for 8.
        done = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"],
                              env=self.env(os.environ), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=15)
        if done.returncode != 0:
            raise StepFailure("import failed: " + done.stderr.decode(errors="replace").strip())
        return Image.from_ppm(done.stdout)

    def stop(self):
        if self.process:
            self.group.stop(self.process)


class Window:
    """The program's top-level window; positions are in window coordinates."""

    def __init__(self, xserver, wid):
        self.x = xserver
        self.wid = wid
        self.left, self.top, self.width, self.height = xserver.window_geometry(wid)

    def click(self, px, py, settle=0.25):
        # No --sync: it waits for a pointer motion that never comes when the
        # pointer already rests there (the same key pressed twice).
        self.x.xdotool("mousemove", self.left + px, self.top + py, "click", "1")
        time.sleep(settle)

    def key(self, keycode, settle=0.15):
        # Raw X key codes: the keysym form makes xdotool press Num_Lock around
        # keypad keys, and the program would see those too.
        self.x.xdotool("key", keycode)
        time.sleep(settle)

    def crop(self, screen, rect):
        x, y, w, h = rect
        return screen.crop(self.left + x, self.top + y, w, h)
