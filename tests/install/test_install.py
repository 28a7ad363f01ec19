"""Installing Zeph like a desktop game: scripts/install into a prefix, the installed launcher
started by an ordinary player under Xvfb, the desktop files checked by their validators, the
removal; and scripts/install-deps for a user without sudo. The Debian packages are tested by
test_package.py and Debian's own tools (scripts/test-source-package).

Usage: test_install.py BUILD_DIR (a configured release build with the assets). Runs as root.
"""

import gzip
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from zephe2e import (DEFAULT_TABLE, Game, run_tests,  # noqa: E402
                     table_bytes, table_entries)

SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
APP_ID = "io.github.zephgame.zeph"
PLAYER = 65534  # nobody: the CI runs as root, the game must work for an ordinary player
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
ASSET_SUFFIXES = (".bmp", ".wav", ".mp3", ".pam")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run(args, env=None, cwd=None, timeout=600):
    return subprocess.run(args, env=env, cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=timeout)


def scratch(prefix):
    """A folder an ordinary user may pass through (mkdtemp's are 0700 for root)."""
    folder = tempfile.mkdtemp(prefix=prefix)
    os.chmod(folder, 0o755)
    return folder


def install(build_dir, prefix, *extra):
    env = dict(os.environ, ZEPH_BUILD_DIR=build_dir)
    result = run([os.path.join(SOURCE, "scripts", "install")] + list(extra) + [prefix], env=env)
    return result


def install_ok(build_dir, prefix, *extra):
    result = install(build_dir, prefix, *extra)
    check(result.returncode == 0, "scripts/install %s failed:\n%s" % (" ".join(extra),
                                                                     result.stdout[-3000:]))
    return result.stdout


def changelog_version():
    """The version of debian/changelog's newest entry, which the build takes too."""
    with open(os.path.join(SOURCE, "debian", "changelog")) as f:
        return f.readline().split("(", 1)[1].split(")", 1)[0]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def files_under(root):
    """Every file and link below root, relative to it."""
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def game_assets(build_dir):
    folder = os.path.join(build_dir, "game")
    return {n for n in os.listdir(folder) if n.lower().endswith(ASSET_SUFFIXES)}


def valid_score_file(data):
    """94 bytes whose stored checksum is the one the game computes for the nine entries."""
    if data is None or len(data) != 94:
        return False
    return table_bytes(table_entries(data)) == data


# --- PNG, read back to the pixels --------------------------------------------------------------
def read_png(path):
    """(width, height, rows of RGBA bytes) of an 8-bit RGBA PNG; raises on anything else."""
    data = read(path)
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s: not a PNG" % path)
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack_from(">I", data, pos + 8 + length)
        check(zlib.crc32(kind + body) == crc, "%s: damaged %r chunk" % (path, kind))
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    check((depth, colour, interlace) == (8, 6, 0), "%s: not 8-bit RGBA: %r" % (path, header))
    raw, stride, rows, prev, at = zlib.decompress(idat), width * 4, [], bytearray(width * 4), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b, c = prev[x], (prev[x - 4] if x >= 4 else 0)
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, rows


def quadrant_colour(rows, size, qx, qy):
    """Mean colour of the opaque pixels of one quarter of the icon."""
    total, count = [0, 0, 0], 0
    half = size // 2
    for y in range(qy * half, (qy + 1) * half):
        for x in range(qx * half, (qx + 1) * half):
            r, g, b, a = rows[y][4 * x:4 * x + 4]
            if a == 255:
                total = [total[0] + r, total[1] + g, total[2] + b]
                count += 1
    return tuple(t / count for t in total) if count else None, count / (half * half)


# The icon's blocks in reading order, each told by which channels lead.
BLOCKS = [("red", lambda r, g, b: r > 1.5 * g and r > 1.5 * b),
          ("green", lambda r, g, b: g > 1.3 * r and g > 1.3 * b),
          ("blue", lambda r, g, b: b > 1.3 * r and b > 1.3 * g),
          ("yellow", lambda r, g, b: r > 1.5 * b and g > 1.5 * b)]


