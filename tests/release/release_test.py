#!/usr/bin/env python3
"""The release, end to end, as the maker makes it and the users' copies meet it:

  release_test.py --source REPO --default-build build/default --windows-build build/windows
                  --work DIR [--windows-deps PREFIX]

1. A clean clone of REPO's HEAD gets the next patch version (a commit, as the maker's would be),
   and its scripts/release.sh makes the release with the tests' updater key (the one the test
   programs of both builds trust) and a code-signing certificate made here, never printing
   either's secret.
2. The release folder: its files, both manifests, the minisign signatures (by the real minisign),
   the Authenticode signatures (osslsigncode verify) of the programs and installers, and the
   installer kinds inside the signed programs.
3. The release script's own check refuses the folder tampered with, case by case.
4. Linux: the end-to-end harness serves the folder, and the shell of the previous version,
   installed from the Debian package, installs the released package (tests/e2e/test_release.py).
5. Windows, under Wine: the shell of the previous version, installed by NSIS, finds the release at
   its real update address (a private network and hosts file), and installs the released NSIS
   installer through ShellExecuteW, which starts the released program.

Needs root (private namespaces), as the end-to-end tests do.
"""
import argparse
import http.server
import json
import os
import re
import shutil
import ssl
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
TESTS = HERE.parent
PORTAL_HOST = "portal.quorvane.ru"
BASE_PATH = "/downloads/apps"
PASSWORD = "throw-away certificate's password"


class Failure(Exception):
    pass


def check(condition, text):
    if not condition:
        raise Failure(text)


def run(command, **kwargs):
    return subprocess.run(command, check=True, stdin=subprocess.DEVNULL, **kwargs)


def cache_value(build, name):
    text = (Path(build) / "CMakeCache.txt").read_text(encoding="utf-8")
    found = re.search(rf"^{name}:[A-Z]+=(.*)$", text, re.M)
    check(found, f"{name} is not in {build}/CMakeCache.txt")
    return found.group(1)


def next_patch(version):
    major, minor, patch = version.split(".")
    return f"{major}.{minor}.{int(patch) + 1}"


# --- 1. the release ---

def clean_clone(source, work):
    clone = work / "clone"
    head = run(["git", "-C", source, "rev-parse", "HEAD"], capture_output=True,
               text=True).stdout.strip()
    run(["git", "clone", "-q", "--no-checkout", source, str(clone)])
    run(["git", "-C", str(clone), "checkout", "-q", head])
    cmake = clone / "CMakeLists.txt"
    text = cmake.read_text(encoding="utf-8")
    previous = re.search(r"^project\([^)]* VERSION ([0-9.]+)", text, re.M).group(1)
    version = next_patch(previous)
    cmake.write_text(text.replace(f"VERSION {previous}", f"VERSION {version}", 1), encoding="utf-8")
    run(["git", "-C", str(clone), "-c", "user.name=Release test", "-c", "user.email=test@invalid",
         "commit", "-q", "-am", f"Version {version}"])
    return clone, previous, version


def code_signing_certificate(folder):
    folder.mkdir(parents=True, exist_ok=True)
    key, cert, p12 = folder / "sign.key", folder / "sign.pem", folder / "sign.p12"
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out",
         str(cert), "-days", "2", "-subj", "/CN=Quorvane release test code signing",
         "-addext", "extendedKeyUsage=codeSigning", "-addext", "keyUsage=digitalSignature"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run(["openssl", "pkcs12", "-export", "-inkey", str(key), "-in", str(cert), "-out", str(p12),
         "-passout", "pass:" + PASSWORD])
    return cert, p12


def make_release(clone, secret_key, public_key, p12, windows_deps, log):
    env = dict(os.environ, QUORVANE_RELEASE_SECRET_KEY=str(secret_key),
               QUORVANE_RELEASE_PUBLIC_KEY=str(public_key), QUORVANE_AUTHENTICODE_PKCS12=str(p12),
               QUORVANE_AUTHENTICODE_PASSWORD=PASSWORD)
    if windows_deps:
        env["QUORVANE_WINDOWS_DEPS"] = str(Path(windows_deps).resolve())
    started = time.monotonic()
    with open(log, "wb") as out:
        code = subprocess.run([str(clone / "scripts/release.sh")], env=env, cwd=clone,
                              stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT).returncode
    print(f"   release.sh took {time.monotonic() - started:.0f} s", flush=True)
    output = Path(log).read_text(encoding="utf-8", errors="replace")
    check(code == 0, f"release.sh failed ({code}):\n{output[-4000:]}")
    # The secrets stay where they are read.
    secret_lines = [line for line in Path(secret_key).read_text().splitlines()[1:] if line]
    for secret in secret_lines + [PASSWORD]:
        check(secret not in output, "release.sh printed a secret")
    check("not signed for Windows" not in output, "release.sh did not sign for Windows")
    return output


