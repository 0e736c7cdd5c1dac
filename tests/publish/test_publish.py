"""vantrel --publish against real servers on loopback: sshd (password and key), vsftpd with
TLS and with plain FTP, and Apache running the upload folder as www-data. Each fault must end
with its message, exit status 1, and the site as it was: the old script, byte for byte,
still answering, and nothing half-written left beside it."""

import os
import pty
import select
import subprocess
import sys
import threading
import time

import servers

PROGRAM = os.environ["PUBLISH_PROGRAM"]
PROBE = os.environ["PUBLISH_PROBE"]
# FTPS publishes in a row, each of which had about a one in three chance of losing the
# upload's end to the server while the data connection closed too early.
FTPS_IN_A_ROW = 15
SCRIPT = os.environ["PUBLISH_SCRIPT"]
failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


class World:
    """One site with its servers; the known-hosts file lives under a configuration folder of its own."""

    def __init__(self, site):
        self.site = site
        self.work = site.root
        self.sshd = servers.Sshd(site, self.work)
        self.ftp = servers.Vsftpd(site, self.work)
        self.web = servers.Apache(site, self.work)
        self.config = os.path.join(self.work, "config")
        self.password_file = os.path.join(self.work, "password")
        with open(self.password_file, "w") as f:
            f.write(site.password + "\n")
        with open(SCRIPT, "rb") as f:
            self.old = f.read()
        # The new script answers as the old one does; a comment on its second line tells them
        # apart, with a Windows line end and a byte of Latin-1 that a text-mode upload would change.
        first, rest = self.old.split(b"\n", 1)
        self.new = first + b"\n# published again \xe9\r\n" + rest
        self.new_file = os.path.join(self.work, "form.cgi")
        with open(self.new_file, "wb") as f:
            f.write(self.new)

    def start_agent(self):
        """An SSH agent of the test's own holding the user's key."""
        self.agent_socket = os.path.join(self.work, "agent.sock")
        self.agent = subprocess.Popen(["ssh-agent", "-D", "-a", self.agent_socket], stdout=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.agent_socket) and time.monotonic() < deadline:
            time.sleep(0.05)
        subprocess.run(["ssh-add", "-q", self.site.key], env=dict(os.environ, SSH_AUTH_SOCK=self.agent_socket),
                       check=True, capture_output=True)

    def stop(self):
        if getattr(self, "agent", None):
            self.agent.terminate()
            self.agent.wait(10)
        self.sshd.stop()
        self.ftp.stop()
        self.web.stop()

    @property
    def known_hosts(self):
        return os.path.join(self.config, "vantrel", "known_hosts")

    def url(self, scheme, port, name="form.cgi"):
        return f"{scheme}://{servers.USER}@127.0.0.1:{port}{self.site.cgi_bin}/{name}"

    def publish(self, *args, stdin=None, file=None, env_extra=None):
        env = dict(os.environ, XDG_CONFIG_HOME=self.config, LANG="C", **(env_extra or {}))
        command = [PROGRAM, "--publish", file or self.new_file, *args]
        return subprocess.run(command, env=env, input=stdin, capture_output=True, text=True, timeout=120)

    def accepted(self):
        """Options that accept both servers' fingerprints and give the password."""
        return ["--password-file", self.password_file, "--fingerprint", self.sshd.fingerprint(),
                "--fingerprint", self.ftp.fingerprint()]

    def place_old(self, name="form.cgi"):
        """The script the site served before, as the user's own file."""
        for entry in os.listdir(self.site.cgi_bin):
            os.remove(os.path.join(self.site.cgi_bin, entry))
        path = os.path.join(self.site.cgi_bin, name)
        with open(path, "wb") as f:
            f.write(self.old)
        os.chown(path, self.site.uid, self.site.gid)
        os.chmod(path, 0o755)

    def site_is(self, content, what):
        path = os.path.join(self.site.cgi_bin, "form.cgi")
        with open(path, "rb") as f:
            same = f.read() == content
        check(same, f"{what}: the script on the site is the expected one, byte for byte")
        check(os.stat(path).st_mode & 0o777 == 0o755, f"{what}: it has mode 0755")
        check(os.listdir(self.site.cgi_bin) == ["form.cgi"], f"{what}: nothing else lies beside it "
              f"({sorted(os.listdir(self.site.cgi_bin))})")
        status, body = self.web.get("/cgi-bin/form.cgi")
        check(status == 200 and b"<form method=\"post\"" in body, f"{what}: Apache runs it (status {status})")