# --- the game started from the installed launcher, as a player -----------------------------------
def player_home():
    home = os.path.join(scratch("zeph-home-"), "home")
    os.mkdir(home, 0o700)
    os.chown(home, PLAYER, PLAYER)
    return home


def start_game(command, cwd, home, as_player, audio="dummy"):
    """The game started as root or as the ordinary player, with only HOME to go by."""
    env = {"HOME": home}
    if as_player:
        env.update(USER="nobody", LOGNAME="nobody")
        command = ["setpriv", "--reuid=%d" % PLAYER, "--regid=%d" % PLAYER,
                   "--clear-groups"] + command
    game = Game(None, env=env, audio=audio)
    for name in [k for k in game.env if k.startswith("XDG_")]:
        del game.env[name]
    return game.start(command, cwd=cwd)


# AppStream 1.0 (Debian 13) asks every component for a homepage link; Zeph has no public web
# page, and a made-up one would be worse than none. AppStream 0.16 (Debian 12) does not ask.
HOMEPAGE_MISSING = "W: %s:~: url-homepage-missing" % APP_ID


def appstream_findings(output):
    """(whether appstreamcli reported the missing homepage, every other error or warning)."""
    findings = [line.strip() for line in output.splitlines()
                if line.strip()[:2] in ("E:", "W:")]
    return HOMEPAGE_MISSING in findings, [f for f in findings if f != HOMEPAGE_MISSING]


def desktop_fields(path):
    return dict(line.split("=", 1) for line in read(path).decode().splitlines() if "=" in line)


def check_window_identity(game, icon_png, desktop_entry, what):
    """The window's WM_CLASS is the game's, the menu entry names that class, and its
    _NET_WM_ICON holds the menu icon's own pixels at every size both have (icon_png % (size,
    size) is the installed icon of a size)."""
    def xprop(*args):
        return run(["xprop", "-id", str(game.window), "-notype"] + list(args),
                   env=game.env).stdout.strip()
    wm_class = xprop("WM_CLASS")
    check(wm_class == 'WM_CLASS = "zeph", "Zeph"', "%s: %s" % (what, wm_class))
    startup = desktop_fields(desktop_entry).get("StartupWMClass")
    check(startup == "Zeph", "%s: the desktop entry's StartupWMClass is %r" % (what, startup))
    text = xprop("-f", "_NET_WM_ICON", "32c", " $0+", "_NET_WM_ICON")
    check(text.startswith("_NET_WM_ICON "), "%s: the window has no icon: %r" % (what, text[:200]))
    values = [int(v) for v in text[len("_NET_WM_ICON "):].split(",")]
    images, at = {}, 0
    while at + 2 <= len(values):
        width, height = values[at:at + 2]
        images[(width, height)] = values[at + 2:at + 2 + width * height]
        at += 2 + width * height
    compared = []
    for size in ICON_SIZES:
        if (size, size) in images:
            _, _, rows = read_png(icon_png % (size, size))
            argb = [a << 24 | r << 16 | g << 8 | b for row in rows
                    for r, g, b, a in zip(row[0::4], row[1::4], row[2::4], row[3::4])]
            check(images[(size, size)] == argb,
                  "%s: the window's %d px icon is not the menu icon" % (what, size))
            compared.append(size)
    check(len(compared) >= 4, "%s: the window's icon has the sizes %s, the menu icon's are %s"
          % (what, sorted(images), ICON_SIZES))


def play_and_quit(game, what, identity=None):
    """No message box before the window; Esc on the options screen quits with 0. identity:
    (icon_png, desktop_entry) to check the window against, as check_window_identity."""
    first = game.wait_for(lambda: ("box", game.message_box()) if game.message_box()
                          else ("window", game.game_window()) if game.game_window() else None,
                          20, "a window or a message box (%s)" % what)
    if first[0] == "box":
        raise AssertionError("%s: a message box %r came up\n%s"
                             % (what, game.message_text(first[1]), game.output()))
    game.wait_for_window()
    if identity:
        check_window_identity(game, identity[0], identity[1], what)
    game.key("Escape")
    code = game.wait_exit()
    check(code == 0, "%s: exit code %r after Esc\n%s" % (what, code, game.output()))
    check("Error" not in game.output(), "%s: an error was reported:\n%s" % (what, game.output()))


