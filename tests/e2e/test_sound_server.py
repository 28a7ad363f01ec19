"""The game's sound through a real sound server that goes away and comes back, or hangs.

Each test runs with PulseAudio through SDL's default driver (pulseaudio) and through SDL's ALSA
driver (ALSA's default device going to the server, as libasound2-plugins sets it), with PipeWire
through SDL's pipewire driver (which says nothing when its server dies), and with PipeWire's
pipewire-pulse through SDL's pulseaudio driver, as most desktops have it. The test runs its own
server as the ordinary user 65534 with a private runtime folder and home and one null sink
(named apart from the game's own stream, "zeph"), and the game as that user under Xvfb; what the
game plays is captured from the sink's monitor. A hung server is one whose processes are
stopped (SIGSTOP), as a desktop's can be.
"""

import contextlib
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time

from zephe2e import DEFAULT_TABLE, PLAYER, Game, Screens, run_tests

RATE = 44100
AS_PLAYER = ["setpriv", "--reuid=%d" % PLAYER, "--regid=%d" % PLAYER, "--clear-groups"]
QUIET = 30  # RMS of 16-bit samples below which the sink is taken as silent
PATIENCE = 20  # waits follow the game; this only catches one that never gets there
SINK = "testsink"  # not "zeph", the name of the game's stream: PipeWire then sometimes linked late
# While the server stays stopped the game must still quit and start: these bounds only tell a
# game that waits for its server (forever) from one that does not, however busy the machine.
QUIT_BOUND = 5
START_BOUND = 10


