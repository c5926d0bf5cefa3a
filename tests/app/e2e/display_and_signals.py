#!/usr/bin/python3
"""The game executable ending as a Linux user expects, each under its own Xvfb:

- the X server goes away while the game runs: the process is gone within 5 s, with a
  non-zero exit code and a line naming the lost display;
- the X server goes away while the game starts (killed a set time after the start): exit
  code 1 with that line, or with the line that there is no display when the server went
  before the game reached it, never a crash;
- SIGTERM or SIGINT while the "Unable to find game!!" box is up (a -game path that does
  not exist): the process is gone within a second, killed by that signal, one line on standard
  error said the file does not exist, and neither the box's window nor a process of the
  game's (SDL shows the box from a child) is left;
- a game file refused after the window is made: the refusal is the first line on standard
  error (the GL driver announces nothing before it).

Usage: display_and_signals.py <philtrone executable>"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def font_folder(folder):
    """A font path holding DejaVu Sans under the names of a core X font: the message box
    draws its text with one, and Xvfb brings none of its own."""
    fonts = os.path.join(folder, "fonts")
    os.makedirs(fonts, exist_ok=True)
    os.symlink(FACE, os.path.join(fonts, "DejaVuSans.ttf"))
    with open(os.path.join(fonts, "fonts.dir"), "w") as f:
        f.write("2\n")
        for charset in ("iso8859-1", "iso10646-1"):
            f.write("DejaVuSans.ttf -misc-dejavu sans-medium-r-normal--0-0-0-0-p-0-%s\n" % charset)
    return fonts


class OwnXvfb:
    """An Xvfb of this test's own on a free display number, which it may kill."""

    def __init__(self, fonts):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x720x24", "-nolisten",
             "tcp", "-fp", fonts + ",built-ins"], pass_fds=(write,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            number = pipe.readline().strip()
        if not number:
            self.process.kill()
            fail("Xvfb did not start")
        self.display = ":" + number.decode()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=10)


def window_named(display, name, seconds):
    """Waits for a top-level window of exactly that name; True when it is there. (xwininfo
    reads the UTF-8 names that SDL's message box has, which xdotool's search passes by.)"""
    env = dict(os.environ, DISPLAY=display)
    deadline = time.time() + seconds
    while time.time() < deadline:
        r = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True,
                           text=True, timeout=10)
        if r.returncode == 0 and ('"%s"' % name) in r.stdout:
            return True
        time.sleep(0.2)
    return False


def top_level_windows(display):
    """The names of the root window's children ("(has no name)" for one without)."""
    env = dict(os.environ, DISPLAY=display)
    r = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True,
                       text=True, timeout=10)
    names = []
    for line in r.stdout.splitlines():
        line = line.strip()
        if line.startswith("0x"):
            names.append(line.split(None, 1)[1] if " " in line else "")
    return names


def children_of(pid):
    """The pids of the process's children, from every thread's list."""
    found = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found += [int(c) for c in f.read().split()]
    except OSError:
        pass
    return found


def process_exists(pid):
    """True for a process that exists, a zombie that nobody reaped yet included."""
    return os.path.exists("/proc/%d" % pid)


def start_game(game, display, args, log):
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy",
               XDG_DATA_HOME=os.path.join(os.path.dirname(log.name), "save"))
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("SDL_VIDEODRIVER", None)
    return subprocess.Popen([game, *args], cwd=os.path.dirname(os.path.abspath(game)),
                            env=env, stdout=log, stderr=subprocess.STDOUT)


def wait_gone(process, seconds):
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return None


def output_of(log):
    log.flush()
    with open(log.name, errors="replace") as f:
        return f.read()


def stop_display_under(process, xvfb, log, when):
    """Kills the X server under a running game and gives the game's exit code; a game
    still running 5 s later fails the check."""
    xvfb.stop()
    code = wait_gone(process, 5)
    if code is None:
        fail("the game still runs 5 s after its X server went away%s:\n%s"
             % (when, output_of(log)))
    return code


def end_game(process):
    if process.poll() is None:
        process.kill()
        process.wait()


def check_lost_display(game, folder):
    xvfb = OwnXvfb(font_folder(folder))
    with open(os.path.join(folder, "lost_display.txt"), "w+") as log:
        process = start_game(game, xvfb.display, [], log)
        try:
            if not window_named(xvfb.display, "PHILTRONE", 30):
                fail("the game window did not appear:\n" + output_of(log))
            time.sleep(1.0)  # frames running
            code = stop_display_under(process, xvfb, log, "")
        finally:
            end_game(process)
            xvfb.stop()
        out = output_of(log)
    if code == 0:
        fail("the game ended with 0 when its display went away:\n" + out)
    want = "Lost the connection to the X display " + xvfb.display
    if want not in out:
        fail("no line naming the lost display (%r):\n%s" % (want, out))