# --- 2. what it made ---

def check_release(clone, out, previous, version, public_key, cert):
    deb = f"quorvane-portal_{version}_amd64.deb"
    nsis = f"quorvane-portal-{version}-setup.exe"
    msi = f"quorvane-portal-{version}.msi"
    files = sorted(str(p.relative_to(out)) for p in out.rglob("*") if p.is_file())
    check(files == sorted([deb, deb + ".minisig", nsis, nsis + ".minisig", msi, msi + ".minisig",
                           "updates/linux-x86_64.json", "updates/windows-x86_64.json"]),
          f"the release folder holds {files}")
    manifests = [json.loads((out / "updates" / f"{p}.json").read_text(encoding="utf-8"))
                 for p in ("windows-x86_64", "linux-x86_64")]
    for manifest in manifests:
        check(manifest["version"] == version, f"manifest version {manifest['version']}")
        check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", manifest["pub_date"]),
              f"pub_date {manifest['pub_date']}")
        check(manifest["notes"] == f"Release {version}.", f"notes {manifest['notes']!r}")
        urls = {k: v["url"] for k, v in manifest["platforms"].items()}
        check(urls == {"windows-x86_64-nsis": f"https://{PORTAL_HOST}{BASE_PATH}/{nsis}",
                       "windows-x86_64-msi": f"https://{PORTAL_HOST}{BASE_PATH}/{msi}",
                       "linux-x86_64-deb": f"https://{PORTAL_HOST}{BASE_PATH}/{deb}"},
              f"download URLs {urls}")
    for name in (deb, nsis, msi):
        shown = run(["minisign", "-V", "-p", str(public_key), "-m", str(out / name)],
                    capture_output=True, text=True).stdout
        check(f"Trusted comment: version:{version}" in shown, f"{name}: minisign says {shown!r}")
    staged = clone / f"build/release/windows/installers/quorvane-portal-{version}"
    kind_tool = clone / "build/release/linux/tools/write-installer-kind"
    for kind in ("nsis", "msi"):
        program = staged / kind / "quorvane-portal.exe"
        authenticode_verify(program, cert)
        marked = run([str(kind_tool), str(program)], capture_output=True, text=True).stdout.strip()
        check(marked == kind, f"the signed {kind} program's installer kind is {marked!r}")
    for name in (nsis, msi):
        authenticode_verify(out / name, cert)
    return deb, nsis, msi


def authenticode_verify(path, cert):
    result = subprocess.run(["osslsigncode", "verify", "-CAfile", str(cert), "-in", str(path)],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True)
    check(result.returncode == 0 and "Signature verification: ok" in result.stdout,
          f"osslsigncode verify {path}:\n{result.stdout}{result.stderr}")


# --- 3. the script's own check against a tampered release ---