class SoundServer:
    """A private sound server of the player's; the kinds below say which and how."""

    name = None
    game_env = {}
    known_output = ()  # lines a library of the game prints itself

    def unexpected(self, output):
        return [line for line in output.splitlines()
                if line.strip() and not line.startswith(self.known_output)]

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="zeph-%s-" % self.name.replace(" ", "-"))
        os.chown(self.home, PLAYER, PLAYER)
        os.chmod(self.home, 0o700)
        self.env = {"HOME": self.home, "XDG_RUNTIME_DIR": self.home,
                    "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        # No client may start a server of its own: the test decides when there is one.
        self.env["PULSE_CLIENTCONFIG"] = self.own_file("client.conf", "autospawn = no\n")
        self.proc = None
        self.capture = None

    def signal(self, sig):
        """Sends sig to every process of the server."""
        for proc in self.processes():
            if proc and proc.poll() is None:
                os.kill(proc.pid, sig)

    @contextlib.contextmanager
    def hung(self):
        """The server's processes stopped, as a hung server; they go on afterwards, whatever
        happened meanwhile."""
        self.signal(signal.SIGSTOP)
        try:
            yield
        finally:
            self.signal(signal.SIGCONT)

    def own_file(self, name, text):
        path = os.path.join(self.home, name)
        with open(path, "w") as f:
            f.write(text)
        os.chown(path, PLAYER, PLAYER)
        return path

    def command(self, args):
        return AS_PLAYER + ["env", "-i"] + ["%s=%s" % kv for kv in self.env.items()] + args

    def answers(self, args):
        try:
            return subprocess.run(self.command(args), stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, timeout=5).stdout.decode()
        except subprocess.TimeoutExpired:
            return ""


    def start_capture(self):
        """Records the sink's monitor from now on."""
        self.capture_file = os.path.join(self.home, "capture-%f.raw" % time.time())
        self.capture_out = open(self.capture_file, "wb")
        self.capture = subprocess.Popen(self.command(self.capture_command()),
                                        stdout=self.capture_out, stderr=subprocess.DEVNULL)
        self.capture_started = time.time()

    def stop_capture(self):
        if self.capture and self.capture.poll() is None:
            self.capture.send_signal(signal.SIGINT)
            try:
                self.capture.wait(5)
            except subprocess.TimeoutExpired:
                self.capture.kill()
                self.capture.wait(5)
        if self.capture:
            self.capture_out.close()
        self.capture = None

    def levels(self, window=0.1):
        """RMS of each window of what was captured."""
        with open(self.capture_file, "rb") as f:
            data = f.read()
        per = int(RATE * window) * 4
        out = []
        for at in range(0, len(data) - per + 1, per):
            samples = struct.unpack("<%dh" % (per // 2), data[at:at + per])
            out.append((sum(s * s for s in samples) / len(samples)) ** 0.5)
        return out

    def first_sound(self, window=0.1):
        """Seconds from the capture's start to the first window with sound, or None."""
        for index, level in enumerate(self.levels(window)):
            if level > QUIET:
                return index * window
        return None

    def close(self):
        self.kill()
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class PulseAudio(SoundServer):
    """Debian's pulseaudio with a null sink."""

    name = "pulseaudio"

    def processes(self):
        return [self.proc]

    def start(self):
        self.proc = subprocess.Popen(
            self.command(["pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no",
                          "--exit-idle-time=-1", "--system=no", "--disable-shm=yes",
                          "--log-level=error", "-L", "module-native-protocol-unix",
                          "-L", "module-null-sink sink_name=%s" % SINK]),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while time.time() < deadline:
            if subprocess.run(self.command(["pactl", "info"]), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return
            if self.proc.poll() is not None:
                raise AssertionError("pulseaudio exited with %s" % self.proc.returncode)
            time.sleep(0.1)
        raise AssertionError("pulseaudio did not answer")

    def kill(self):
        self.stop_capture()
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)

    def capture_command(self):
        return ["parec", "-d", SINK + ".monitor", "--format=s16le", "--rate=%d" % RATE,
                "--channels=2", "--latency-msec=20"]


# Debian's pipewire with nothing of the desktop's: the modules a session manager needs, and a
# null sink that drives the graph at the game's rate.
PIPEWIRE_CONF = """
context.properties = { core.daemon = true core.name = pipewire-0 default.clock.rate = %d }
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-device-factory }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
]
context.objects = [
    { factory = adapter
        args = {
            factory.name = support.null-audio-sink
            node.name = %s
            media.class = Audio/Sink
            audio.position = [ FL FR ]
            audio.rate = %d
            node.driver = true
        }
    }
]
""" % (RATE, SINK, RATE)


class PipeWire(SoundServer):
    """Debian's pipewire with wireplumber, the session manager that links a stream to the sink
    (without one a stream gets no ports, and SDL waits for it in its open). Wireplumber wants
    a session bus of its own and ends with its server, as it does on a desktop."""

    name = "pipewire"
    game_env = {"SDL_AUDIODRIVER": "pipewire"}

    def __init__(self):
        super().__init__()
        self.conf = self.own_file("zeph-pipewire.conf", PIPEWIRE_CONF)
        # WirePlumber 0.4's Bluetooth monitor wants logind, and gives up (exit 70) on a machine
        # without it, as a bare one is; 0.5 goes on without and reads no such file.
        config = os.path.join(self.home, ".config")
        fragments = os.path.join(config, "wireplumber", "bluetooth.lua.d")
        os.makedirs(fragments)
        for folder, _, _ in os.walk(config):
            os.chown(folder, PLAYER, PLAYER)
        self.own_file(os.path.join(fragments, "60-zeph.lua"), "bluez_monitor.enabled = false\n")
        self.manager = None

    def processes(self):
        return [self.proc]

    def signal(self, sig):
        super().signal(sig)
        # wireplumber, with its session bus, in the group of dbus-run-session
        if self.manager and self.manager.poll() is None:
            os.killpg(self.manager.pid, sig)

    def start(self):
        self.proc = subprocess.Popen(self.command(["pipewire", "-c", self.conf]),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        # Wireplumber gives up (exit 69) on a server that does not answer yet: on a busy
        # machine the server takes its time.
        while "id: 0" not in self.answers(["pw-cli", "info", "0"]):
            if self.proc.poll() is not None:
                raise AssertionError("pipewire exited with %s" % self.proc.returncode)
            if time.time() > deadline:
                raise AssertionError("pipewire did not answer")
            time.sleep(0.1)
        self.manager = subprocess.Popen(
            self.command(["dbus-run-session", "--", "wireplumber"]),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        while time.time() < deadline:
            # Ready once the session manager has made the sink the default one.
            if '"%s"' % SINK in self.answers(["pw-metadata", "-n", "default", "0",
                                         "default.audio.sink"]):
                return
            for proc in (self.proc, self.manager):
                if proc.poll() is not None:
                    raise AssertionError("%s exited with %s" % (proc.args[-1], proc.returncode))
            time.sleep(0.1)
        raise AssertionError("pipewire did not answer with its sink")

    def kill(self):
        self.stop_capture()
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)
        if self.manager and self.manager.poll() is None:
            # wireplumber ends with its server; its session bus goes with the group.
            try:
                self.manager.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.manager.pid, signal.SIGKILL)
                self.manager.wait(5)
        if self.manager:
            try:
                os.killpg(self.manager.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def capture_command(self):
        return ["pw-record", "-P", "{ stream.capture.sink = true }", "--target", SINK,
                "--format", "s16", "--rate", str(RATE), "--channels", "2", "-"]


class PulseAudioThroughAlsa(PulseAudio):
    """The same server through SDL's ALSA driver: ALSA's default device goes to it only when
    a server runs as ALSA reads its configuration (libasound2-plugins' pulse hook)."""

    name = "pulseaudio through alsa"
    game_env = {"SDL_AUDIODRIVER": "alsa"}
    # SDL's ALSA driver says so itself, on stderr, when its server goes away.
    known_output = ("ALSA write failed (unrecoverable)",)


class PipeWirePulse(PipeWire):
    """PipeWire with its PulseAudio server (pipewire-pulse), through SDL's pulseaudio driver."""

    name = "pipewire-pulse"
    game_env = {"SDL_AUDIODRIVER": "pulseaudio"}

    def __init__(self):
        super().__init__()
        self.pulse = None

    def processes(self):
        return [self.proc, self.pulse]

    def start(self):
        super().start()
        self.pulse = subprocess.Popen(self.command(["pipewire-pulse"]),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while subprocess.run(self.command(["pactl", "info"]), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL).returncode != 0:
            if self.pulse.poll() is not None:
                raise AssertionError("pipewire-pulse exited with %s" % self.pulse.returncode)
            if time.time() > deadline:
                raise AssertionError("pipewire-pulse did not answer")
            time.sleep(0.1)

    def kill(self):
        if self.pulse and self.pulse.poll() is None:
            self.pulse.kill()
            self.pulse.wait(10)
        super().kill()


SERVERS = [PulseAudio, PulseAudioThroughAlsa, PipeWire, PipeWirePulse]


def launch_as_player(game, server):
    """The private game copy, readable and writable by the player, started as the player."""
    command = game.player_command()
    # SDL's own choice of driver, as a player's desktop leaves it.
    game.env = {k: v for k, v in game.env.items() if not k.startswith("SDL_")}
    game.start(command=command, cwd=game.folder, env=dict(server.env, **server.game_env))


def press_until(game, name, done, what):
    """Presses a key, and again while the screen has not taken it: a press that comes as the
    window has only just appeared may be missed, and the screens act once per press."""
    deadline = time.time() + PATIENCE
    while time.time() < deadline:
        game.key(name, hold=0.2)
        try:
            game.wait_for(done, 2, what)
            return
        except AssertionError:
            if game.proc.poll() is not None:
                raise
    raise AssertionError("timed out waiting for %s\n%s" % (what, game.output()))


def to_the_menu(game):
    """Past the options screen to the main menu, where the title track loops."""
    screens = Screens(game)
    press_until(game, "Down", lambda: screens.options_row() == 1, "the window row")
    press_until(game, "Return", lambda: screens.menu_item() == 0, "the main menu")


def start_game_as_player(game, server):
    launch_as_player(game, server)
    game.wait_for_window()
    to_the_menu(game)


def heard(server, game, what, listen_on=2.0):
    """Captures the sink until the game is heard, and listen_on seconds more; the seconds from
    the capture's start to the first sound."""
    server.start_capture()
    deadline = time.time() + PATIENCE
    while time.time() < deadline:
        time.sleep(0.5)
        first = server.first_sound()
        if first is not None:
            time.sleep(listen_on)
            server.stop_capture()
            return first
    server.stop_capture()
    raise AssertionError("%s\n%s" % (what, game.output()))


def sound_stops_with_the_server_and_comes_back_with_it(game_dir, kind):
    with kind() as server, Game(game_dir, highscore=DEFAULT_TABLE, audio=None) as game:
        server.start()
        start_game_as_player(game, server)
        heard(server, game, "no sound before the server went away")

        server.kill()
        time.sleep(2.0)
        # Silent meanwhile, and still playing: the menu answers.
        if game.proc.poll() is not None:
            raise AssertionError("the game ended without its server\n" + game.output())
        screens = Screens(game)
        game.key_until("Down", lambda: screens.menu_item() == 1, "the menu without a server")
        game.key_until("Up", lambda: screens.menu_item() == 0, "the menu without a server")

        server.start()
        back = heard(server, game, "no sound after the server came back", listen_on=3.0)
        print("  sound again %.1f s after the server answered" % back)
        levels = server.levels()[int(back * 10):]
        if sum(level > QUIET for level in levels) < 0.8 * len(levels):
            raise AssertionError("the track did not play on after it came back")
        if server.unexpected(game.output()):
            raise AssertionError("the game printed: " + game.output())


def a_server_that_comes_after_the_game_is_heard(game_dir, kind):
    with kind() as server, Game(game_dir, highscore=DEFAULT_TABLE, audio=None) as game:
        start_game_as_player(game, server)
        time.sleep(1.0)
        server.start()
        first = heard(server, game, "the game stayed silent with a server there")
        print("  sound %.1f s after the server answered" % first)


def quitting_never_waits_on_a_hung_server(game_dir, kind):
    """Esc on the menu, or SIGTERM, with the server stopped while the title plays: the game
    ends, exit code 0, with the scores saved, while the server stays stopped."""
    with kind() as server:
        server.start()
        for how in ("Escape", "SIGTERM"):
            with Game(game_dir, highscore=DEFAULT_TABLE, audio=None) as game:
                start_game_as_player(game, server)
                heard(server, game, "no sound before the server hung", listen_on=0)
                with server.hung():
                    time.sleep(1.5)  # past the game's one-second check of a quiet mixer
                    asked = time.time()
                    if how == "Escape":
                        # Held until the game has gone: a busy machine may miss a short press.
                        subprocess.run(["xdotool", "keydown", "Escape"], env=game.env)
                        code = game.wait_exit(QUIT_BOUND)
                        subprocess.run(["xdotool", "keyup", "Escape"], env=game.env)
                    else:
                        game.proc.send_signal(signal.SIGTERM)
                        code = game.wait_exit(QUIT_BOUND)
                    took = time.time() - asked
                if code is None:
                    raise AssertionError("%s: still running %d s later with its server stopped"
                                         % (how, QUIT_BOUND))
                print("  %s: ended %.2f s after it was asked to" % (how, took))
                if code != 0:
                    raise AssertionError("%s: exit code %s\n%s" % (how, code, game.output()))
                if game.file("HIGHSCORE.DAT") != DEFAULT_TABLE:
                    raise AssertionError("%s: the score file is not whole" % how)


def starting_never_waits_on_a_hung_server(game_dir, kind):
    """Started while its server is stopped, the game shows its window meanwhile, and its sound
    joins once the server goes on."""
    with kind() as server, Game(game_dir, highscore=DEFAULT_TABLE, audio=None) as game:
        server.start()
        with server.hung():
            launch_as_player(game, server)
            game.wait_for_window(START_BOUND)
            print("  window %.2f s after the start with the server stopped"
                  % (time.time() - game.started))
        to_the_menu(game)
        heard(server, game, "no sound once the stopped server went on")


def repeats(reference, later, step=0.1, length=256):
    """How many pieces of the reference (length frames every step seconds, each with sound)
    come again, sample for sample, in later; and how many pieces were looked for. The servers
    pass the game's samples through unchanged (one stream, full volume, the sink's own rate),
    so a track that starts again plays the very same bytes."""
    found = looked = 0
    frame = 4
    for at in range(0, len(reference) - length * frame, int(RATE * step) * frame):
        piece = reference[at:at + length * frame]
        samples = struct.unpack("<%dh" % (len(piece) // 2), piece)
        if (sum(v * v for v in samples) / len(samples)) ** 0.5 <= QUIET:
            continue  # a gap in the capture, not the tune
        looked += 1
        found += later.find(piece) >= 0
    return found, looked


def a_short_pause_is_not_a_loss(game_dir, kind):
    """A server stopped for 1.5 s while the title plays: afterwards the title goes on from
    where it was, it does not start again from its beginning. Judged from the captured sound:
    the 7 s after the pause hold none of the title's first 3 s."""
    with kind() as server, Game(game_dir, highscore=DEFAULT_TABLE, audio=None) as game:
        server.start()
        launch_as_player(game, server)
        game.wait_for_window()
        server.start_capture()
        to_the_menu(game)
        deadline = time.time() + PATIENCE
        while server.first_sound() is None and time.time() < deadline:
            time.sleep(0.2)
        start = server.first_sound()
        if start is None:
            raise AssertionError("the title was not heard\n" + game.output())
        per_second = RATE * 4
        begun = int(start * 10) * per_second // 10
        # Seven seconds into the title: well past what is compared with after the pause.
        while os.path.getsize(server.capture_file) < begun + 7 * per_second:
            time.sleep(0.1)
        with server.hung():
            paused_at = os.path.getsize(server.capture_file)
            time.sleep(1.5)
        # Without a fix the title started again about 2 s after the server went on.
        while os.path.getsize(server.capture_file) < paused_at + 7 * per_second:
            if time.time() > deadline + PATIENCE:
                raise AssertionError("the capture stopped after the pause")
            time.sleep(0.2)
        server.stop_capture()
        with open(server.capture_file, "rb") as f:
            data = f.read()
        after = data[paused_at:]
        if max(server.levels()[paused_at // (per_second // 10):]) <= QUIET:
            raise AssertionError("silent after the pause\n" + game.output())
        found, looked = repeats(data[begun:begun + 3 * per_second], after)
        print("  after the pause, %d of %d pieces of the title's first 3 s heard again"
              % (found, looked))
        if looked < 10:
            raise AssertionError("the title's beginning was not heard whole")
        if found > looked // 4:
            raise AssertionError("the title started again from its beginning after a pause")


def with_each_server(*scenarios):
    tests = []
    for kind in SERVERS:
        for scenario in scenarios:
            def test(game_dir, scenario=scenario, kind=kind):
                scenario(game_dir, kind)
            test.__name__ = "%s with %s" % (scenario.__name__, kind.name)
            tests.append(test)
    return tests


if __name__ == "__main__":
    if os.geteuid() != 0:
        # The server and the game run as the ordinary player, which only root can become.
        print("skipped: the sound server test runs as root, as CI does")
        raise SystemExit(0)
    run_tests(with_each_server(
        sound_stops_with_the_server_and_comes_back_with_it,
        a_server_that_comes_after_the_game_is_heard,
        quitting_never_waits_on_a_hung_server,
        starting_never_waits_on_a_hung_server,
        a_short_pause_is_not_a_loss,
    ))