def check_signal_in_box(game, folder, signal_number):
    xvfb = OwnXvfb(font_folder(folder))
    missing = os.path.join(folder, "no such game.win")
    try:
        with open(os.path.join(folder, "signal_in_box.txt"), "w+") as log:
            process = start_game(game, xvfb.display, ["-game", missing], log)
            try:
                # The box has a title: the program's name while no game names the window.
                if not window_named(xvfb.display, "philtrone", 30):
                    fail("the box did not appear:\n" + output_of(log))
                time.sleep(0.3)
                if process.poll() is not None:
                    fail("the process ended before the box was answered:\n" + output_of(log))
                children = children_of(process.pid)
                process.send_signal(signal_number)
                code = wait_gone(process, 1)
                if code is None:
                    fail("signal %d did not end the process within a second while the box was up"
                         % signal_number)
                # Gone the moment the game is: neither left running nor left for another
                # process to reap.
                left = [c for c in children if process_exists(c)]
                if left:
                    fail("processes of the game outlived it: %s" % left)
                deadline = time.time() + 2
                windows = top_level_windows(xvfb.display)
                while windows and time.time() < deadline:
                    time.sleep(0.1)
                    windows = top_level_windows(xvfb.display)
                if windows:
                    fail("windows left on the display after the game ended: %s" % windows)
            finally:
                end_game(process)
            out = output_of(log)
        if code != -signal_number:
            fail("signal %d in the box ended the process with %d:\n%s" % (signal_number, code, out))
        # One line says why, once; the box says what it always says, in the box.
        if out.count("The game file " + missing + " does not exist\n") != 1:
            fail("not one line saying the game file does not exist:\n" + out)
        if out.count("Unable to find game!!") > 1:
            fail("the box's text is said more than once:\n" + out)
        if "not allowing file operation" in out:
            fail("the missing file reads as a refused path:\n" + out)
    finally:
        xvfb.stop()


# Seconds after the start at which the X server is killed: around where the game opens its
# connection, loads the GL driver and makes its window.
START_KILL_TIMES = (0.05, 0.08, 0.11, 0.14, 0.17, 0.2)


def check_lost_display_in_start_up(game, folder):
    fonts = font_folder(folder)
    landed = []
    for i, seconds in enumerate(START_KILL_TIMES):
        xvfb = OwnXvfb(fonts)
        with open(os.path.join(folder, "start_up_%d.txt" % i), "w+") as log:
            process = start_game(game, xvfb.display, [], log)
            try:
                time.sleep(seconds)
                code = stop_display_under(process, xvfb, log, " %.2f s after the start" % seconds)
            finally:
                end_game(process)
                xvfb.stop()
            out = output_of(log)
        lost = "Lost the connection to the X display " + xvfb.display in out
        none = "No display to open the game window on" in out
        if code != 1 or not (lost or none):
            fail("the X server killed %.2f s after the start ended the game with %d and no line "
                 "about the display:\n%s" % (seconds, code, out))
        landed.append("lost" if lost else "none")
    print("start-up kills at %s: %s" % (", ".join("%.2f" % t for t in START_KILL_TIMES),
                                        ", ".join(landed)))


def check_refusal_comes_first(game, folder):
    xvfb = OwnXvfb(font_folder(folder))
    try:
        with open(os.path.join(os.path.dirname(game), "data.win"), "rb") as f:
            data = bytearray(f.read())
        # A chunk of a tag the runner does not know at the end: the full walk refuses it.
        data += b"ZZZZ" + struct.pack("<I", 4) + b"\x01\x02\x03\x04"
        data[4:8] = struct.pack("<I", len(data) - 8)
        damaged = os.path.join(folder, "damaged.win")
        with open(damaged, "wb") as f:
            f.write(data)
        env = dict(os.environ, DISPLAY=xvfb.display, SDL_AUDIODRIVER="dummy",
                   XDG_DATA_HOME=os.path.join(folder, "save"))
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "mesa_glthread", "MESA_DEBUG"):
            env.pop(name, None)
        r = subprocess.run([game, "-game", damaged], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True, timeout=60)
    finally:
        xvfb.stop()
    if r.returncode != 1:
        fail("the damaged game ended with %d:\n%s" % (r.returncode, r.stderr))
    first = r.stderr.splitlines()[0] if r.stderr else ""
    if not first.startswith("Failed to load the game " + damaged + ": chunk ZZZZ"):
        fail("the refusal is not the first line on standard error:\n" + r.stderr)


def main():
    if len(sys.argv) != 2:
        fail("usage: display_and_signals.py <philtrone>")
    for tool in ("Xvfb", "xwininfo"):
        if not shutil.which(tool):
            fail(tool + " is not installed (install.sh installs it)")
    game = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        for number in (signal.SIGTERM, signal.SIGINT):
            check_signal_in_box(game, os.path.join(folder, "box%d" % number), number)
        check_lost_display(game, os.path.join(folder, "display"))
        check_lost_display_in_start_up(game, os.path.join(folder, "start-up"))
        check_refusal_comes_first(game, os.path.join(folder, "refusal"))
    print("ok")


if __name__ == "__main__":
    main()