def tampered(out, work, previous, version, nsis, msi, deb):
    def edit_manifest(change):
        def apply(folder):
            for path in (folder / "updates").iterdir():
                manifest = json.loads(path.read_text(encoding="utf-8"))
                change(manifest)
                path.write_text(json.dumps(manifest), encoding="utf-8")
        return apply

    def flip(name):
        def apply(folder):
            data = bytearray((folder / name).read_bytes())
            data[len(data) // 2] ^= 0x01
            (folder / name).write_bytes(bytes(data))
        return apply

    def swap_signatures(folder):
        for path in (folder / "updates").iterdir():
            manifest = json.loads(path.read_text(encoding="utf-8"))
            p = manifest["platforms"]
            p["windows-x86_64-msi"]["signature"] = p["linux-x86_64-deb"]["signature"]
            path.write_text(json.dumps(manifest), encoding="utf-8")

    def set_platform(key, field, value):
        return edit_manifest(lambda m: m["platforms"][key].__setitem__(field, value))

    cases = (
        ("a byte of the NSIS installer changed", flip(nsis), previous,
         "REFUSED windows-x86_64-nsis: install failed: the update's signature could not be verified"),
        ("a byte of the package changed", flip(deb), previous,
         "REFUSED linux-x86_64-deb: install failed: the update's signature could not be verified"),
        ("the manifest announces another version",
         edit_manifest(lambda m: m.__setitem__("version", next_patch(version))), previous,
         "REFUSED linux-x86_64-deb: the manifest announces"),
        ("pub_date not RFC 3339", edit_manifest(lambda m: m.__setitem__("pub_date", "today")),
         previous, "REFUSED windows-x86_64-nsis: check failed: invalid value for `pub_date`"),
        ("the MSI with the package's signature", swap_signatures, previous,
         "REFUSED windows-x86_64-msi: install failed: the update's signature could not be verified"),
        ("a download elsewhere", set_platform("windows-x86_64-nsis", "url",
                                              f"https://elsewhere.example{BASE_PATH}/{nsis}"),
         previous, "REFUSED windows-x86_64-nsis: install failed: https://elsewhere.example"),
        ("a download URL that is none", set_platform("linux-x86_64-deb", "url", "/" + deb),
         previous, "REFUSED linux-x86_64-deb: check failed: invalid value for `url`"),
        ("no entry for the MSI", edit_manifest(lambda m: m["platforms"].pop("windows-x86_64-msi")),
         previous, "REFUSED windows-x86_64-msi: check failed: None of the fallback platforms"),
        ("the version users already have", lambda folder: None, version,
         "REFUSED windows-x86_64-nsis: no update offered"),
    )
    clone = out.parents[2]
    for name, change, running, line in (("untouched", lambda folder: None, previous, None),) + cases:
        print("== release check:", name, flush=True)
        folder = work / "tampered"
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(out, folder)
        change(folder)
        result = subprocess.run([str(clone / "scripts/release.sh"), "--check", str(folder),
                                 "--previous", running, "--public-key", os.environ["QV_PUBLIC_KEY"]],
                                cwd=clone, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if line is None:
            check(result.returncode == 0, f"the untouched release is refused:\n{result.stdout}")
        else:
            check(result.returncode != 0, f"accepted:\n{result.stdout}")
            check(any(l.startswith(line) for l in result.stdout.splitlines()),
                  f"no line starting {line!r}:\n{result.stdout}{result.stderr[-2000:]}")


# --- 4. Linux ---

def linux_round_trip(args, out, version, secret_key):
    build = Path(args.default_build)
    env = dict(os.environ, QV_E2E_RELEASE_DIR=str(out), QV_E2E_RELEASE_VERSION=version,
               QV_E2E_UPDATER_SECRET_KEY=str(secret_key),
               QV_E2E_WRITE_INSTALLER_KIND=str(build / "tools/write-installer-kind"),
               QV_E2E_BRIDGE_SCRIPT=str(build / "src/shell/generated/scripts/bridge.js"))
    result = subprocess.run([sys.executable, str(TESTS / "e2e/run.py"),
                             "--bin", str(build / "src/app/quorvane-portal-update-test"),
                             "--artifacts", str(Path(args.work) / "e2e-artifacts"),
                             "--timeout", "280", "--portal-host", PORTAL_HOST, "release"],
                            env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    print(result.stdout[-3000:] + result.stderr[-3000:], flush=True)
    check(result.returncode == 0, "the Linux round trip failed")
    check(re.search(r"^e2e: [1-9]\d* passed, 0 failed, 0 skipped$", result.stdout + result.stderr, re.M),
          "the Linux round trip ran no test, or skipped some")


# --- 5. Windows, under Wine ---

def windows_round_trip(args, out, clone, previous, version, nsis, cert):
    """Runs itself again in a private network and mount namespace, where the portal's host is
    127.0.0.1 (a hosts file of its own) and the update server listens on its port 443."""
    work = Path(args.work) / "windows"
    work.mkdir(parents=True, exist_ok=True)
    hosts = work / "hosts"
    hosts.write_text(f"127.0.0.1 localhost {PORTAL_HOST}\n::1 localhost\n", encoding="utf-8")
    inner = [sys.executable, str(Path(__file__).resolve()), "--windows-inner",
             "--windows-build", args.windows_build, "--work", str(work), "--release", str(out),
             "--clone", str(clone), "--previous", previous, "--version", version,
             "--nsis", nsis, "--cert", str(cert)]
    script = ('ip link set lo up && mount --bind "$0" /etc/hosts && exec "$@"')
    result = subprocess.run(["unshare", "--mount", "--net", "sh", "-c", script, str(hosts), *inner],
                            stdin=subprocess.DEVNULL)
    check(result.returncode == 0, "the Windows round trip failed")


def windows_inner(args):
    sys.path.insert(0, str(TESTS / "windows"))
    sys.path.insert(0, str(TESTS / "windows/update"))
    from https_peer import authority, server_certificate
    import update_test as u

    work = Path(args.work)
    build = Path(args.windows_build)
    server_dir = work / "server"
    server_dir.mkdir(parents=True, exist_ok=True)
    authority(str(server_dir), "ca", "Quorvane release test authority")
    cert, key = server_certificate(str(server_dir), "server", "ca", PORTAL_HOST)
    release = Path(args.release)
    routes = {f"{BASE_PATH}/{p.relative_to(release)}": p.read_bytes()
              for p in release.rglob("*") if p.is_file()}
    requests = []

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *a):
            pass

        def do_GET(self):
            requests.append(self.path)
            body = routes.get(self.path)
            self.send_response(200 if body is not None else 404)
            self.send_header("Content-Length", str(len(body or b"")))
            self.end_headers()
            self.wfile.write(body or b"")

    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 443), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()

    class Server:
        authority = server_dir / "ca.pem"
        # The program asks the real update address: nothing to redirect.
        origin = ""

    # The shell of the previous version as the NSIS installer left it: its kind says so.
    program = work / "quorvane-portal.exe"
    shutil.copy(build / "tests/windows/update/update_test_program.exe", program)
    run([str(build / "host/write-installer-kind"), str(program), "nsis"], stdout=subprocess.DEVNULL)
    wine_args = argparse.Namespace(wine=cache_value(build, "QV_WINE"),
                                   wineserver=cache_value(build, "QV_WINESERVER"),
                                   work=str(work / "wine"), program=str(program))
    wine = u.DisplayWine(wine_args)
    try:
        wine.up()
        profile = wine.roaming / "ru.quorvane.portal.desktop"
        shell = u.Program(wine, wine_args, Server)
        try:
            shell.wait_window()
            # The released program, once started by the installer, makes it again.
            u.until(profile.is_dir, "the previous version's profile folder")
            shutil.rmtree(profile)
            shell.confirm_update()
            code = shell.wait_end()
        finally:
            shell.kill()
        check(code == 0, f"the previous version ended with {code}: {shell.errors}")
        check(shell.updater_lines() == [], f"updater lines {shell.updater_lines()}")
        check(requests == ["/downloads/apps/updates/windows-x86_64.json", f"{BASE_PATH}/{args.nsis}"],
              f"requests {requests}")
        written = wine.written_updates()
        check(len(written) == 1, f"written under %TEMP%: {written}")
        installer = next(written[0].iterdir())
        check(installer.read_bytes() == (release / args.nsis).read_bytes(),
              "the installer written is not the released one")

        install_dir = wine.local / "Programs/Quorvane"
        staged = Path(args.clone) / f"build/release/windows/installers/quorvane-portal-{args.version}"
        u.until(lambda: (install_dir / "quorvane-portal.exe").is_file()
                and (install_dir / "quorvane-portal.exe").read_bytes()
                == (staged / "nsis/quorvane-portal.exe").read_bytes(),
                "the released program installed")
        entry = u.until(lambda: wine.registry(u.UNINSTALL_KEY + "\\ru.quorvane.portal.desktop"),
                        "the uninstall entry")
        check(entry.get("DisplayVersion") == args.version, f"uninstall entry {entry}")
        u.until(profile.is_dir, "the released program started by the installer")
        for name in ("quorvane-portal.exe", "uninstall.exe"):
            authenticode_verify(install_dir / name, args.cert)
        print(f"   the NSIS installer of {args.version} installed and started the released program",
              flush=True)
    finally:
        httpd.shutdown()
        wine.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source")
    parser.add_argument("--default-build")
    parser.add_argument("--windows-build")
    parser.add_argument("--windows-deps")
    parser.add_argument("--work", required=True)
    parser.add_argument("--windows-inner", action="store_true")
    for inner in ("release", "clone", "previous", "version", "nsis", "cert"):
        parser.add_argument("--" + inner)
    args = parser.parse_args()
    try:
        if args.windows_inner:
            windows_inner(args)
            return 0
        started = time.monotonic()
        work = Path(args.work).resolve()
        args.work = str(work)
        shutil.rmtree(work, ignore_errors=True)
        work.mkdir(parents=True)
        args.default_build = str(Path(args.default_build).resolve())
        args.windows_build = str(Path(args.windows_build).resolve())
        key_dir = Path(cache_value(args.default_build, "QV_TEST_UPDATER_KEY_DIR"))
        windows_key_dir = Path(cache_value(args.windows_build, "QV_TEST_UPDATER_KEY_DIR"))
        check(key_dir.resolve() == windows_key_dir.resolve(),
              "the Linux and the Windows build trust different test keys")
        secret_key, public_key = key_dir / "updater.key", key_dir / "updater.pub"
        os.environ["QV_PUBLIC_KEY"] = str(public_key)

        print("== release.sh in a clean clone", flush=True)
        clone, previous, version = clean_clone(args.source, work)
        cert, p12 = code_signing_certificate(work / "certificate")
        make_release(clone, secret_key, public_key, p12, args.windows_deps, work / "release.log")
        out = clone / "dist/release" / version
        deb, nsis, msi = check_release(clone, out, previous, version, public_key, cert)
        tampered(out, work, previous, version, nsis, msi, deb)
        print(f"== Linux: {previous} installs the released package", flush=True)
        linux_round_trip(args, out, version, secret_key)
        print(f"== Windows under Wine: {previous} installs the released NSIS installer", flush=True)
        windows_round_trip(args, out, clone, previous, version, nsis, cert)
        print(f"release test: all passed in {time.monotonic() - started:.0f} s", flush=True)
        return 0
    except (Failure, subprocess.CalledProcessError) as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