def test_the_launcher_starts_the_installed_game_for_a_player(build_dir):
    root = scratch("zeph-install-")
    prefix = os.path.join(root, "prefix")
    home = player_home()
    try:
        install_ok(build_dir, prefix)
        launcher = os.path.join(prefix, "bin", "zeph")
        beside = os.path.join(prefix, "lib", "zeph", "HIGHSCORE.DAT")
        players = os.path.join(home, ".local", "share", "zeph", "HIGHSCORE.DAT")
        # A link to the launcher in the player's own folder, started from yet another one.
        links = os.path.join(home, "bin")
        os.mkdir(links)
        os.symlink(launcher, os.path.join(links, "zeph"))
        os.chown(links, PLAYER, PLAYER)
        os.lchown(os.path.join(links, "zeph"), PLAYER, PLAYER)
        identity = (os.path.join(prefix, "share/icons/hicolor/%dx%d/apps", APP_ID + ".png"),
                    os.path.join(prefix, "share/applications", APP_ID + ".desktop"))
        starts = [("first start from /", launcher, "/", identity),
                  ("second start", launcher, "/", None),
                  ("start through a link", os.path.join(links, "zeph"), home, None)]
        for what, command, cwd, window in starts:
            with start_game([command], cwd, home, True) as game:
                play_and_quit(game, what, window)
            data = read(players) if os.path.exists(players) else None
            check(valid_score_file(data),
                  "%s: the player's file %s is missing or invalid: %r" % (what, players, data))
            check(data == DEFAULT_TABLE, "%s: the player's tables are not the defaults" % what)
            check(read(beside) == DEFAULT_TABLE,
                  "%s: the installed score file changed" % what)
    finally:
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(os.path.dirname(home), ignore_errors=True)


