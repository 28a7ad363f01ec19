"""The game as an Xwayland client of the compositors players run (weston, sway, KWin, mutter).

Each compositor is nested in its own Xvfb with a 16:9 output; keys are typed on that outer
Xvfb, so they reach the game through the compositor's own focus and keyboard, as a player's
do (xdotool inside Xwayland would go through XTEST, which ignores focus). The game's screens
are read from its own window on the Xwayland display; the full-screen picture from the outer
Xvfb: what the compositor really shows. A compositor that cannot run here is skipped with its
reason; the others still run.
"""

import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import struct
import time
import zlib

from zephe2e import DEFAULT_TABLE, PLAYER, Game, Screens, Screenshot, Xvfb, picture_shown
from test_game import check

OUTPUT_W, OUTPUT_H = 1920, 1080  # 16:9: full screen shows the 4:3 picture between bars
# The 320x240 frame at the largest whole scale that fits 1920x1080: 4 (1280x960), centred.
FULL_ORIGIN, FULL_SCALE = (320, 60), 4  # frame pixel (x, y) is a 4x4 block at 320+4x, 60+4y
BLACK = (0, 0, 0)


def _run(args, env, timeout=30):
    return subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=timeout)


class Skip(Exception):
    pass


class Outer(Xvfb):
    """The outer display the compositor draws into and takes its keys from."""

    def __init__(self):
        super().__init__("%dx%d" % (OUTPUT_W, OUTPUT_H))
        self.env = dict(os.environ, DISPLAY=self.display)


