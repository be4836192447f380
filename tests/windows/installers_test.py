#!/usr/bin/env python3
"""The Windows installers under Wine, in a fresh Wine prefix of their own:

  installers_test.py nsis|msi --wine W --wineserver S --work DIR --installers DIR ...

1. the older version installed silently (NSIS /S, msiexec /qn): the program (with its installer
   kind written in), the DLLs beside it, the icons, the Start-menu shortcut, the uninstall entry;
2. the newer version installed over it the way the update task starts it (update_launcher:
   nsis_launch's or msi_launch's command line through ShellExecuteW): the new program in the same
   place, the user's data untouched, and the program started again with its arguments exactly;
3. the uninstall: program, icons, folder, shortcut and registry entry gone, the user's data kept.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

# Arguments the program might have been started with, quoting's hard cases among them: blanks,
# quotes, backslashes before quotes and at the end, an empty one, Cyrillic, a URL.
PROGRAM_ARGUMENTS = [
    "a", "b c", 'd"e', "f\\", "", "C:\\my dir\\", 'a\\"b', "trail ", "Кворвейн",
    "--url=https://portal.example/?a=1&b=2",
]
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall"


class Failure(Exception):
    pass


def check(condition, text):
    if not condition:
        raise Failure(text)


def wait_for(predicate, seconds=60.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.2)
    return predicate()


class Wine:
    """A throw-away prefix and its own Wine server, started detached and stopped at the end."""

    # No display: every window (the passive installers' progress) goes to the null driver.
    GRAPHICS = "null"

    def __init__(self, args):
        self.work = Path(args.work)
        self.wine = args.wine
        self.wineserver = args.wineserver
        if self.work.exists():
            shutil.rmtree(self.work)
        home = self.work / "home"
        self.prefix = self.work / "prefix"
        for d in (self.prefix, home, self.work / "record"):
            d.mkdir(parents=True)
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update({
            "WINEPREFIX": str(self.prefix), "WINEARCH": "win64", "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "winemenubuilder.exe=d;mscoree,mshtml=",
            "HOME": str(home), "XDG_CONFIG_HOME": str(home / ".config"),
            "XDG_DATA_HOME": str(home / ".local/share"), "XDG_CACHE_HOME": str(home / ".cache"),
            "XDG_STATE_HOME": str(home / ".local/state"),
            "QV_RECORDER_DIR": self.windows_path(self.work / "record"),
        })

    @staticmethod
    def windows_path(path):
        return "Z:" + str(Path(path).resolve()).replace("/", "\\")

    def start_server(self):
        with open(self.work / "wineserver.log", "a") as log:
            subprocess.run([self.wineserver, "-p"], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=log, stderr=log, check=True)

    def up(self):
        self.start_server()
        self.run("wineboot", "-i")
        self.run("reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics", "/d", self.GRAPHICS,
                 "/f")
        # The desktop process wineboot started keeps the default driver, which may have no
        # display to use: the first window would fail (the installer ends with 255). Start afresh.
        self.down()
        self.start_server()
        users = [p for p in (self.prefix / "drive_c/users").iterdir()
                 if p.name not in ("Public", "Default")]
        check(len(users) == 1, f"one user profile expected in the prefix: {users}")
        self.user = users[0]
        self.local = self.user / "AppData/Local"
        self.roaming = self.user / "AppData/Roaming"
        self.start_menu = self.roaming / "Microsoft/Windows/Start Menu/Programs"

    def down(self):
        # -k, then -w until the server has gone: a server still ending would be left running
        # beside the next one.
        for option in ("-k", "-w"):
            subprocess.run([self.wineserver, option], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run(self, *command, check_code=True, env=None):
        # Output to files, not pipes: what the program starts (Wine's services among them) keeps
        # the output open after the program has ended.
        with open(self.work / "out.log", "w+b") as out, open(self.work / "err.log", "w+b") as err:
            code = subprocess.run([self.wine, *command], env=dict(self.env, **(env or {})),
                                  cwd=self.work,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=err).returncode
            out.seek(0)
            err.seek(0)
            result = subprocess.CompletedProcess(command, code, out.read(), err.read())
        if check_code and result.returncode != 0:
            raise Failure(f"wine {' '.join(map(str, command))} ended with {result.returncode}:\n"
                          + result.stdout.decode(errors="replace")
                          + result.stderr.decode(errors="replace"))
        return result

    def registry(self, key):
        """The values of a registry key, or None when it does not exist (reg export's text)."""
        out = self.work / "export.reg"
        if out.exists():
            out.unlink()
        if self.run("reg", "export", key, str(out), "/y", check_code=False).returncode != 0:
            return None
        values = {}
        for line in out.read_bytes().decode("utf-16").splitlines():
            if not line.startswith('"'):
                continue
            name, _, value = line.partition("=")
            name = json.loads(name)
            if value.startswith('"'):
                values[name] = json.loads(value)
            elif value.startswith("dword:"):
                values[name] = int(value[6:], 16)
            else:
                values[name] = value
        return values

    def subkeys(self, key):
        result = self.run("reg", "query", key, check_code=False)
        if result.returncode != 0:
            return []
        lines = result.stdout.decode(errors="replace").splitlines()
        # reg query names the keys it lists with the root's full name.
        root, _, rest = key.partition("\\")
        root = {"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER"}.get(root.upper(), root)
        prefix = (root + "\\" + rest).lower() + "\\"
        return [l.strip()[len(prefix):] for l in lines if l.strip().lower().startswith(prefix)]


class InstallerTest:
    def __init__(self, args, wine):
        self.args = args
        self.wine = wine
        self.kind = args.kind
        base = Path(args.exe_name).stem
        out = Path(args.installers)
        suffix = "-setup.exe" if self.kind == "nsis" else ".msi"
        self.installer = {v: out / f"{base}-{getattr(args, v + '_version')}{suffix}"
                          for v in ("old", "new")}
        self.staged = {v: out / f"{base}-{getattr(args, v + '_version')}" / self.kind / args.exe_name
                       for v in ("old", "new")}
        self.install_dir = wine.local / "Programs" / args.folder
        self.program = self.install_dir / args.exe_name
        self.shortcut = wine.start_menu / f"{args.product_name}.lnk"
        self.record = wine.work / "record/relaunch.json"
        self.user_data = wine.roaming / args.identifier / "webview-profile/Cookies"
        self.said_no_shortcut_properties = False

    def windows_installer(self, version):
        # A copy under the prefix's temporary folder, where the update task writes it.
        temp = self.wine.local / "Temp" / f"update-{version}"
        temp.mkdir(parents=True, exist_ok=True)
        copy = temp / self.installer[version].name
        shutil.copyfile(self.installer[version], copy)
        return copy

    def installed_kind(self):
        result = subprocess.run([self.args.kind_tool, str(self.program)], capture_output=True,
                                text=True)
        check(result.returncode == 0, f"write-installer-kind {self.program}: {result.stderr}")
        return result.stdout.strip()

    def check_installed(self, version):
        check(self.program.is_file(), f"no program at {self.program}")
        check(self.program.read_bytes() == self.staged[version].read_bytes(),
              f"{self.program} is not the {version} version's program")
        check(self.installed_kind() == self.kind,
              f"installer kind in the installed program: {self.installed_kind()!r}")
        for icon in self.args.icons:
            icon_file = self.install_dir / "icons" / icon
            check(icon_file.is_file(), f"icon not installed: {icon_file}")
            check(icon_file.read_bytes() == (Path(__file__).parents[2] / "icons" / icon).read_bytes(),
                  f"icon differs: {icon_file}")
        for library in self.args.libraries:
            installed = self.install_dir / Path(library).name
            check(installed.is_file(), f"library not installed beside the program: {installed}")
            check(installed.read_bytes() == Path(library).read_bytes(), f"library differs: {installed}")
        check(self.shortcut.is_file(), f"no Start-menu shortcut {self.shortcut}")
        check(self.shortcut.read_bytes().find(self.args.exe_name.encode("utf-16-le")) >= 0,
              "the shortcut does not name the program")
        self.check_shortcut_app_id()

    def check_relaunched(self, version, exact_arguments=True):
        check(wait_for(self.record.is_file), "the program was not started after the update")
        record = json.loads(self.record.read_text(encoding="utf-8"))
        check(record["version"] == getattr(self.args, version + "_version"),
              f"the relaunched program is version {record['version']}")
        check(record["program"].lower() == self.windows_program().lower(),
              f"relaunched {record['program']}, not the installed {self.windows_program()}")
        check(record["kind"] == self.kind, f"the relaunched program reads kind {record['kind']!r}")
        if not exact_arguments:
            return record
        check(record["argv"][1:] == PROGRAM_ARGUMENTS,
              f"the program's arguments changed on the way:\n  {record['argv'][1:]}\n"
              f"  expected {PROGRAM_ARGUMENTS}\n  command line {record['command_line']!r}")
        return record

    def windows_program(self):
        rel = self.program.relative_to(self.wine.prefix / "drive_c")
        return "C:\\" + str(rel).replace("/", "\\")

    def write_user_data(self):
        self.user_data.parent.mkdir(parents=True)
        self.user_data.write_bytes(b"session=kept")

    def check_user_data(self, when):
        check(self.user_data.is_file() and self.user_data.read_bytes() == b"session=kept",
              f"the user's data changed {when}")

    def launch_update(self):
        arguments_file = self.wine.work / "arguments"
        arguments_file.write_bytes(b"".join(a.encode() + b"\0" for a in PROGRAM_ARGUMENTS))
        installer = self.windows_installer("new")
        result = self.wine.run(self.args.launcher, self.kind,
                               "C:\\" + str(installer.relative_to(self.wine.prefix / "drive_c"))
                               .replace("/", "\\"),
                               self.wine.windows_path(arguments_file), check_code=False)
        printed = result.stdout.decode(errors="replace").strip()
        print("update started with:", printed)
        self.update_parameters = printed.splitlines()[-1] if printed else ""
        check(result.returncode == 0, f"the update's installer ended with {result.returncode}:\n"
              + result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace"))

    def check_shortcut_app_id(self):
        """The installed shortcut's System.AppUserModel.ID, read back through the shell link, is
        the identifier, by which the taskbar groups the running program with the shortcut. Wine 8's
        shell link keeps no properties (its property store's writes are stubs that answer S_OK,
        its reads answer E_NOTIMPL): there the value cannot be seen, which is said, and the caller
        checks what can be."""
        result = self.wine.run(self.args.shortcut_app_id,
                               "C:\\" + str(self.shortcut.relative_to(self.wine.prefix / "drive_c"))
                               .replace("/", "\\"), check_code=False)
        if result.returncode == 3:
            if not self.said_no_shortcut_properties:
                print("SKIPPED under Wine: the shortcut's System.AppUserModel.ID read back (Wine's "
                      "shell link keeps no properties; Windows only)")
                self.said_no_shortcut_properties = True
            return False
        check(result.returncode in (0, 2), "the shortcut cannot be read: "
              + result.stderr.decode(errors="replace"))
        app_id = result.stdout.decode() if result.returncode == 0 else None
        check(app_id == self.args.identifier,
              f"the shortcut's System.AppUserModel.ID is {app_id!r}, not {self.args.identifier!r}")
        return True

    def check_removed(self):
        check(not self.program.exists(), "the program is left after uninstall")
        check(not (self.install_dir / "icons").exists(), "the icons are left after uninstall")
        check(not self.install_dir.exists(),
              f"the folder is left after uninstall: {list(self.install_dir.rglob('*'))}")
        check(not self.shortcut.exists(), "the shortcut is left after uninstall")


def nsis(t, wine, args):
    key = UNINSTALL_KEY + "\\" + args.identifier
    print("== NSIS: silent install of", args.old_version)
    # Wine's notes on its shell link's stubs, should the shortcut's properties not be readable.
    install = wine.run(str(t.installer["old"]), "/S", env={"WINEDEBUG": "-all,fixme+shell"})
    t.check_installed("old")
    if t.said_no_shortcut_properties:
        # What Wine shows of it: the installer loaded the shortcut, got to its property store's
        # SetValue and Commit (each only after every step before it succeeded) and saved it again,
        # the shortcut still naming the program (check_installed). Which key and value it set is
        # for Windows to show.
        trace = install.stderr.decode(errors="replace")
        for step in ("propertystore_SetValue", "propertystore_Commit"):
            check(f":shell:{step} " in trace,
                  f"the installer did not reach the shortcut's {step}:\n{trace}")
    check(not t.record.exists(), "a silent install without /R started the program")
    entry = wine.registry(key)
    check(entry is not None, f"no uninstall entry {key}")
    windows_dir = "C:\\" + str(t.install_dir.relative_to(wine.prefix / "drive_c")).replace("/", "\\")
    expected = {
        "DisplayName": args.product_name,
        "DisplayVersion": args.old_version,
        "Publisher": args.publisher,
        "DisplayIcon": windows_dir + "\\icons\\icon.ico",
        "InstallLocation": windows_dir,
        "UninstallString": f'"{windows_dir}\\uninstall.exe"',
        "QuietUninstallString": f'"{windows_dir}\\uninstall.exe" /S',
        "NoModify": 1,
        "NoRepair": 1,
    }
    for name, value in expected.items():
        check(entry.get(name) == value, f"{name} is {entry.get(name)!r}, expected {value!r}")
    check(entry.get("EstimatedSize", 0) > 0, f"EstimatedSize {entry.get('EstimatedSize')!r}")
    check((t.install_dir / "uninstall.exe").is_file(), "no uninstaller")

    print("== NSIS: update to", args.new_version, "with /P /UPDATE /R /ARGS")
    t.write_user_data()
    # The old program still runs for a moment when the installer starts, as after an update.
    linger = dict(wine.env, QV_RECORDER_LINGER_MS="1500", QV_RECORDER_DIR=wine.windows_path(wine.work))
    running = subprocess.Popen([wine.wine, str(t.program)], env=linger, cwd=wine.work,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    t.launch_update()
    running.wait()
    t.check_installed("new")
    record = t.check_relaunched("new")
    # The raw tail of the installer's command line, unchanged.
    quoted = record["command_line"]
    check(quoted.startswith(f'"{t.windows_program()}" '),
          f"the relaunch's command line: {quoted!r}")
    t.check_user_data("by the update")
    entry = wine.registry(key)
    check(entry and entry.get("DisplayVersion") == args.new_version,
          f"DisplayVersion after the update: {entry and entry.get('DisplayVersion')!r}")

    print("== NSIS: uninstall (QuietUninstallString)")
    t.record.unlink()
    wine.run(str(t.install_dir / "uninstall.exe"), "/S")
    # The uninstaller runs on from a copy of itself so that it can remove its own folder.
    check(wait_for(lambda: not t.install_dir.exists(), 60),
          f"the folder is left after uninstall: {list(t.install_dir.rglob('*'))}")
    t.check_removed()
    check(wine.registry(key) is None, f"the uninstall entry {key} is left")
    t.check_user_data("by the uninstall")
    check(not t.record.exists(), "the uninstall started the program")


# Where Add/Remove Programs reads uninstall entries: the user's own, then the machine's. Wine's msi
# writes every product's entry into the machine's (MSIREG_OpenUninstallKey in dlls/msi/registry.c
# opens HKEY_LOCAL_MACHINE whatever the install context), a per-user install included.
UNINSTALL_KEYS = (UNINSTALL_KEY, r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall")
# The per-user product registration of Windows Installer, by packed product code.
USER_PRODUCTS_KEY = r"HKCU\Software\Microsoft\Installer\Products"


def packed_code(code):
    """A product code as Windows Installer packs it in registry key names."""
    parts = code.strip("{}").split("-")
    tail = "".join(parts[3:])
    return (parts[0][::-1] + parts[1][::-1] + parts[2][::-1]
            + "".join(tail[i:i + 2][::-1] for i in range(0, len(tail), 2)))


def msi_products(wine):
    """Product codes with an uninstall entry, each with the key the entry is under."""
    return {k: key for key in UNINSTALL_KEYS for k in wine.subkeys(key) if k.startswith("{")}


def check_msi_registered(wine, args, version):
    """The one registered product: its uninstall entry and its per-user registration, both with
    the product's name as written in the package (its code page read right)."""
    products = msi_products(wine)
    print("registered:", products)
    check(len(products) == 1, f"one registered product expected: {products}")
    code, key = products.popitem()
    entry = wine.registry(key + "\\" + code)
    check(entry and entry.get("DisplayName") == args.product_name
          and entry.get("DisplayVersion") == version and entry.get("Publisher") == args.publisher,
          f"the uninstall entry {key}\\{code}: {entry}")
    user = wine.registry(USER_PRODUCTS_KEY + "\\" + packed_code(code))
    check(user and user.get("ProductName") == args.product_name,
          f"the per-user product registration {USER_PRODUCTS_KEY}\\{packed_code(code)}: {user}")
    return code


def msi_property(parameters, name):
    """The value msiexec's parameters give a property, NAME="..." with "" for each quote."""
    start = parameters.index(f' {name}="') + len(name) + 3
    value, i = "", start
    while True:
        quote = parameters.index('"', i)
        value += parameters[i:quote]
        if parameters[quote + 1:quote + 2] != '"':
            return value
        value += '"'
        i = quote + 2


# System.AppUserModel.ID as an MsiShortcutProperty row names it.
APP_USER_MODEL_ID_KEY = "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3} 5"


def check_msi_shortcut_property(args, package):
    """The package gives its one shortcut the identifier as System.AppUserModel.ID, in the
    MsiShortcutProperty table (Windows Installer 5.0), which Windows applies when it makes the
    shortcut; Wine's msi does not read that table."""
    result = subprocess.run([args.msiinfo, "export", str(package), "MsiShortcutProperty"],
                            capture_output=True)
    check(result.returncode == 0, f"{package.name} has no MsiShortcutProperty table: "
          + result.stderr.decode(errors="replace"))
    rows = [line.split("\t") for line in result.stdout.decode().splitlines()[3:] if line]
    shortcuts = subprocess.run([args.msiinfo, "export", str(package), "Shortcut"],
                               capture_output=True, check=True).stdout.decode(errors="replace")
    shortcut_keys = [line.split("\t")[0] for line in shortcuts.splitlines()[3:] if line]
    check(len(shortcut_keys) == 1, f"one shortcut expected in {package.name}: {shortcut_keys}")
    check([row[1:] for row in rows] == [[shortcut_keys[0], APP_USER_MODEL_ID_KEY, args.identifier]],
          f"{package.name}'s MsiShortcutProperty rows: {rows}")


def msi(t, wine, args):
    for version in ("old", "new"):
        check_msi_shortcut_property(args, t.installer[version])
    print("== MSI: msiexec /i ... /qn of", args.old_version)
    wine.run("msiexec", "/i", wine.windows_path(t.installer["old"]), "/qn")
    t.check_installed("old")
    check(not t.record.exists(), "an install without AUTOLAUNCHAPP started the program")
    old_code = check_msi_registered(wine, args, args.old_version)

    print("== MSI: update to", args.new_version, "with AUTOLAUNCHAPP=True LAUNCHAPPARGS")
    t.write_user_data()
    t.launch_update()
    t.check_installed("new")
    # Wine's msi removes every double quote from a property value given on the command line
    # (msi_parse_command_line's remove_quotes in dlls/msi/action.c; its parse_prop also drops the
    # second and later of adjacent blanks), where Windows Installer reads a doubled quote as one:
    # the arguments' own quotes and blanks cannot come through LAUNCHAPPARGS under Wine. Checked
    # here: everything else of the value arrives, in order, after the program's path. The
    # arguments exactly, quotes and blanks included, on Windows only.
    record = t.check_relaunched("new", exact_arguments=False)
    print("SKIPPED under Wine: the relaunched program's arguments exactly (Wine's msi drops the "
          "double quotes and repeated blanks of a command-line property value; Windows only)")
    value = msi_property(t.update_parameters, "LAUNCHAPPARGS")
    expected = [t.windows_program()] + value.replace(chr(34), "").split()
    check(record["command_line"].split() == expected,
          f"the relaunch's command line:\n  {record['command_line']!r}\n  expected the words {expected}")
    t.check_user_data("by the update")
    new_code = check_msi_registered(wine, args, args.new_version)
    check(new_code != old_code, "the newer version has the older one's product code")
    check(wine.registry(USER_PRODUCTS_KEY + "\\" + packed_code(old_code)) is None,
          "the older version is still registered for the user")

    print("== MSI: msiexec /x")
    t.record.unlink()
    wine.run("msiexec", "/x", wine.windows_path(t.installer["new"]), "/qn")
    t.check_removed()
    check(not msi_products(wine), f"still registered: {msi_products(wine)}")
    check(not wine.subkeys(USER_PRODUCTS_KEY),
          f"still registered for the user: {wine.subkeys(USER_PRODUCTS_KEY)}")
    t.check_user_data("by the uninstall")
    check(not t.record.exists(), "the uninstall started the program")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["nsis", "msi"])
    for option in ("wine", "wineserver", "work", "installers", "exe-name", "old-version",
                   "new-version", "launcher", "kind-tool", "product-name", "publisher",
                   "identifier", "folder"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--shortcut-app-id", required=True,
                        help="the Windows program that prints a shortcut's application ID")
    parser.add_argument("--msiinfo", help="msitools' msiinfo, for the MSI's tables")
    parser.add_argument("--icons", nargs="+", required=True)
    parser.add_argument("--libraries", nargs="*", default=[],
                        help="DLLs the installers put beside the program")
    args = parser.parse_args()
    if args.kind == "msi" and not args.msiinfo:
        parser.error("the MSI's test needs --msiinfo")

    started = time.monotonic()
    wine = Wine(args)
    try:
        wine.up()
        print(f"Wine prefix ready ({time.monotonic() - started:.1f} s)")
        test = InstallerTest(args, wine)
        (nsis if args.kind == "nsis" else msi)(test, wine, args)
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    finally:
        wine.down()
        print(f"({time.monotonic() - started:.1f} s)")
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