# --- what the install puts where, and its validators --------------------------------------------
def test_the_install_holds_the_game_folder_and_valid_desktop_files(build_dir):
    prefix = os.path.join(scratch("zeph-install-"), "prefix")
    try:
        install_ok(build_dir, prefix)
        game = os.path.join(prefix, "lib", "zeph")
        installed = set(os.listdir(game))
        expected = game_assets(build_dir) | {"zeph", "HIGHSCORE.DAT", "HIGHSCORE.DAT.default",
                                             "install-manifest.txt"}
        check(installed == expected, "game folder: missing %s, unexpected %s"
              % (sorted(expected - installed), sorted(installed - expected)))
        for program in (os.path.join(game, "zeph"), os.path.join(prefix, "bin", "zeph")):
            check(os.stat(program).st_mode & stat.S_IXOTH, program + " is not executable")
        check(read(os.path.join(game, "HIGHSCORE.DAT")) == DEFAULT_TABLE, "default score file")
        check(b"MIT License" in read(os.path.join(prefix, "share", "doc", "zeph", "LICENSE")),
              "the license is not installed")

        desktop = os.path.join(prefix, "share", "applications", APP_ID + ".desktop")
        result = run(["desktop-file-validate", desktop])
        check(result.returncode == 0 and not result.stdout.strip(),
              "desktop-file-validate:\n" + result.stdout)
        entry = desktop_fields(desktop)
        check(entry["Exec"] == '"%s/bin/zeph"' % prefix, "Exec: " + entry["Exec"])
        check(entry.get("StartupWMClass") == "Zeph", "StartupWMClass: %r"
              % entry.get("StartupWMClass"))
        check(entry["Icon"] == APP_ID, "Icon: " + entry["Icon"])
        categories = entry["Categories"].split(";")
        check("Game" in categories and ("ArcadeGame" in categories or "BlocksGame" in categories),
              "Categories: " + entry["Categories"])

        metainfo = os.path.join(prefix, "share", "metainfo", APP_ID + ".metainfo.xml")
        result = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
        known, problems = appstream_findings(result.stdout)
        check((result.returncode == 0 or known) and not problems,
              "appstreamcli validate:\n" + result.stdout)
        text = read(metainfo).decode()
        for needed in ("<id>%s</id>" % APP_ID, '<launchable type="desktop-id">%s.desktop' % APP_ID,
                       "<project_license>MIT</project_license>",
                       '<release version="%s" date="' % changelog_version()):
            check(needed in text, "metainfo lacks " + needed)
        # AppStream 1.0 names the developer with an id, and no longer reads <developer_name>.
        component = ElementTree.fromstring(read(metainfo))
        developers = component.findall("developer")
        check(len(developers) == 1 and developers[0].get("id")
              and developers[0].findtext("name") and component.find("developer_name") is None,
              "metainfo's developer:\n" + text)

        manual = os.path.join(prefix, "share", "man", "man6", "zeph.6.gz")
        env = dict(os.environ, MANWIDTH="80", MANPAGER="cat", LC_ALL="C.UTF-8")
        result = subprocess.run(["man", "--warnings", "-l", manual], env=env, text=True,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        check(result.returncode == 0 and not result.stderr.strip(),
              "man --warnings:\n" + result.stderr)
        for needed in ("EXIT STATUS", "TimeAttack", "Esc", "/usr/games/zeph",
                       "/usr/share/games/zeph/", "~/.local/share/zeph/HIGHSCORE.DAT",
                       "~/.local/bin/zeph", "~/.local/lib/zeph/"):
            check(needed in result.stdout, "the manual page does not mention " + needed)
        # whatis shows "zeph (6)" padded to 20 columns, " - ", then the NAME line's text.
        whatis = run(["lexgrog", manual]).stdout.strip()
        check(whatis.startswith(manual + ': "zeph - '), "lexgrog: " + whatis)
        line = "%-20s - %s" % ("zeph (6)", whatis.split(" - ", 1)[1].rstrip('"'))
        check(len(line) <= 80, "whatis wraps at 80 columns: " + line)
        source = gzip.decompress(read(manual))
        result = subprocess.run(["groff", "-man", "-ww", "-z"], input=source, timeout=60,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        check(result.returncode == 0 and not result.stderr, "groff: %s" % result.stderr.decode())

        icons = os.path.join(prefix, "share", "icons", "hicolor")
        svg = os.path.join(icons, "scalable", "apps", APP_ID + ".svg")
        check(ElementTree.parse(svg).getroot().tag == "{http://www.w3.org/2000/svg}svg",
              "the scalable icon is no SVG")
        rendered = os.path.join(os.path.dirname(prefix), "scalable-64.png")
        result = run(["rsvg-convert", "-w", "64", "-h", "64", "-o", rendered, svg])
        check(result.returncode == 0, "rsvg-convert:\n" + result.stdout)
        pictures = [("%d px" % size, size, os.path.join(icons, "%dx%d" % (size, size), "apps",
                                                        APP_ID + ".png")) for size in ICON_SIZES]
        for what, size, path in pictures + [("the scalable icon at 64 px", 64, rendered)]:
            width, height, rows = read_png(path)
            check((width, height) == (size, size), "%s is %dx%d" % (path, width, height))
            # A margin at every size: nothing drawn on the outermost rows and columns.
            edge = rows[0][3::4] + rows[-1][3::4] + bytes(row[3] for row in rows) + \
                bytes(row[-1] for row in rows)
            check(not any(edge), "%s: the picture touches the edge of its canvas" % what)
            for k, (name, leads) in enumerate(BLOCKS):
                colour, cover = quadrant_colour(rows, size, k % 2, k // 2)
                check(colour and cover > 0.4 and leads(*colour),
                      "%s: no %s block in its quarter (%r, %.0f%% opaque)"
                      % (what, name, colour, 100 * cover))
    finally:
        shutil.rmtree(os.path.dirname(prefix), ignore_errors=True)


# --- removal -------------------------------------------------------------------------------------
def test_uninstall_keeps_the_players_scores_and_nothing_else(build_dir):
    played = table_bytes([((1, 2, 3), 50000)] + [((0, 0, 0), 1)] * 8)
    # (what, the score file beside the program before removal, what must stay of it)
    cases = [("nobody played beside the program", None, None),
             ("a player's scores beside the program", played, played)]
    for what, scores, kept in cases:
        prefix = os.path.join(scratch("zeph-install-"), "prefix")
        try:
            # Someone else's file in a shared folder must outlive the removal.
            others = os.path.join(prefix, "share", "applications")
            os.makedirs(others)
            with open(os.path.join(others, "other.desktop"), "w") as f:
                f.write("[Desktop Entry]\n")
            install_ok(build_dir, prefix)
            beside = os.path.join(prefix, "lib", "zeph", "HIGHSCORE.DAT")
            if scores is not None:
                with open(beside, "wb") as f:
                    f.write(scores)
            # A second install over the first never replaces the scores.
            install_ok(build_dir, prefix)
            check(read(beside) == (scores or DEFAULT_TABLE), "%s: reinstall changed the scores"
                  % what)
            install_ok(build_dir, prefix, "--uninstall")
            left = files_under(prefix)
            expected = {"share/applications/other.desktop"}
            if kept is not None:
                expected.add("lib/zeph/HIGHSCORE.DAT")
            check(left == expected, "%s: left behind %s, expected %s" % (what, sorted(left),
                                                                       sorted(expected)))
            if kept is not None:
                check(read(beside) == kept, "%s: the scores changed" % what)
            # Folders the install made and left empty are gone.
            empty = [d for d, subdirs, names in os.walk(prefix) if not subdirs and not names]
            check(empty == [], "%s: empty folders left: %s" % (what, empty))
            again = install(build_dir, prefix, "--uninstall")
            check(again.returncode != 0 and "no Zeph install" in again.stdout,
                  "%s: a second removal should say there is nothing to remove:\n%s"
                  % (what, again.stdout))
        finally:
            shutil.rmtree(os.path.dirname(prefix), ignore_errors=True)


# --- scripts/install-deps without root or sudo --------------------------------------------------
def test_install_deps_tells_a_user_without_sudo_what_to_run_as_root(build_dir):
    """A fresh machine where nothing is installed yet, an ordinary user, and no sudo: dpkg and
    apt stand-ins report no package, and PATH holds only what the script itself calls."""
    tools = scratch("zeph-deps-")
    try:
        for name in ("bash", "grep", "id"):
            os.symlink(shutil.which(name), os.path.join(tools, name))
        for name in ("dpkg-query", "apt-cache", "apt-get"):
            with open(os.path.join(tools, name), "w") as f:
                f.write("#!/bin/sh\necho \"$0 $*\" >>%s/called\nexit 1\n" % tools)
            os.chmod(os.path.join(tools, name), 0o755)
        os.chmod(tools, 0o777)
        # A copy the player can reach: the checkout may lie in a folder closed to others.
        script = os.path.join(tools, "install-deps")
        shutil.copy(os.path.join(SOURCE, "scripts", "install-deps"), script)
        os.chmod(script, 0o755)
        result = subprocess.run(
            [shutil.which("setpriv"), "--reuid=%d" % PLAYER, "--regid=%d" % PLAYER,
             "--clear-groups", script],
            env={"PATH": tools, "HOME": "/tmp"}, cwd=tools, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True, timeout=60)
        called = read(os.path.join(tools, "called")).decode()
        check(result.returncode != 0, "exit code 0 with packages missing")
        check(result.stdout == "", "stdout: %r" % result.stdout)
        lines = result.stderr.splitlines()
        command = [line.strip() for line in lines if "apt-get install" in line]
        check(len(command) == 1 and command[0].startswith("apt-get update && "),
              "no single command to run as root:\n" + result.stderr)
        for package in ("liballegro4-dev", "xvfb", "lintian"):
            check(package in lines[1].split() and package in command[0].split(),
                  "%s is not named:\n%s" % (package, result.stderr))
        check("apt-get" not in called and "sudo:" not in result.stderr,
              "it tried to install:\n" + called + result.stderr)
    finally:
        shutil.rmtree(tools, ignore_errors=True)

if __name__ == "__main__":
    run_tests([
        test_the_launcher_starts_the_installed_game_for_a_player,
        test_the_install_holds_the_game_folder_and_valid_desktop_files,
        test_uninstall_keeps_the_players_scores_and_nothing_else,
        test_install_deps_tells_a_user_without_sudo_what_to_run_as_root,
    ])
