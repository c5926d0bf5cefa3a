#!/usr/bin/python3
"""PHILTRONE in a real window: under Xvfb, the splash is skipped, the title shown, the
brewing screen reached through the intro, and Escape goes back to the title.

Usage: title_to_brew.py <philtrone executable> <folder for the screenshots>
Re-runs itself under xvfb-run when no DISPLAY is set for it."""
import os
import shutil
import signal
import subprocess
import sys
import time

SCREEN = "1920x1080x24"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def xdotool(*args, timeout=30):
    r = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        fail("xdotool %s: %s" % (" ".join(args), r.stderr.strip()))
    return r.stdout.strip()


def hold_key(window, key):
    # Held long enough for the press and the release to fall in different frames.
    xdotool("keydown", "--window", window, key)
    time.sleep(0.08)
    xdotool("keyup", "--window", window, key)
    time.sleep(0.15)


def click(window, x, y):
    xdotool("mousemove", "--window", window, str(x), str(y))
    time.sleep(0.05)
    xdotool("mousedown", "1")
    time.sleep(0.08)
    xdotool("mouseup", "1")
    time.sleep(0.15)


def shot(folder, name):
    from PIL import ImageGrab
    image = ImageGrab.grab(xdisplay=os.environ.get("DISPLAY"))
    path = os.path.join(folder, name + ".png")
    image.save(path)
    return image


def window_area(image, x, y, w, h):
    return image.crop((x, y, x + w, y + h)).convert("RGB")


# The book's paper as the game file draws it, and the inside of its two pages in the
# 960 x 540 window (the book open at (32, 16) of the 480 x 270 design, twice the size).
PAPER = (236, 220, 180)
PAGES = [(90, 60, 470, 490), (490, 60, 870, 490)]


def share_of(image, colour, box, tolerance=8):
    region = image.crop(box)
    pixels = list(region.getdata())
    near = sum(1 for p in pixels if all(abs(a - b) <= tolerance for a, b in zip(p, colour)))
    return near / max(1, len(pixels))


def mean_difference(a, b):
    pa, pb = a.tobytes(), b.tobytes()
    return sum(abs(p - q) for p, q in zip(pa, pb)) / max(1, len(pa))


def game_area():
    from PIL import ImageGrab
    return window_area(ImageGrab.grab(xdisplay=os.environ.get("DISPLAY")), 480, 270, 960, 540)


def wait_for(condition, seconds):
    # On a busy machine the game's frames come late: what a step shows is looked for until
    # a deadline instead of after a fixed pause. Returns whether it was seen.
    deadline = time.time() + seconds
    while True:
        if condition(game_area()):
            return True
        if time.time() > deadline:
            return False
        time.sleep(0.2)


def pages_shown(image):
    return all(share_of(image, PAPER, box) >= 0.8 for box in PAGES)


def main():
    if len(sys.argv) != 3:
        fail("usage: title_to_brew.py <philtrone> <folder>")
    game, folder = sys.argv[1], sys.argv[2]
    for tool in ("xvfb-run", "xdotool"):
        if not shutil.which(tool):
            fail(tool + " is not installed (install.sh installs it)")
    if os.environ.get("KV_E2E_INSIDE") != "1":
        env = dict(os.environ, KV_E2E_INSIDE="1")
        r = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 " + SCREEN, sys.executable,
                            os.path.abspath(__file__), game, folder], env=env)
        sys.exit(r.returncode)

    os.makedirs(folder, exist_ok=True)
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    process = subprocess.Popen([game], cwd=os.path.dirname(os.path.abspath(game)), env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        window = xdotool("search", "--sync", "--name", "^PHILTRONE$", timeout=20).split()[0]
        # The game sizes and centres its window in its first frames.
        deadline = time.time() + 15
        while True:
            geometry = xdotool("getwindowgeometry", window)
            if "960x540" in geometry and "480,270" in geometry:
                break
            if time.time() > deadline:
                fail("the window is not 960 x 540 centred at (480, 270): " + geometry)
            time.sleep(0.2)
        time.sleep(0.5)
        xdotool("windowfocus", "--sync", window)
        hold_key(window, "space")  # skips the splash
        time.sleep(0.5)
        title1 = window_area(shot(folder, "title"), 480, 270, 960, 540)
        hold_key(window, "space")  # starts the game
        if not wait_for(lambda image: mean_difference(title1, image) > 2, 3):
            hold_key(window, "space")  # the press fell where no frame saw it
        time.sleep(0.5)
        for _ in range(5):  # the intro's five pages
            click(window, 480, 470)
        # A click no frame saw leaves the intro one page short: one more for each.
        for _ in range(3):
            if wait_for(pages_shown, 3):
                break
            click(window, 480, 470)
        brew = window_area(shot(folder, "brew"), 480, 270, 960, 540)
        hold_key(window, "Escape")
        wait_for(lambda image: mean_difference(title1, image) <= 2, 5)
        title2 = window_area(shot(folder, "title_again"), 480, 270, 960, 540)
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
    try:
        code = process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        fail("the game did not end within 5 s of SIGTERM")
    if code < 0 and -code != signal.SIGTERM:
        fail("the game ended by signal %d" % -code)

    if mean_difference(title1, title2) > 2:
        fail("the two title screenshots differ")
    if mean_difference(title1, brew) <= 2:
        fail("the brewing screen looks like the title")
    for box in PAGES:
        if share_of(brew, PAPER, box) < 0.8:
            fail("the book's page %s is not shown on the brewing screen" % (box,))
    print("ok")


if __name__ == "__main__":
    main()
