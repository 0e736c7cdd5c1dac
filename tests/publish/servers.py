"""Upload servers of the test's own on loopback high ports: OpenSSH's sshd, vsftpd with TLS,
and Apache running what lands in the upload folder as www-data. A test user is made for the
run and removed afterwards; nothing of the machine's configuration is read or changed."""

import contextlib
import os
import pwd
import secrets
import shutil
import signal
import random
import socket
import subprocess
import tempfile
import time

# A name of the run's own, so that runs from other build folders never share the user.
USER = "vantrelpub" + secrets.token_hex(3)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def free_port_range(count=16):
    """The first of `count` consecutive loopback ports that are all free now."""
    for _ in range(200):
        first = random.randrange(30000, 60000 - count)
        taken = False
        for port in range(first, first + count):
            with socket.socket() as s:
                try:
                    s.bind(("127.0.0.1", port))
                except OSError:
                    taken = True
                    break
        if not taken:
            return first, first + count - 1
    raise RuntimeError("no free range of loopback ports")


def wait_for_port(port, process, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"server on port {port} exited with {process.returncode}")
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.05)
    raise RuntimeError(f"nothing answers on port {port}")


def descendants(pid):
    """The processes a server started for its connections, and theirs."""
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout
    children = [int(p) for p in out.split()]
    return children + [d for c in children for d in descendants(c)]


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs)


class Site:
    """The test user, its home, and the folder its uploads land in (served by Apache)."""

    def __init__(self, root):
        self.root = root
        os.chmod(root, 0o755)
        # The upload folder is cgi-bin in the login folder, as on many hosts.
        self.home = root
        self.cgi_bin = os.path.join(root, "cgi-bin")
        self.password = "pw-" + secrets.token_hex(8)
        run("useradd", "-M", "-d", self.home, "-s", "/bin/sh", USER)
        run("chpasswd", input=f"{USER}:{self.password}\n")
        entry = pwd.getpwnam(USER)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        os.mkdir(self.cgi_bin, 0o755)
        os.chown(self.cgi_bin, self.uid, self.gid)
        # A key for key logins, readable by the test (root), authorised for the user.
        self.key = os.path.join(root, "id_ed25519")
        run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", self.key)
        self.authorized_keys = os.path.join(root, "authorized_keys")
        shutil.copy(self.key + ".pub", self.authorized_keys)
        os.chmod(self.authorized_keys, 0o644)

    def remove(self):
        subprocess.run(["userdel", USER], capture_output=True)


class UploadServer:
    """A listener that forks a process (or a few) per connection."""

    def sessions(self):
        return descendants(self.process.pid)

    def stop(self):
        for pid in self.sessions():
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        self.process.terminate()
        self.process.wait(10)


class Sshd(UploadServer):
    def __init__(self, site, work, allow_chmod=True, port=None):
        self.work = work
        self.port = port or free_port()
        self.host_key = os.path.join(work, "ssh_host_ed25519_key")
        if not os.path.exists(self.host_key):
            run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", self.host_key)
        # Refusing setstat is how a host forbids changing modes over SFTP.
        sftp = "internal-sftp" if allow_chmod else "internal-sftp -P setstat,fsetstat"
        self.config = os.path.join(work, "sshd_config")
        with open(self.config, "w") as f:
            f.write(f"""Port {self.port}
ListenAddress 127.0.0.1
HostKey {self.host_key}
PidFile {work}/sshd.pid
AuthorizedKeysFile {site.authorized_keys}
StrictModes no
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication yes
AllowUsers {USER}
Subsystem sftp {sftp}
ForceCommand {sftp}
""")
        # sshd insists on its privilege separation folder, which the init script would make; an
        # empty one made here goes again when the server stops.
        self.made_run_folder = not os.path.isdir("/run/sshd")
        if self.made_run_folder:
            os.mkdir("/run/sshd", 0o755)
        run("/usr/sbin/sshd", "-t", "-f", self.config)
        self.process = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", self.config],
                                        stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "sshd.log"), "a"))
        wait_for_port(self.port, self.process)

    def fingerprint(self):
        out = run("ssh-keygen", "-l", "-E", "sha256", "-f", self.host_key + ".pub").stdout
        return out.split()[1]

    def stop(self):
        super().stop()
        if self.made_run_folder:
            with contextlib.suppress(OSError):
                os.rmdir("/run/sshd")


