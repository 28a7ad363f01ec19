"""The Debian packages as built from debian/ (scripts/package): laid out as distributions lay
out games, Depends complete, the program hardened; installed with apt, played by root in full
screen and by an ordinary player, and purged leaving nothing. Debian's own tools test the rest
(lintian, autopkgtest, piuparts, reprotest: scripts/test-source-package, README).

Usage: test_package.py FOLDER (where scripts/package wrote the packages). Runs as root.
"""

import gzip
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from test_install import (APP_ID, ICON_SIZES, PLAYER, SOURCE, check, check_window_identity,  # noqa: E402
                          desktop_fields, player_home, read, run, scratch,
                          start_game)
from zephe2e import DEFAULT_TABLE, Bitmap, picture_shown, run_tests  # noqa: E402

# --- the Debian packages -------------------------------------------------------------------------
SYSTEM_DATA = "/usr/share/games/zeph"


def changelog_field(name):
    return run(["dpkg-parsechangelog", "-l", os.path.join(SOURCE, "debian", "changelog"), "-S",
                name]).stdout.strip()


def packages(folder):
    """(zeph, zeph-data): the .deb files of this source's version in folder."""
    version = changelog_field("Version")
    found = []
    for name in ("zeph_%s_%s.deb" % (version, run(["dpkg", "--print-architecture"]).stdout.strip()),
                 "zeph-data_%s_all.deb" % version):
        # Absolute: apt-get takes a path only when it starts with / or ./
        path = os.path.abspath(os.path.join(folder, name))
        check(os.path.exists(path), "no %s in %s: %s" % (name, folder, sorted(os.listdir(folder))))
        found.append(path)
    return found


def deb_entries(deb):
    """{path: (mode, owner)} of everything in a package."""
    entries = {}
    for line in run(["dpkg-deb", "-c", deb]).stdout.splitlines():
        fields = line.split(None, 5)
        entries[fields[5].split(" -> ")[0].lstrip(".").rstrip("/") or "/"] = (fields[0],
                                                                             fields[1])
    return entries


def package_field(deb, name):
    return run(["dpkg-deb", "-f", deb, name]).stdout.strip()


def depends_names(deb):
    """The package names in Depends, alternatives included, without versions or architectures."""
    return {alternative.split("(")[0].split(":")[0].strip()
            for clause in package_field(deb, "Depends").split(",")
            for alternative in clause.split("|") if alternative.strip()}


def owning_packages(path):
    """The installed packages that hold path. Debian 12 registers most libraries under /lib and
    Debian 13 under /usr/lib (the merged /usr), so the other spelling is tried too."""
    spellings = []
    for name in (path, os.path.realpath(path)):
        spellings += [name, name[4:] if name.startswith("/usr/") else "/usr" + name]
    for name in spellings:
        result = subprocess.run(["dpkg-query", "-S", name], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, timeout=60)
        lines = [line for line in result.stdout.splitlines() if not line.startswith("diversion")]
        if result.returncode == 0 and lines:
            return {owner.split(":")[0].strip()
                    for owner in lines[0].rsplit(": ", 1)[0].split(",")}
    return set()


def library_packages(program):
    """{soname: (path, packages that hold it)} for each shared library the program names (its
    NEEDED entries), at the path the dynamic loader finds it."""
    dynamic = run(["readelf", "-d", "-W", program]).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
    check(needed, "readelf names no shared library:\n" + dynamic)
    found = {}
    for line in run(["ldd", program]).stdout.splitlines():
        fields = line.split()
        if len(fields) >= 3 and fields[1] == "=>" and fields[2].startswith("/"):
            found[fields[0]] = fields[2]
    libraries = {}
    for soname in needed:
        check(soname in found, "the loader does not find %s for %s" % (soname, program))
        owners = owning_packages(found[soname])
        check(owners, "no installed package holds %s" % found[soname])
        libraries[soname] = (found[soname], owners)
    return libraries