def publishing(world):
    """The roads that work, each onto an old script that it replaces."""
    w = world
    cases = [
        ("SFTP with a password", [w.url("sftp", w.sshd.port)] + w.accepted()),
        ("SFTP with a key file", [w.url("sftp", w.sshd.port), "--key", w.site.key]),
        ("FTPS, self-signed certificate confirmed", [w.url("ftps", w.ftp.port)] + w.accepted()),
        ("FTPS again, the certificate remembered", [w.url("ftps", w.ftp.port), "--password-file", w.password_file]),
        ("SFTP to a folder from the login folder",
         [f"sftp://{servers.USER}@127.0.0.1:{w.sshd.port}/~/cgi-bin/form.cgi"] + w.accepted()),
        ("FTPS to a folder from the login folder",
         [f"ftps://{servers.USER}@127.0.0.1:{w.ftp.port}/~/cgi-bin/form.cgi"] + w.accepted()),
        ("plain FTP after its warning", [w.url("ftp", w.ftp.port), "--plain-ftp", "--password-file", w.password_file]),
        ("options instead of an address, password on stdin",
         ["--protocol", "sftp", "--host", "127.0.0.1", "--port", str(w.sshd.port), "--user", servers.USER,
          "--folder", w.site.cgi_bin, "--password-stdin"]),
    ]
    w.start_agent()
    agent = {"SSH_AUTH_SOCK": w.agent_socket}
    cases.append(("SFTP through the SSH agent", [w.url("sftp", w.sshd.port), "--agent"]))
    for what, args in cases:
        w.place_old()
        result = w.publish(*args, stdin=w.site.password + "\n", env_extra=agent)
        check(result.returncode == 0, f"{what}: exit status 0 ({result.returncode}: {result.stderr.strip()})")
        w.site_is(w.new, what)
        check(w.site.password not in result.stdout + result.stderr, f"{what}: the password is in no message")
    # Where a dropped connection left the old script set aside and none under its name.
    w.place_old(".form.cgi.old")
    result = w.publish(w.url("sftp", w.sshd.port), "--password-file", w.password_file)
    check(result.returncode == 0, "SFTP where only a copy set aside is left")
    w.site_is(w.new, "SFTP where only a copy set aside is left")

    with open(w.known_hosts) as f:
        kept = f.read()
    check(f"[127.0.0.1]:{w.sshd.port} ssh-ed25519 " in kept, "the host key is kept in the program's known hosts")
    pin = subprocess.run(f"openssl x509 -in {w.ftp.certificate} -pubkey -noout | openssl pkey -pubin -outform der"
                         " | openssl dgst -sha256 -binary | base64", shell=True, capture_output=True,
                         text=True).stdout.strip()
    check(f"sha256//{pin}" in kept, "the confirmed certificate's public key is pinned")


def on_a_terminal(world, answer):
    """vantrel --publish on a terminal, answering the host key's question with `answer`."""
    w = world
    main, secondary = pty.openpty()
    env = dict(os.environ, XDG_CONFIG_HOME=w.config, LANG="C")
    process = subprocess.Popen([PROGRAM, "--publish", w.new_file, w.url("sftp", w.sshd.port), "--password-file",
                                w.password_file], stdin=secondary, stdout=secondary, stderr=secondary, env=env)
    os.close(secondary)
    said = b""
    answered = False
    while True:
        ready, _, _ = select.select([main], [], [], 30)
        if not ready:
            break
        try:
            chunk = os.read(main, 4096)
        except OSError:
            break
        if not chunk:
            break
        said += chunk
        if not answered and b"[y/n]" in said:
            os.write(main, answer + b"\n")
            answered = True
    os.close(main)
    return process.wait(30), said.decode(errors="replace")