class Vsftpd(UploadServer):
    def __init__(self, site, work, allow_chmod=True, port=None):
        self.port = port or free_port()
        # A range of passive ports: one data connection may still be closing when the next opens.
        pasv_min, pasv_max = free_port_range()
        self.certificate = os.path.join(work, "ftp.pem")
        if not os.path.exists(self.certificate):
            run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-subj", "/CN=127.0.0.1", "-days", "2", "-keyout", self.certificate, "-out", self.certificate)
        empty = os.path.join(work, "vsftpd-empty")
        os.makedirs(empty, exist_ok=True)
        self.config = os.path.join(work, "vsftpd.conf")
        with open(self.config, "w") as f:
            f.write(f"""listen=YES
listen_address=127.0.0.1
listen_port={self.port}
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
chmod_enable={'YES' if allow_chmod else 'NO'}
# As hosts do: a client asking for text mode gets its line ends changed.
ascii_upload_enable=YES
local_umask=077
pam_service_name=vsftpd
secure_chroot_dir={empty}
pasv_enable=YES
pasv_min_port={pasv_min}
pasv_max_port={pasv_max}
pasv_address=127.0.0.1
ssl_enable=YES
allow_anon_ssl=NO
force_local_logins_ssl=NO
force_local_data_ssl=NO
ssl_tlsv1=YES
require_ssl_reuse=NO
rsa_cert_file={self.certificate}
rsa_private_key_file={self.certificate}
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
xferlog_enable=YES
vsftpd_log_file={work}/vsftpd.log
""")
        self.process = subprocess.Popen(["vsftpd", self.config], stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(work, "vsftpd.err"), "a"))
        wait_for_port(self.port, self.process)

    def fingerprint(self):
        out = run("openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", self.certificate).stdout
        return out.strip().split("=", 1)[1]

class Apache:
    """Runs the upload folder as the host's cgi-bin, as www-data."""

    def __init__(self, site, work):
        self.port = free_port()
        run_dir = os.path.join(work, "apache-run")
        os.makedirs(run_dir, mode=0o755, exist_ok=True)
        docs = os.path.join(work, "docs")
        os.makedirs(docs, mode=0o755, exist_ok=True)
        modules = ["mpm_event", "authz_core", "alias", "mime", "cgid", "dir"]
        self.config = os.path.join(work, "apache.conf")
        with open(self.config, "w") as f:
            f.write(f'ServerRoot "{run_dir}"\nServerName 127.0.0.1\nListen 127.0.0.1:{self.port}\n')
            f.writelines(f"LoadModule {m}_module /usr/lib/apache2/modules/mod_{m}.so\n" for m in modules)
            f.write(f"""User www-data
Group www-data
PidFile "{run_dir}/apache.pid"
DefaultRuntimeDir "{run_dir}"
ScriptSock "{run_dir}/cgid.sock"
ErrorLog "{work}/apache-error.log"
LogLevel warn
TypesConfig /etc/mime.types
DocumentRoot "{docs}"
<Directory />
  AllowOverride None
  Require all denied
</Directory>
ScriptAlias /cgi-bin/ "{site.cgi_bin}/"
<Directory "{site.cgi_bin}">
  Require all granted
</Directory>
""")
        run("apache2", "-t", "-f", self.config)
        self.process = subprocess.Popen(["apache2", "-f", self.config, "-DFOREGROUND"])
        wait_for_port(self.port, self.process)

    def get(self, path):
        """The status and body of a GET, through curl, the client hosts' users have."""
        out = subprocess.run(["curl", "-s", "-o", "-", "-w", "\n%{http_code}", f"http://127.0.0.1:{self.port}{path}"],
                             capture_output=True)
        body, _, status = out.stdout.rpartition(b"\n")
        return int(status), body

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


@contextlib.contextmanager
def temporary_site():
    root = tempfile.mkdtemp(prefix="vantrel-publish-")
    site = Site(root)
    try:
        yield site
    finally:
        site.remove()
        if not os.environ.get("PUBLISH_KEEP"):
            shutil.rmtree(root, ignore_errors=True)