def test_the_packages_lay_the_game_out_as_distributions_do(folder):
    deb, data_deb = packages(folder)
    version = changelog_field("Version")
    program_entries, data_entries = deb_entries(deb), deb_entries(data_deb)
    data_files = {p for p, (mode, _) in data_entries.items() if not mode.startswith("d")}
    files = {p for p, (mode, _) in program_entries.items() if not mode.startswith("d")}
    docs = {"/usr/share/doc/%s/%s" % (package, name) for package in ("zeph", "zeph-data")
            for name in ("copyright", "changelog.gz")}
    data = {p for p in data_files if p.startswith(SYSTEM_DATA + "/")}
    check(data_files == data | {p for p in docs if "/zeph-data/" in p},
          "zeph-data: %s" % sorted(data_files))
    check(SYSTEM_DATA + "/HIGHSCORE.DAT" in data and
          all(re.search(r"\.(bmp|wav|mp3|pam|dat)$", p, re.I) for p in data),
          "zeph-data's data files: %s" % sorted(data))
    expected = {
        "/usr/games/zeph", "/usr/share/applications/%s.desktop" % APP_ID,
        "/usr/share/metainfo/%s.metainfo.xml" % APP_ID, "/usr/share/man/man6/zeph.6.gz",
        "/usr/share/icons/hicolor/scalable/apps/%s.svg" % APP_ID} | \
        {p for p in docs if "/zeph/" in p}
    expected |= {"/usr/share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in ICON_SIZES}
    # The override of the metainfo's missing homepage comes only where AppStream asks for one.
    files.discard("/usr/share/lintian/overrides/zeph")
    check(files == expected, "zeph: missing %s, unexpected %s"
          % (sorted(expected - files), sorted(files - expected)))
    for path, (mode, owner) in list(program_entries.items()) + list(data_entries.items()):
        wanted = "rwxr-xr-x" if mode.startswith("d") or path == "/usr/games/zeph" else "rw-r--r--"
        check(mode[1:] == wanted and owner == "root/root", "%s: %s %s" % (path, mode, owner))

    # No maintainer scripts: nothing is made or removed at install time.
    for package in (deb, data_deb):
        control = scratch("zeph-control-")
        try:
            run(["dpkg-deb", "-e", package, control])
            check(sorted(os.listdir(control)) == ["control", "md5sums"],
                  "%s control archive: %s" % (package, sorted(os.listdir(control))))
        finally:
            shutil.rmtree(control, ignore_errors=True)

    check(re.search(r"(^|, )zeph-data \(= %s\)(,|$)" % re.escape(version),
                    package_field(deb, "Depends")),
          "zeph's Depends: %r" % package_field(deb, "Depends"))
    depends = depends_names(deb)
    check("x11-utils" not in depends and package_field(deb, "Recommends") == "x11-utils",
          "x11-utils: Depends %s, Recommends %r" % (depends, package_field(deb, "Recommends")))
    maintainer = changelog_field("Maintainer")
    for package, name, value in ((deb, "Package", "zeph"), (data_deb, "Package", "zeph-data"),
                                 (deb, "Version", version), (data_deb, "Version", version),
                                 (deb, "Section", "games"), (data_deb, "Section", "games"),
                                 (deb, "Maintainer", maintainer),
                                 (data_deb, "Architecture", "all")):
        check(package_field(package, name) == value, "%s %s: %r"
              % (package, name, package_field(package, name)))

    root = scratch("zeph-unpacked-")
    try:
        run(["dpkg-deb", "-x", deb, root])
        run(["dpkg-deb", "-x", data_deb, root])
        check(read(os.path.join(root, SYSTEM_DATA[1:], "HIGHSCORE.DAT")) == DEFAULT_TABLE,
              "the packaged default score table")
        copyright_text = read(os.path.join(root, "usr/share/doc/zeph/copyright")).decode()
        check(copyright_text.count("License: Expat") == 2 and "License: MIT" not in copyright_text
              and "Permission is hereby granted" in copyright_text,
              "copyright:\n" + copyright_text)
        changelog = os.path.join(root, "usr/share/doc/zeph/changelog")
        with open(changelog, "wb") as f:
            f.write(gzip.decompress(read(changelog + ".gz")))
        for name, value in (("Version", version), ("Maintainer", maintainer)):
            parsed = run(["dpkg-parsechangelog", "-l", changelog, "-S", name]).stdout.strip()
            check(parsed == value, "changelog %s: %r" % (name, parsed))
        entry = os.path.join(root, "usr/share/applications", APP_ID + ".desktop")
        result = run(["desktop-file-validate", entry])
        check(result.returncode == 0 and not result.stdout.strip(), result.stdout)
        fields = desktop_fields(entry)
        check(fields["Exec"] == "zeph" and fields["StartupWMClass"] == "Zeph",
              "the package's desktop entry: %r" % fields)

        # Depends brings every library the program loads. Names are the release's own
        # (Debian 13 renamed liballegro4.4 to liballegro4.4t64): the package that holds each
        # library on this machine is looked up, as dpkg-shlibdeps looks it up.
        program = os.path.join(root, "usr/games/zeph")
        for soname, (path, owners) in library_packages(program).items():
            check(owners & depends, "%s (%s, from %s) is not in Depends: %s"
                  % (soname, path, " or ".join(sorted(owners)), sorted(depends)))

        # Debian's hardening flags, stripped as Debian strips. Control flow protection needs
        # C start files built for it, which Debian 12 does not have. Branch protection exists
        # on arm64 only, yet Debian 13's hardening-check asks it of every architecture.
        skipped = ["--nocfprotection"]
        if "--nobranchprotection" in run(["hardening-check", "--help"]).stdout and \
                run(["dpkg", "--print-architecture"]).stdout.strip() != "arm64":
            skipped.append("--nobranchprotection")
        result = run(["hardening-check"] + skipped + [program])
        check(result.returncode == 0, "hardening-check:\n" + result.stdout)
        for feature in ("Stack protected: yes", "Fortify Source functions: yes",
                        "Read-only relocations: yes", "Immediate binding: yes"):
            check(feature in result.stdout, "hardening-check lacks %r:\n%s"
                  % (feature, result.stdout))
        sections = run(["readelf", "-S", "-W", program]).stdout.split()
        for section in (".comment", ".note", ".symtab"):
            check(section not in sections, "the program keeps its %s section" % section)
    finally:
        shutil.rmtree(root, ignore_errors=True)


# --- the package installed on this machine ---------------------------------------------------
def usr_state():
    """Every path under /usr with its kind, mode, owner, size and modification time: a file
    written, replaced or removed changes it, and so does a temporary file in any folder."""
    state = {}
    for folder, subdirs, names in os.walk("/usr"):
        for name in subdirs + names:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            state[path] = (info.st_mode, info.st_uid, info.st_gid, info.st_size, info.st_mtime_ns)
    info = os.lstat("/usr")
    state["/usr"] = (info.st_mode, info.st_size, info.st_mtime_ns)
    return state


def state_changes(before, after):
    changed = sorted(p for p in before.keys() & after.keys() if before[p] != after[p])
    return "added %s, removed %s, changed %s" % (sorted(after.keys() - before.keys())[:20],
                                                 sorted(before.keys() - after.keys())[:20],
                                                 changed[:20])


def zeph_installed(package="zeph"):
    result = run(["dpkg-query", "-W", "-f=${Status}", package])
    return result.returncode == 0 and "installed" in result.stdout.split()[-1:]


def apt(*args):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    result = run(["apt-get", "-y", "-q"] + list(args), env=env)
    check(result.returncode == 0, "apt-get %s failed:\n%s" % (" ".join(args), result.stdout[-3000:]))


def play_the_package(what, home, as_player):
    """Starts /usr/games/zeph from / with no sound device chosen for it and checks its window;
    root plays on in full screen and quits from the menu, the player from the options screen."""
    with start_game(["/usr/games/zeph"], "/", home, as_player, audio=None) as game:
        game.wait_for_window()
        check_window_identity(game, "/usr/share/icons/hicolor/%dx%d/apps/" + APP_ID + ".png",
                              "/usr/share/applications/%s.desktop" % APP_ID, what)
        if not as_player:
            game.key("Return")  # full screen: on this 1024x768 display the frame at 3x, centred
            menu = Bitmap(os.path.join(SYSTEM_DATA, "menu.bmp"))

            def menu_in_full_screen():
                shot = game.screenshot()
                shot.origin, shot.scale = (32, 24), 3
                return picture_shown(shot, menu, 0, 0, menu.width // 2, 32, 16, 16) > 0.9
            game.wait_for(menu_in_full_screen, 10, "the menu in full screen (%s)" % what)
        # Held until the game ends: a busy machine may miss a short press.
        game.key_until("Escape", lambda: game.proc.poll() is not None, "the game's end", 20)
        code = game.wait_exit()
        check(code == 0, "%s: exit code %r\n%s" % (what, code, game.output()))
        # Not a line: no error, and no sound library complaining about a missing device.
        check(game.output() == "", "%s printed:\n%s" % (what, game.output()))


def test_root_and_a_player_play_the_installed_package_and_purge_leaves_nothing(folder):
    debs = packages(folder)
    check(os.geteuid() == 0, "installing the package needs root")
    check(not zeph_installed() and not zeph_installed("zeph-data"), "a zeph package is installed on this machine: this test "
          "installs and purges its own, so it leaves that one alone and stops")
    before = usr_state()
    homes = []
    try:
        apt("install", "--no-install-recommends", *debs)
        check(zeph_installed(), "apt-get did not install zeph")
        installed = usr_state()
        for what, as_player in (("root", False), ("a player", True)):
            home = player_home() if as_player else os.path.join(scratch("zeph-root-"), "home")
            if not as_player:
                os.mkdir(home, 0o700)
            homes.append(os.path.dirname(home))
            play_the_package(what, home, as_player)
            own = os.path.join(home, ".local", "share", "zeph", "HIGHSCORE.DAT")
            check(os.path.exists(own) and read(own) == DEFAULT_TABLE,
                  "%s: no default table saved in %s" % (what, own))
            check(os.stat(own).st_uid == (PLAYER if as_player else 0), "%s: owner of %s"
                  % (what, own))
            now = usr_state()
            check(now == installed, "%s playing changed /usr: %s"
                  % (what, state_changes(installed, now)))
    finally:
        if zeph_installed() or zeph_installed("zeph-data"):
            apt("purge", "zeph", "zeph-data")
        for home in homes:
            shutil.rmtree(home, ignore_errors=True)
    check(not zeph_installed() and not zeph_installed("zeph-data"),
          "zeph is still installed after the purge")
    # Paths only: the icon and menu caches the purge's triggers rebuild are the system's own.
    after = usr_state()
    check(after.keys() == before.keys(), "the purge left /usr different: added %s, removed %s"
          % (sorted(after.keys() - before.keys()), sorted(before.keys() - after.keys())))


if __name__ == "__main__":
    run_tests([
        test_the_packages_lay_the_game_out_as_distributions_do,
        test_root_and_a_player_play_the_installed_package_and_purge_leaves_nothing,
    ])
