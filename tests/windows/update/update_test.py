#!/usr/bin/env python3
"""The program's self-update under Wine, end to end, in a fresh prefix with an X display of its own
(Xvfb and openbox, so that the dialog can be clicked and the passive installer shows its progress):

  update_test.py --wine W --wineserver S --work DIR --program update_test_program.exe
                 --installers DIR --version X.Y.Z --exe-name NAME --folder F
                 --product-name P --identifier ID --secret-key updater.key

The update server is HTTPS on loopback, named "localhost" (Wine does not match IP addresses in
certificates), its authority trusted inside the prefix by the test program. The program's own
endpoint names the portal's host; the test program keeps the endpoint's path and puts the local
server's origin in front of it.

1. refusals, one program start each: the dialog confirmed, one "install failed" line, nothing
   under %TEMP%, the program still running until its window is closed (exit 0);
2. the update: the dialog confirmed, the NSIS installer downloaded, verified, written under %TEMP%
   and started through ShellExecuteW, the program ends with 0; the installer installs the newer
   version and starts it with the program's arguments exactly.
3. with --msi, the same through msiexec in a second fresh prefix (the CMake option
   QV_TEST_MSI_UPDATE, on while the MSI's own installers test runs under Wine), with the
   arguments checked as far as Wine's msi carries them.
"""
import argparse
import http.server
import json
import os
import queue
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
from https_peer import authority, server_certificate  # noqa: E402
from installers_test import (PROGRAM_ARGUMENTS, UNINSTALL_KEY, Wine,  # noqa: E402
                             check_msi_registered)

WINDOW_TITLE = "Кворвейн (0.1.9)"
DIALOG_TITLE = "Обновление Кворвейн"
CONFIRM = "Обновить"
DECLINE = "Позже"
LOG = "quorvane-native: updater: "
INSTALL_FAILED = LOG + "install failed: "
MANIFEST_PATH = "/downloads/apps/updates/windows-x86_64.json"
# Bounds on waiting, so that a fault fails the test instead of hanging it; nothing is measured.
PATIENCE = float(os.environ.get("QV_TEST_PATIENCE", "120"))


class Failure(Exception):
    pass


def check(condition, text):
    if not condition:
        raise Failure(text)


def until(probe, what, seconds=PATIENCE, detail=None):
    end = time.monotonic() + seconds
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("never happened: " + what + (f"\n{detail()}" if detail else ""))
        time.sleep(0.2)


# --- signing and the manifest ---

def minisign_signature(data, secret_key, comment):
    """The base64 of the minisign signature file of `data`, as a manifest carries it."""
    import base64
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "installer")
        Path(path).write_bytes(data)
        subprocess.run(["minisign", "-S", "-s", secret_key, "-m", path, "-x", path + ".minisig",
                        "-t", comment], check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, timeout=60)
        return base64.b64encode(Path(path + ".minisig").read_bytes()).decode()


def other_key(folder):
    folder.mkdir(parents=True, exist_ok=True)
    secret, public = folder / "other.key", folder / "other.pub"
    subprocess.run(["minisign", "-G", "-f", "-W", "-p", str(public), "-s", str(secret)], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=60)
    return str(secret), str(public)


def key_id(public_key_file):
    """The key id in the public key file's comment line, 16 hex digits (minisign drops leading
    zeros)."""
    return Path(public_key_file).read_text(encoding="utf-8").splitlines()[0].split()[-1].zfill(16)


def quoted(argument):
    """One argument as a Windows command line carries it, for CommandLineToArgvW to read back."""
    if argument and not any(c in argument for c in ' \t\n\v"'):
        return argument
    out, backslashes = '"', 0
    for c in argument:
        if c == "\\":
            backslashes += 1
            continue
        out += "\\" * (backslashes * 2 + 1 if c == '"' else backslashes) + c
        backslashes = 0
    return out + "\\" * (backslashes * 2) + '"'


def manifest(version, url, signature):
    return json.dumps({"version": version, "notes": "Исправления", "pub_date": "2026-12-01T10:00:00Z",
                       "platforms": {"windows-x86_64": {"url": url, "signature": signature}}})


# --- the update server ---