def interactive(world):
    w = world
    for what, answer, status in [("a terminal's n refuses the key", b"n", 1), ("a terminal's y accepts it", b"y", 0)]:
        w.place_old()
        if os.path.exists(w.known_hosts):
            os.remove(w.known_hosts)
        code, said = on_a_terminal(w, answer)
        check(code == status and w.sshd.fingerprint() in said, f"{what} (exit status {code}; {said.strip()[-160:]})")
        w.site_is(w.new if status == 0 else w.old, what)
        check(os.path.exists(w.known_hosts) == (status == 0), f"{what}: kept only when accepted")


def trust(world):
    """Both servers known, as after a first publish, so that a step can run alone."""
    result = world.publish(world.url("sftp", world.sshd.port), *world.accepted())
    result2 = world.publish(world.url("ftps", world.ftp.port), *world.accepted())
    assert result.returncode == 0 and result2.returncode == 0, result.stderr + result2.stderr


def faults(world):
    w = world
    trust(w)
    fresh_config = os.path.join(w.work, "config-fresh")
    wrong_password = os.path.join(w.work, "wrong")
    with open(wrong_password, "w") as f:
        f.write("not-the-password\n")
    cases = [
        # what, arguments, a phrase of the message, whether to start from no known hosts
        ("wrong password over SFTP", [w.url("sftp", w.sshd.port), "--password-file", wrong_password],
         "refused the login", False),
        ("wrong password over FTPS", [w.url("ftps", w.ftp.port), "--password-file", wrong_password],
         "refused the login", False),
        ("unknown host key, not accepted", [w.url("sftp", w.sshd.port), "--password-file", w.password_file],
         "was not accepted, so nothing was sent", True),
        ("unknown host key, another fingerprint expected",
         [w.url("sftp", w.sshd.port), "--password-file", w.password_file, "--fingerprint", "SHA256:AAAA"],
         "not the one expected", True),
        ("self-signed certificate, not accepted", [w.url("ftps", w.ftp.port), "--password-file", w.password_file],
         "the password was not sent", True),
        ("plain FTP without its warning confirmed", [w.url("ftp", w.ftp.port), "--password-file", w.password_file],
         "sends your password unencrypted", False),
        ("a folder the user may not write in, over SFTP",
         [f"sftp://{servers.USER}@127.0.0.1:{w.sshd.port}{w.work}/form.cgi", "--password-file", w.password_file],
         "does not let this user write", False),
        ("a folder the user may not write in, over FTPS",
         [f"ftps://{servers.USER}@127.0.0.1:{w.ftp.port}{w.work}/form.cgi", "--password-file", w.password_file],
         "does not let this user write", False),
        ("a folder that does not exist", [f"sftp://{servers.USER}@127.0.0.1:{w.sshd.port}/nowhere/form.cgi",
                                          "--password-file", w.password_file], "does not exist", False),
    ]
    for what, args, phrase, fresh in cases:
        w.place_old()
        before = os.path.exists(w.known_hosts) and open(w.known_hosts).read()
        if fresh:
            os.rename(w.known_hosts, w.known_hosts + ".aside")
        result = w.publish(*args)
        check(result.returncode == 1 and phrase in result.stderr,
              f"{what}: exit status 1 and says so ({result.returncode}: {result.stderr.strip()[:300]})")
        said = result.stdout + result.stderr
        check(w.site.password not in said and "not-the-password" not in said, f"{what}: the password is in no message")
        w.site_is(w.old, what)
        if fresh:
            check(not os.path.exists(w.known_hosts), f"{what}: nothing was kept as known")
            os.rename(w.known_hosts + ".aside", w.known_hosts)
        else:
            check(open(w.known_hosts).read() == before, f"{what}: the known hosts are unchanged")
    del fresh_config