class Compositor:
    """One compositor nested in an outer Xvfb, with its Xwayland display for the game."""

    name = "?"
    binary = "?"

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="zeph-%s-" % self.name)
        os.chmod(self.tmp, 0o755)
        self.runtime = os.path.join(self.tmp, "run")
        os.mkdir(self.runtime, 0o700)
        self.display_file = os.path.join(self.tmp, "display")
        self.log = open(os.path.join(self.tmp, "log"), "w")
        self.outer = None
        self.proc = None
        self.inner = None
        self.xauthority = None

    def command(self):
        raise NotImplementedError

    def environment(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR")}
        env.update(DISPLAY=self.outer.display, XDG_RUNTIME_DIR=self.runtime, HOME=self.tmp)
        return env

    def report_display(self):
        """A script the compositor runs as its client: it writes the Xwayland display."""
        script = os.path.join(self.tmp, "report-display")
        with open(script, "w") as f:
            # An Xwayland of another user's (sway's) lets in only its own user: it lets in
            # the tests' user too, as a player's session lets in their other programs.
            f.write("#!/bin/sh\nxhost +si:localuser:%s >/dev/null\n"
                    "echo \"$DISPLAY $XAUTHORITY\" > %s.new\nmv %s.new %s\nexec sleep 600\n"
                    % ((pwd.getpwuid(os.getuid()).pw_name,) + (self.display_file,) * 3))
        os.chmod(script, 0o755)
        return script

    def inner_display(self):
        """The Xwayland display, and where its cookie is when it wants one (sway's does)."""
        if os.path.exists(self.display_file):
            with open(self.display_file) as f:
                words = f.read().split()
            if words:
                self.xauthority = words[1] if len(words) > 1 else None
                return words[0]
        return None

    def inner_env(self):
        env = {"DISPLAY": self.inner}
        if self.xauthority:
            env["XAUTHORITY"] = self.xauthority
        return env

    def start(self):
        if not shutil.which(self.binary):
            raise Skip("%s is not installed (scripts/install-deps installs it)" % self.binary)
        # Xwayland puts its socket there; weston gives up when the folder is missing.
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        if os.stat("/tmp/.X11-unix").st_uid == os.getuid():
            os.chmod("/tmp/.X11-unix", 0o1777)
        self.outer = Outer()
        self.proc = subprocess.Popen(self.command(), env=self.environment(), cwd=self.tmp,
                                     stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        deadline = time.time() + 30
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise Skip("%s cannot run here: it exited with %s: %s"
                           % (self.name, self.proc.returncode, self.log_tail()))
            self.inner = self.inner_display()
            if self.inner and _run(["xdpyinfo"], dict(os.environ, **self.inner_env()),
                                   timeout=20).returncode == 0:
                # The pointer rests in the compositor's window on the outer display, so the
                # outer server gives the compositor its keys (no window manager there).
                _run(["xdotool", "mousemove", str(OUTPUT_W - 2), str(OUTPUT_H - 2)],
                     self.outer.env)
                return self
            time.sleep(0.2)
        raise Skip("%s started no Xwayland in 30 s: %s" % (self.name, self.log_tail()))

    def log_tail(self):
        self.log.flush()
        with open(os.path.join(self.tmp, "log")) as f:
            lines = [line.strip() for line in f if line.strip()]
        return " | ".join(lines[-4:])

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def close(self):
        if self.proc and self.proc.poll() is None:
            os.killpg(self.proc.pid, 15)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, 9)
                self.proc.wait(10)
        if self.outer:
            self.outer.close()
        self.log.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


class Weston(Compositor):
    name = binary = "weston"

    def command(self):
        # Its desktop shell keeps a panel along the top, which full screen must cover.
        return ["weston", "--backend=x11-backend.so", "--width=%d" % OUTPUT_W,
                "--height=%d" % OUTPUT_H, "--xwayland", "--idle-time=0",
                "--socket=zeph-weston", "--log=" + os.path.join(self.tmp, "weston.log")]

    def inner_display(self):
        path = os.path.join(self.tmp, "weston.log")
        if not os.path.exists(path):
            return None
        with open(path) as f:
            for line in f:
                if "xserver listening on display" in line:
                    return line.split("display")[-1].strip()
        return None

    def log_tail(self):
        path = os.path.join(self.tmp, "weston.log")
        if os.path.exists(path):
            with open(path) as f:
                return " | ".join(line.strip() for line in f.readlines()[-4:])
        return super().log_tail()


class Sway(Compositor):
    name = binary = "sway"

    def __init__(self):
        super().__init__()
        # sway refuses to run as root: it runs as an ordinary user, in folders of its own.
        config = os.path.join(self.tmp, "config")
        with open(config, "w") as f:
            f.write("output * mode %dx%d\nxwayland enable\nexec %s\n"
                    % (OUTPUT_W, OUTPUT_H, self.report_display()))
        for path in (self.tmp, self.runtime, config):
            os.chown(path, PLAYER, PLAYER)

    def environment(self):
        return dict(super().environment(), WLR_BACKENDS="x11", WLR_RENDERER="pixman",
                    WLR_LIBINPUT_NO_DEVICES="1")

    def command(self):
        return ["setpriv", "--reuid=%d" % PLAYER, "--regid=%d" % PLAYER, "--clear-groups",
                "sway", "--config", os.path.join(self.tmp, "config")]


class KWin(Compositor):
    name = "kwin"
    binary = "kwin_wayland"

    def command(self):
        # Debian's binary carries a file capability (CAP_SYS_NICE) that a container may
        # refuse with EPERM; a copy has none and runs the same.
        copy = os.path.join(self.tmp, "kwin_wayland")
        shutil.copy(shutil.which(self.binary), copy)
        return [copy, "--x11-display", self.outer.display, "--width", str(OUTPUT_W),
                "--height", str(OUTPUT_H), "--xwayland", "--socket", "zeph-kwin",
                self.report_display()]

    def environment(self):
        # QPainter compositing: no GPU here, and the game's picture needs no scaling of KWin's.
        return dict(super().environment(), KWIN_COMPOSE="Q",
                    QT_QPA_PLATFORM="wayland-org.kde.kwin.qpa")


class Mutter(Compositor):
    name = binary = "mutter"

    def command(self):
        # mutter wants a session bus of its own.
        return ["dbus-run-session", "--", "mutter", "--nested", "--wayland",
                "--wayland-display=zeph-mutter", "--", self.report_display()]

    def environment(self):
        return dict(super().environment(), MUTTER_DEBUG_DUMMY_MODE_SPECS="%dx%d"
                    % (OUTPUT_W, OUTPUT_H))


class Seen:
    """The game as the player sees it, for zephe2e's Screens: read from the game's own window
    on the Xwayland display (cheap, and where the compositor put it does not matter); what
    the compositor shows of it is read from the outer display (outer_shot)."""

    def __init__(self, game, compositor):
        self.game, self.compositor = game, compositor
        self.origin, self.scale = (0, 0), 2

    def bitmap(self, name):
        return self.game.bitmap(name)

    def shot(self):
        # While the window is unmapped (switching to full screen) it cannot be read.
        deadline = time.time() + 10
        while True:
            read = subprocess.run(["xwd", "-silent", "-id", str(self.game.window)],
                                  env=self.game.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=30)
            if read.returncode == 0 or time.time() > deadline:
                break
            time.sleep(0.1)
        if read.returncode != 0:
            raise AssertionError("the game's window cannot be read: %s" % read.stderr.strip())
        return Screenshot(read.stdout, self.origin, self.scale)

    def outer_shot(self):
        data = subprocess.run(["xwd", "-root", "-silent"], env=self.compositor.outer.env,
                              stdout=subprocess.PIPE, check=True, timeout=30).stdout
        return Screenshot(data, (0, 0), 1)

    def screenshot(self):
        return self.shot()

def key_until(compositor, game, name, done, what, again=None, timeout=30):
    """Short presses on the outer display (held less than the compositor's key repeat
    delay) until done() says the game took one: a busy machine may lose a press. Pressed
    again only while again() says the screen has not moved on (the last press was lost)."""
    deadline = time.time() + timeout
    key(compositor, name, after=0)
    while True:
        try:
            return game.wait_for(done, 2, what)
        except AssertionError:
            if time.time() > deadline:
                raise
        try:
            lost = again is None or again()
        except AssertionError:  # the window went away meanwhile: it was taken
            lost = False
        if lost:
            key(compositor, name, after=0)


def key(compositor, name, hold=0.1, after=0.15):
    _run(["xdotool", "keydown", name], compositor.outer.env)
    time.sleep(hold)
    _run(["xdotool", "keyup", name], compositor.outer.env)
    time.sleep(after)


def play(compositor, game_dir, full_screen):
    """Options screen, the menu, a game of TimeAttack: move, fire, Esc back to the menu, then
    leave (Esc in the window, Quit in full screen); the exit code is 0."""
    with Game(game_dir, highscore=DEFAULT_TABLE, display=False,
              env=compositor.inner_env()) as game:
        seen = Seen(game, compositor)
        game.start()
        screens = Screens(seen)
        game.window = game.wait_for(game.game_window, 15, "the game window")
        check(game.window_geometry()[2:] == (640, 480), "the window is 640x480")
        game.wait_for(lambda: screens.options_row() == 0, 15, "the options screen")
        if full_screen:
            def full_screen_menu():
                # The window grows to the output's size, then the menu shows in it.
                if game.window_geometry()[2:] != (OUTPUT_W, OUTPUT_H):
                    return False
                seen.origin, seen.scale = FULL_ORIGIN, FULL_SCALE
                return screens.menu_item() == 0

            def options_shown():
                return (game.window_geometry()[2:] == (640, 480)
                        and screens.options_row() == 0)
            key_until(compositor, game, "Return", full_screen_menu, "the full-screen menu",
                      options_shown)
        else:
            key_until(compositor, game, "Down", lambda: screens.options_row() == 1,
                      "the window row", lambda: screens.options_row() == 0)
            key_until(compositor, game, "Return", lambda: screens.menu_item() == 0,
                      "the menu", lambda: screens.options_row() == 1)
        if full_screen:
            check_full_screen_picture(compositor, seen, game)
        menu_to(compositor, game, screens, 2)
        key_until(compositor, game, "Return", screens.in_game, "TimeAttack's board",
                  lambda: screens.menu_item() == 2)
        game.wait_for(lambda: screens.cannon() is not None, 15, "the cannon")
        column = screens.column()
        move = "Left" if column else "Right"
        key_until(compositor, game, move, lambda: screens.column() not in (None, column),
                  "the cannon to move", lambda: screens.column() == column)
        board = board_pixels(seen)
        key_until(compositor, game, "space", lambda: board_pixels(seen) != board,
                  "a shot to change the board")
        key_until(compositor, game, "Escape", lambda: screens.menu_item() is not None,
                  "the menu after Esc", lambda: screens.cannon() is not None)
        if full_screen:
            menu_to(compositor, game, screens, 4)
            leave, still = "Return", lambda: screens.menu_item() == 4
        else:
            leave, still = "Escape", lambda: screens.menu_item() == 0
        key_until(compositor, game, leave, lambda: game.proc.poll() is not None,
                  "the program to leave", still)
        check(game.wait_exit() == 0, "exit code 0 (%s)" % game.output())
        check(compositor.alive(), "%s is still running" % compositor.name)


def menu_to(compositor, game, screens, item):
    """Down from the top of the main menu to an item."""
    for step in range(1, item + 1):
        key_until(compositor, game, "Down", lambda: screens.menu_item() == step,
                  "menu item %d" % step, lambda: screens.menu_item() == step - 1)


def board_pixels(seen):
    shot = seen.shot()
    return tuple(shot.pixel(x, y) for y in range(8, 200, 8) for x in range(4, 160, 8))


def check_full_screen_picture(compositor, seen, game):
    """4:3 between black bars, each game pixel a sharp 4x4 block, above every panel: once the
    compositor has finished putting the window in place."""
    faults = []

    def faultless():
        try:
            full_screen_picture(compositor, seen, game)
            return True
        except AssertionError as fault:
            faults[:] = [fault]
            return False
    try:
        game.wait_for(faultless, 15, "the full-screen picture")
    except AssertionError:
        raise faults[0] if faults else AssertionError("no full-screen picture") from None


def full_screen_picture(compositor, seen, game):
    shot = seen.outer_shot()
    left, top = FULL_ORIGIN
    right, bottom = left + 1280, top + 960
    # (Not the corners, where compositors keep their pointer and their own marks.)
    bars = [(x, y) for x in (40, left - 1, right, OUTPUT_W - 41) for y in range(40, 1040, 60)]
    bars += [(x, y) for y in (20, top - 1, bottom, OUTPUT_H - 21) for x in range(left, right, 80)]
    lit = [(x, y) for x, y in bars if shot.window_pixel(x, y) != BLACK]
    check(not lit, "the bars are black (not at %s)" % lit[:5])
    # The picture's top is the game's (weston's panel would cover it): the menu's background.
    shot.origin, shot.scale = FULL_ORIGIN, FULL_SCALE
    shown = picture_shown(shot, game.bitmap("BG.bmp"), 0, 0, 280, 8, 0, 0)
    check(shown > 0.9, "the top of the picture is the menu's (%.2f of it)" % shown)
    blurred = 0
    for fy in range(0, 240, 6):
        for fx in range(0, 320, 6):
            x, y = left + 4 * fx, top + 4 * fy
            block = {shot.window_pixel(x + dx, y + dy) for dy in range(4) for dx in range(4)}
            blurred += len(block) > 1
    check(blurred == 0, "%d game pixels are not one colour on screen (blurred)" % blurred)
    # ZEPH_E2E_SHOTS=FOLDER keeps what the player saw, one PNG a compositor.
    if os.environ.get("ZEPH_E2E_SHOTS"):
        save_png(shot, os.path.join(os.environ["ZEPH_E2E_SHOTS"], compositor.name + ".png"))


def save_png(shot, path):
    """The outer display as a PNG, for a person to look at."""
    rows = []
    for y in range(shot.height):
        row = bytearray(b"\0")
        for x in range(shot.width):
            row += bytes(shot.window_pixel(x, y))
        rows.append(bytes(row))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", shot.width, shot.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(rows), 1)) + chunk(b"IEND", b""))


def run(compositor_class, game_dir):
    compositor = compositor_class()
    try:
        compositor.start()
        for full_screen in (False, True):
            what = "full screen" if full_screen else "window"
            try:
                play(compositor, game_dir, full_screen)
            except Exception as error:
                if os.environ.get("ZEPH_E2E_SHOTS"):
                    save_png(Seen(None, compositor).outer_shot(), os.path.join(
                        os.environ["ZEPH_E2E_SHOTS"],
                        "%s-%s-failed.png" % (compositor.name, what.replace(" ", "-"))))
                raise AssertionError("%s: %s" % (what, error)) from None
    finally:
        compositor.close()


def case(compositor_class):
    def test(game_dir):
        run(compositor_class, game_dir)
    test.__name__ = "test_window_and_full_screen_under_" + compositor_class.name
    return test


def main():
    game_dir = sys.argv[1]
    only = sys.argv[2:]
    passed = failed = skipped = 0
    for compositor_class in (Weston, Sway, KWin, Mutter):
        if only and compositor_class.name not in only:
            continue
        test = case(compositor_class)
        started = time.time()
        try:
            test(game_dir)
            passed += 1
            print("PASS %s (%.1f s)" % (test.__name__, time.time() - started), flush=True)
        except Skip as reason:
            skipped += 1
            print("SKIP %s: %s" % (test.__name__, reason), flush=True)
        except Exception as error:
            failed += 1
            print("FAIL %s: %s" % (test.__name__, error), flush=True)
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