class Server:
    """HTTPS on localhost, answering each path from a table the test sets."""

    def __init__(self, folder):
        folder.mkdir(parents=True, exist_ok=True)
        authority(str(folder), "ca", "Quorvane update test authority")
        cert, key = server_certificate(str(folder), "server", "ca", "localhost")
        self.authority = folder / "ca.pem"
        self.routes = {}
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def log_message(self, *args):
                pass

            def do_GET(self):
                server.requests.append(self.path)
                status, body, kind = server.routes.get(self.path, (404, b"", "text/plain"))
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.origin = f"https://localhost:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def serve(self, manifest_body, installer_path, installer):
        self.routes = {MANIFEST_PATH: (200, manifest_body.encode(), "application/json")}
        if installer is not None:
            self.routes[installer_path] = (200, installer, "application/octet-stream")
        self.requests = []

    def stop(self):
        self.httpd.shutdown()


# --- the prefix, with a display ---

class DisplayWine(Wine):
    """installers_test's prefix, with Wine's X driver on an Xvfb display of its own."""

    GRAPHICS = "x11"

    def __init__(self, args):
        super().__init__(args)
        self.started = []
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0",
                                 "1920x1080x24"], pass_fds=(write,), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        self.started.append(xvfb)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        check(number, "Xvfb gave no display")
        self.env["DISPLAY"] = ":" + number
        self.env["LC_ALL"] = "C.UTF-8"
        self.started.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL))
        until(lambda: b"window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                    env=self.env, capture_output=True).stdout,
              "the window manager")

    def up(self):
        super().up()
        # %TEMP% as the programs see it (Wine's default is not where Windows has it).
        temp = self.run("cmd", "/c", "echo", "%TEMP%").stdout.decode().strip()
        check(temp[:3].upper() == "C:\\", f"%TEMP% is {temp!r}")
        self.temp = self.prefix / "drive_c" / temp[3:].replace("\\", "/")
        check(self.temp.is_dir(), f"no folder {self.temp}")

    def close(self):
        self.down()
        for process in reversed(self.started):
            process.terminate()
            process.wait()

    def written_updates(self):
        return sorted(self.temp.glob("quorvane-update-*"))


