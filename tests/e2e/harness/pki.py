"""A certificate authority made for one run, and the server certificate of every test host.

The authority is appended to a copy of the system bundle that is mounted over the real one inside
the namespace, so GLib's TLS and libcurl trust the test servers with their checks left on.
"""

import os
import shutil
import subprocess

SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


class Pki:
    """Files: ca.pem, server.pem (certificate), server.key, bundle.pem (system + ca)."""

    def __init__(self, folder, hosts):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.ca = os.path.join(folder, "ca.pem")
        self.cert = os.path.join(folder, "server.pem")
        self.key = os.path.join(folder, "server.key")
        self.bundle = os.path.join(folder, "bundle.pem")
        self._make(hosts)

    def _make(self, hosts):
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        _openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                 "-subj", "/CN=Quorvane e2e test authority",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=self.folder)
        _openssl("req", "-new", *ec, "-keyout", "server.key", "-out", "server.csr",
                 "-subj", f"/CN={hosts[0]}", cwd=self.folder)
        sans = ",".join(f"DNS:{h}" for h in hosts)
        with open(os.path.join(self.folder, "server.ext"), "w", encoding="ascii") as f:
            f.write("basicConstraints=CA:FALSE\n"
                    "keyUsage=critical,digitalSignature\n"
                    "extendedKeyUsage=serverAuth\n"
                    f"subjectAltName={sans}\n")
        _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem",
                 cwd=self.folder)
        shutil.copyfile(SYSTEM_BUNDLE, self.bundle)
        with open(self.bundle, "a", encoding="ascii") as out, open(self.ca, encoding="ascii") as ca:
            out.write("\n" + ca.read())


def untrusted_certificate(folder, hosts):
    """A server certificate for `hosts` from an authority nobody trusts: (cert, key) paths."""
    os.makedirs(folder, exist_ok=True)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
             "-subj", "/CN=Untrusted test authority",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    _openssl("req", "-new", *ec, "-keyout", "server.key", "-out", "server.csr",
             "-subj", f"/CN={hosts[0]}", cwd=folder)
    with open(os.path.join(folder, "server.ext"), "w", encoding="ascii") as f:
        f.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                f"subjectAltName={','.join(f'DNS:{h}' for h in hosts)}\n")
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem", cwd=folder)
    return os.path.join(folder, "server.pem"), os.path.join(folder, "server.key")