def name_taken_by_a_folder(world):
    w = world
    for what, url in [("the name is a folder, over SFTP", w.url("sftp", w.sshd.port, "taken.cgi")),
                      ("the name is a folder, over FTPS", w.url("ftps", w.ftp.port, "taken.cgi"))]:
        w.place_old()
        folder = os.path.join(w.site.cgi_bin, "taken.cgi")
        os.mkdir(folder)
        with open(os.path.join(folder, "inside"), "w") as f:
            f.write("kept")
        os.chown(folder, w.site.uid, w.site.gid)
        result = w.publish(url, *w.accepted())
        check(result.returncode == 1 and "check that the name is not a folder" in result.stderr,
              f"{what}: says so ({result.stderr.strip()[:200]})")
        check(sorted(os.listdir(w.site.cgi_bin)) == ["form.cgi", "taken.cgi"]
              and os.listdir(folder) == ["inside"], f"{what}: the folder stays where it was, with what is in it")
        os.remove(os.path.join(folder, "inside"))
        os.rmdir(folder)
        w.site_is(w.old, what)


def ftps_in_a_row(world):
    """Publish after publish over FTPS, each the whole script: the server reads every byte."""
    w = world
    trust(w)
    failed = []
    for attempt in range(FTPS_IN_A_ROW):
        w.place_old()
        result = w.publish(w.url("ftps", w.ftp.port), "--password-file", w.password_file)
        with open(os.path.join(w.site.cgi_bin, "form.cgi"), "rb") as f:
            if result.returncode != 0 or f.read() != w.new:
                failed.append(f"{attempt + 1}: {result.stderr.strip()[:160]}")
    check(not failed, f"{FTPS_IN_A_ROW} FTPS publishes in a row all arrive whole ({failed})")
    w.site_is(w.new, "FTPS publishes in a row")


def progress_and_cancel(world):
    """Through the library, as the window runs it: progress up to the whole size, and a Cancel."""
    w = world
    trust(w)
    big = os.path.join(w.work, "big.cgi")
    with open(big, "wb") as f:
        f.write(w.new + b"#" * (64 * 1024 * 1024))
    for what, url in [("over SFTP", w.url("sftp", w.sshd.port)), ("over FTPS", w.url("ftps", w.ftp.port))]:
        w.place_old()
        result = subprocess.run([PROBE, big, url, w.site.password, w.known_hosts, str(4 * 1024 * 1024)],
                                capture_output=True, text=True, timeout=120)
        check(result.returncode == 1 and "Publishing was cancelled" in result.stdout,
              f"Cancel {what}: stops the publish ({result.stdout.strip()})")
        w.site_is(w.old, f"Cancel {what}")
        w.place_old()
        probe = [PROBE, w.new_file, url, w.site.password, w.known_hosts, "0"]
        result = subprocess.run(probe, capture_output=True, text=True, timeout=120)
        size = len(w.new)
        check(result.returncode == 0 and f"last={size} total={size} backwards=0" in result.stdout,
              f"progress {what}: rises to the whole size ({result.stdout.strip()})")
        w.site_is(w.new, f"progress {what}")


def changed_keys(world):
    """The same port with another host key, or another certificate: refused."""
    w = world
    w.sshd.stop()
    os.remove(w.sshd.host_key)
    os.remove(w.sshd.host_key + ".pub")
    w.sshd = servers.Sshd(w.site, w.work, port=w.sshd.port)
    w.ftp.stop()
    os.remove(w.ftp.certificate)
    w.ftp = servers.Vsftpd(w.site, w.work, port=w.ftp.port)
    for what, url, phrase in [("changed host key", w.url("sftp", w.sshd.port), "has CHANGED"),
                              ("changed certificate", w.url("ftps", w.ftp.port), "differs from the one you confirmed")]:
        w.place_old()
        result = w.publish(url, "--password-file", w.password_file)
        check(result.returncode == 1 and phrase in result.stderr and w.known_hosts in result.stderr,
              f"{what}: refused, naming the known-hosts file ({result.stderr.strip()[:300]})")
        w.site_is(w.old, what)
    # What the author does once the host confirms the new key: accept it anew.
    os.remove(w.known_hosts)
    result = w.publish(w.url("sftp", w.sshd.port), *w.accepted())
    check(result.returncode == 0, "the new key accepted once the old line is gone")


