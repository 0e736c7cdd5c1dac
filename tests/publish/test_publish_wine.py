"""The Windows program under Wine publishes to the same loopback sshd as the Linux one, over its
own libcurl and libssh2 (Schannel, OpenSSL's libcrypto), then verifies over HTTP what Apache runs.

    test_publish_wine.py WINE_RUN VANTREL_EXE SCRIPT

Until the form mailer answers ?install itself, the checklist is read from the stand-in
installation page (tests/e2e/install_page_standin.cgi) beside the published script."""
import os
import subprocess
import sys

import servers

WINE_RUN, PROGRAM, SCRIPT = sys.argv[1:4]
STAND_IN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "install_page_standin.cgi")
failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def vantrel(*args):
    result = subprocess.run([WINE_RUN, PROGRAM, *args], capture_output=True, text=True, timeout=180,
                            env=dict(os.environ, LANG="C"))
    print("$ vantrel %s\n%s%s" % (" ".join(args), result.stdout, result.stderr))
    return result


def main():
    with servers.temporary_site() as site:
        sshd = servers.Sshd(site, site.root)
        web = servers.Apache(site, site.root)
        try:
            password_file = os.path.join(site.root, "password")
            with open(password_file, "w") as f:
                f.write(site.password + "\n")
            target = "sftp://%s@127.0.0.1:%d%s/form.cgi" % (servers.USER, sshd.port, site.cgi_bin)
            published = vantrel("--publish", windows_path(SCRIPT), target, "--password-file",
                                windows_path(password_file), "--fingerprint", sshd.fingerprint())
            check(published.returncode == 0, "publish under Wine: exit status 0")
            on_site = os.path.join(site.cgi_bin, "form.cgi")
            with open(SCRIPT, "rb") as a:
                same = os.path.exists(on_site) and open(on_site, "rb").read() == a.read()
            check(same, "the script on the site is the one published, byte for byte")
            check(same and os.stat(on_site).st_mode & 0o777 == 0o755, "it has mode 0755")
            check(site.password not in published.stdout + published.stderr, "the password is in no message")

            with open(STAND_IN) as f:
                text = f.read().replace("@PRIVATE_DIR@", os.path.join(site.root, "no", "such", "folder"))
            stand_in = os.path.join(site.cgi_bin, "status.cgi")
            with open(stand_in, "w") as f:
                f.write(text.replace("@MAIL_PROGRAM@", "/usr/sbin/sendmail"))
            os.chmod(stand_in, 0o755)
            verified = vantrel("--verify", "http://127.0.0.1:%d/cgi-bin/status.cgi" % web.port)
            check(verified.returncode == 3 and "Private folder usable: no" in verified.stdout,
                  "verify under Wine: the checklist, with the private folder not usable (exit status 3)")
            check("install -d -o www-data -m 0700 " in verified.stdout, "with the fix that makes the folder")
            missing = vantrel("--verify", "http://127.0.0.1:%d/cgi-bin/none.cgi" % web.port)
            check(missing.returncode == 1 and "404 Not Found" in missing.stdout, "verify under Wine: a 404 explained")
        finally:
            sshd.stop()
            web.stop()
    print("\n%d check(s) failed" % len(failures) if failures else "\nevery check holds")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