class Program:
    """One start of the test program, its output read as it comes."""

    def __init__(self, wine, args, server):
        env = dict(wine.env, QV_TEST_AUTHORITY=wine.windows_path(server.authority),
                   QV_TEST_UPDATE_ORIGIN=server.origin)
        self.wine = wine
        self.process = subprocess.Popen([wine.wine, args.program, *PROGRAM_ARGUMENTS], env=env,
                                        cwd=wine.work, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.answers = queue.Queue()
        self.errors = []
        threading.Thread(target=self._read_answers, daemon=True).start()
        threading.Thread(target=self._read_errors, daemon=True).start()

    def _read_answers(self):
        for line in self.process.stdout:
            self.answers.put(line.decode("utf-8", "replace").rstrip("\n"))

    def _read_errors(self):
        for line in self.process.stderr:
            self.errors.append(line.decode("utf-8", "replace").rstrip("\n"))

    def ask(self, command):
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()
        try:
            return self.answers.get(timeout=PATIENCE)
        except queue.Empty:
            raise Failure(f"no answer to {command!r}; standard error: {self.errors}") from None

    def state(self, server):
        dialog = self.ask("buttons " + DIALOG_TITLE) if self.process.poll() is None else "ended"
        return (f"standard error: {self.errors}\nrequests: {server.requests}\n"
                f"the dialog: {dialog}")

    def updater_lines(self):
        return [line for line in self.errors if line.startswith(LOG)]

    def wait_window(self):
        until(lambda: self.process.poll() is None and self.ask("window " + WINDOW_TITLE) == "window shown"
              or self.process.poll() is not None, "the main window")
        check(self.process.poll() is None, f"the program ended with {self.process.returncode}: "
              f"{self.errors}")

    def confirm_update(self):
        def buttons():
            check(self.process.poll() is None,
                  f"the program ended with {self.process.returncode} before asking: {self.errors}")
            fields = self.ask("buttons " + DIALOG_TITLE).split("\t")[1:]
            found = {fields[i]: fields[i + 1:i + 3] for i in range(0, len(fields) - 2, 3)}
            return found if CONFIRM in found and DECLINE in found else None

        def settled():
            # Wine may still place the dialog after it first reports its buttons: a click goes
            # where they stay.
            first = buttons()
            time.sleep(0.3)
            return first if first and buttons() == first else None

        found = until(settled, "the update dialog with both buttons, in place")
        # As a user would, click again while the dialog is still there: a click can land before
        # the dialog takes it. A click taken late (a busy machine) closes the dialog whenever it
        # does, between later clicks too; only the dialog's going ends this.
        deadline = time.monotonic() + PATIENCE
        while True:
            subprocess.run(["xdotool", "mousemove", *found[CONFIRM], "click", "1"],
                           env=self.wine.env, check=True)
            again = time.monotonic() + 5.0
            while time.monotonic() < again:
                if self.dialog_gone():
                    return
                time.sleep(0.2)
            check(time.monotonic() < deadline, "the update dialog stays after clicks on " + CONFIRM)
            try:
                found = settled() or found
            except (Failure, OSError):
                if self.dialog_gone():
                    return
                raise

    def dialog_gone(self):
        """Whether the update dialog has gone (or the program with it, after a confirmed update)."""
        try:
            return self.process.poll() is not None or self.ask("buttons " + DIALOG_TITLE) == "buttons none"
        except (Failure, OSError):
            # A program that ends closes its pipes before it can be reaped: a question may find
            # them closed while it still runs. It has ended, or will.
            try:
                self.process.wait(timeout=PATIENCE)
            except subprocess.TimeoutExpired:
                raise Failure(f"the program stopped answering and did not end: {self.errors}") from None
            return True

    def wait_end(self):
        try:
            return self.process.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure(f"the program did not end; standard error: {self.errors}") from None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def refusals(wine, args, server, installer):
    secret, public = other_key(wine.work / "other-key")
    trusted_public = str(Path(args.secret_key).with_suffix(".pub"))
    path = f"/downloads/apps/{Path(installer).name}"
    url = server.origin + path
    data = Path(installer).read_bytes()
    good = minisign_signature(data, args.secret_key, "version:" + args.version)
    not_an_installer = b"\x7fELF\x02\x01\x01" + bytes(4096)
    cases = (
        ("signed by another key", manifest(args.version, url, minisign_signature(
            data, secret, "version:" + args.version)), data,
         "the update's signature could not be verified: the signature was made with key "
         f"{key_id(public)}, not with the configured key {key_id(trusted_public)}"),
        ("signed for another version", manifest(args.version, url, minisign_signature(
            data, args.secret_key, "version:9.9.9")), data,
         f"The update was signed for version 9.9.9 but the update endpoint announced version "
         f"{args.version}. The endpoint response may have been tampered with to force installing a "
         "different release."),
        ("neither MZ, MSI nor ZIP", manifest(args.version, url, minisign_signature(
            not_an_installer, args.secret_key, "version:" + args.version)), not_an_installer,
         "invalid updater binary format"),
        ("download not found", manifest(args.version, url, good), None,
         "`Download request failed with status: 404 Not Found`"),
    )
    for name, body, served, error in cases:
        print("== refused:", name, flush=True)
        server.serve(body, path, served)
        program = Program(wine, args, server)
        try:
            program.wait_window()
            program.confirm_update()
            until(lambda: program.updater_lines() or program.process.poll() is not None,
                  "an updater line", detail=lambda: program.state(server))
            check(program.process.poll() is None,
                  f"the program ended with {program.process.returncode}: {program.errors}")
            # A round trip through the program: still there, its window still shown.
            check(program.ask("window " + WINDOW_TITLE) == "window shown", "the window is gone")
            check(program.updater_lines() == [INSTALL_FAILED + error],
                  f"updater lines {program.updater_lines()!r}, expected {[INSTALL_FAILED + error]!r}")
            check(wine.written_updates() == [], f"written under %TEMP%: {wine.written_updates()}")
            check(MANIFEST_PATH in server.requests and path in server.requests,
                  f"requests {server.requests}")
            check(program.ask("close " + WINDOW_TITLE) == "closing", "no window to close")
            code = program.wait_end()
            check(code == 0, f"the program ended with {code} after its window closed: {program.errors}")
            check(len(program.updater_lines()) == 1, f"updater lines {program.updater_lines()!r}")
        finally:
            program.kill()


def update(wine, args, server, kind):
    suffix = "-setup.exe" if kind == "nsis" else ".msi"
    base = Path(args.exe_name).stem
    installer = Path(args.installers) / f"{base}-{args.version}{suffix}"
    staged = Path(args.installers) / f"{base}-{args.version}" / kind / args.exe_name
    data = installer.read_bytes()
    path = f"/downloads/apps/{installer.name}"
    print(f"== update ({kind}) to {args.version}", flush=True)
    server.serve(manifest(args.version, server.origin + path,
                          minisign_signature(data, args.secret_key, "version:" + args.version)),
                 path, data)
    record = wine.work / "record/relaunch.json"
    program = Program(wine, args, server)
    try:
        program.wait_window()
        program.confirm_update()
        code = program.wait_end()
    finally:
        program.kill()
    check(code == 0, f"the program ended with {code}: {program.errors}")
    check(program.updater_lines() == [], f"updater lines {program.updater_lines()!r}")
    check(server.requests == [MANIFEST_PATH, path], f"requests {server.requests}")
    written = wine.written_updates()
    check(len(written) == 1, f"written under %TEMP%: {written}")
    files = list(written[0].iterdir())
    check(len(files) == 1 and files[0].read_bytes() == data,
          f"the written installer: {files}")

    # The installer runs on after the program has ended, and starts the installed program.
    until(record.is_file, "the installed program's start after the update")
    relaunch = json.loads(record.read_text(encoding="utf-8"))
    install_dir = wine.local / "Programs" / args.folder
    program_file = install_dir / args.exe_name
    windows_program = "C:\\" + str(program_file.relative_to(wine.prefix / "drive_c")).replace("/", "\\")
    tail = " ".join(quoted(a) for a in PROGRAM_ARGUMENTS)
    if kind == "msi":
        # Wine's msi drops every double quote of a property value given on the command line (and
        # repeated blanks), where Windows Installer reads a doubled one as one: under Wine only
        # the words of LAUNCHAPPARGS arrive. The arguments exactly, on Windows only.
        expected_words = [windows_program] + tail.replace('"', "").split()
        check(relaunch["command_line"].split() == expected_words,
              f"the relaunch's command line {relaunch['command_line']!r}, expected the words "
              f"{expected_words}")
        print("   SKIPPED under Wine: the MSI relaunch's arguments exactly (Windows only)", flush=True)
    else:
        check(relaunch["argv"][1:] == PROGRAM_ARGUMENTS,
              f"the arguments changed on the way:\n  {relaunch['argv'][1:]}\n"
              f"  expected {PROGRAM_ARGUMENTS}\n  command line {relaunch['command_line']!r}")
    check(relaunch["program"].lower() == windows_program.lower(), f"relaunched {relaunch['program']}")
    if kind == "nsis":
        # The installer hands on the tail of its own command line after /ARGS unchanged: what the
        # update task gave ShellExecuteW, each argument quoted, joined with blanks.
        check(relaunch["command_line"] == f'"{windows_program}" {tail}',
              f"the relaunch's command line {relaunch['command_line']!r}, expected the tail {tail!r}")
    check(relaunch["version"] == args.version and relaunch["kind"] == kind,
          f"relaunched version {relaunch['version']}, kind {relaunch['kind']}")
    check(program_file.read_bytes() == staged.read_bytes(), f"{program_file} is not the new program")
    if kind == "nsis":
        entry = until(lambda: wine.registry(UNINSTALL_KEY + "\\" + args.identifier), "the uninstall entry")
        windows_dir = "C:\\" + str(install_dir.relative_to(wine.prefix / "drive_c")).replace("/", "\\")
        expected = {"DisplayName": args.product_name, "DisplayVersion": args.version,
                    "InstallLocation": windows_dir}
        for name, value in expected.items():
            check(entry.get(name) == value, f"{name} is {entry.get(name)!r}, expected {value!r}")
    else:
        check_msi_registered(wine, args, args.version)
    print("   relaunched with", relaunch["command_line"], flush=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ("wine", "wineserver", "work", "program", "installers", "version", "exe-name",
                   "folder", "product-name", "publisher", "identifier", "secret-key"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--msi", action="store_true")
    args = parser.parse_args()
    started = time.monotonic()
    wine = DisplayWine(args)
    server = None
    try:
        wine.up()
        server = Server(wine.work / "server")
        base = Path(args.exe_name).stem
        refusals(wine, args, server, Path(args.installers) / f"{base}-{args.version}-setup.exe")
        update(wine, args, server, "nsis")
        if args.msi:
            # A second, fresh prefix, so that the MSI installs where nothing was installed.
            update_msi(args, server)
        else:
            print("== update (msi): SKIPPED, the CMake option QV_TEST_MSI_UPDATE is off", flush=True)
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    finally:
        if server:
            server.stop()
        wine.close()
        print(f"took {time.monotonic() - started:.1f} s", flush=True)
    return 0


def update_msi(args, server):
    msi_args = argparse.Namespace(**vars(args))
    msi_args.work = str(Path(args.work) / "msi")
    wine = DisplayWine(msi_args)
    try:
        wine.up()
        update(wine, msi_args, server, "msi")
    finally:
        wine.close()


if __name__ == "__main__":
    sys.exit(main())