def refused_chmod(world):
    w = world
    sshd = servers.Sshd(w.site, w.work, allow_chmod=False)
    ftp = servers.Vsftpd(w.site, w.work, allow_chmod=False)
    try:
        for what, url in [("chmod refused over SFTP", w.url("sftp", sshd.port)),
                          ("chmod refused over FTPS", w.url("ftps", ftp.port))]:
            w.place_old()
            result = w.publish(url, "--password-file", w.password_file, "--fingerprint", sshd.fingerprint(),
                               "--fingerprint", ftp.fingerprint())
            check(result.returncode == 1 and "refuses to give the script mode 0755" in result.stderr
                  and "SITE CHMOD" in result.stderr, f"{what}: says so with the fix ({result.stderr.strip()[:200]})")
            w.site_is(w.old, what)
    finally:
        sshd.stop()
        ftp.stop()


def full_disk(world):
    w = world
    # Big enough that the client is still sending when the server gives up.
    big = os.path.join(w.work, "big-for-the-disk.cgi")
    with open(big, "wb") as f:
        f.write(w.new + b"#" * (8 * 1024 * 1024))
    # Room for the old script, not for a second copy beside it.
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={len(w.old) + 40 * 1024},mode=755", "tmpfs",
                    w.site.cgi_bin], check=True)
    try:
        os.chown(w.site.cgi_bin, w.site.uid, w.site.gid)
        for what, url in [("full disk over SFTP", w.url("sftp", w.sshd.port)),
                          ("full disk over FTPS", w.url("ftps", w.ftp.port))]:
            w.place_old()
            result = w.publish(url, *w.accepted(), file=big)
            check(result.returncode == 1 and "disk or your quota is full" in result.stderr,
                  f"{what}: says so ({result.stderr.strip()[:200]})")
            w.site_is(w.old, what)
    finally:
        subprocess.run(["umount", w.site.cgi_bin], check=True)


def cut_connection(world):
    """The server's process for the connection killed while the upload runs."""
    w = world
    big = os.path.join(w.work, "big.cgi")
    with open(big, "wb") as f:
        f.write(w.new + os.urandom(256 * 1024 * 1024))
    part = os.path.join(w.site.cgi_bin, ".form.cgi.part")
    for what, url, server in [("connection cut over SFTP", w.url("sftp", w.sshd.port, "form.cgi"), w.sshd),
                              ("connection cut over FTPS", w.url("ftps", w.ftp.port, "form.cgi"), w.ftp)]:
        w.place_old()
        killed = []

        def kill_when_growing():
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                if os.path.exists(part) and os.path.getsize(part) > 1024 * 1024:
                    for pid in server.sessions():
                        os.kill(pid, 9)
                        killed.append(pid)
                    return
                time.sleep(0.001)

        killer = threading.Thread(target=kill_when_growing)
        killer.start()
        result = w.publish(url, *w.accepted(), file=big)
        killer.join()
        check(bool(killed), f"{what}: the server's process was killed mid-upload")
        check(result.returncode == 1 and "connection dropped" in result.stderr,
              f"{what}: says so ({result.stderr.strip()[:200]})")
        w.site_is(w.old, what)


def main():
    with servers.temporary_site() as site:
        world = World(site)
        try:
            # Steps by name run alone, for a look at one of them.
            for step in (publishing, interactive, faults, name_taken_by_a_folder, refused_chmod, full_disk,
                         cut_connection, ftps_in_a_row, progress_and_cancel, changed_keys):
                if len(sys.argv) > 1 and step.__name__ not in sys.argv[1:]:
                    continue
                print(f"# {step.__name__}")
                step(world)
        finally:
            world.stop()
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
