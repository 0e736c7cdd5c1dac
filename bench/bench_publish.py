"""Publishing a script to loopback SFTP with `vantrel --publish` against the curl command
uploading the same file, as whole processes taking turns in one run: median wall times side by
side and their ratio (target: 1.5 or less). Both replace a script already there and check the
host key; vantrel also lists the folder, sets the mode and renames the upload into place.
Runs as root: it makes the test user of tests/publish for the run."""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "publish"))
import servers  # noqa: E402


def timed(command, env=None):
    start = time.perf_counter()
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--runs", type=int, default=31)
    parser.add_argument("--quick", action="store_true", help="a few runs, to show the figures in the test suite")
    args = parser.parse_args()
    runs = 5 if args.quick else args.runs

    with servers.temporary_site() as site:
        sshd = servers.Sshd(site, site.root)
        try:
            password_file = os.path.join(site.root, "password")
            with open(password_file, "w") as f:
                f.write(site.password + "\n")
            url = f"sftp://{servers.USER}@127.0.0.1:{sshd.port}{site.cgi_bin}/form.cgi"
            env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(site.root, "config"))
            fingerprint = sshd.fingerprint()
            ours = [args.program, "--publish", args.script, url, "--password-file", password_file,
                    "--fingerprint", fingerprint]
            theirs = ["curl", "-s", "-S", "-T", args.script, "--hostpubsha256", fingerprint.removeprefix("SHA256:"),
                      "-u", f"{servers.USER}:{site.password}", url]
            # Once each first: the host key kept, the script there to be replaced, files in the cache.
            timed(ours, env)
            timed(theirs)
            ours_times, theirs_times = [], []
            for _ in range(runs):
                ours_times.append(timed(ours, env))
                theirs_times.append(timed(theirs))
            with open(args.script, "rb") as a, open(os.path.join(site.cgi_bin, "form.cgi"), "rb") as b:
                if a.read() != b.read():
                    print("the published script differs from the saved one")
                    return 1
        finally:
            sshd.stop()

    ours_median = statistics.median(ours_times)
    theirs_median = statistics.median(theirs_times)
    size = os.path.getsize(args.script)
    print(f"Publishing a {size}-byte script to loopback SFTP, median of {runs} runs each, taking turns:")
    print(f"  vantrel --publish   {ours_median * 1000:8.1f} ms")
    print(f"  curl -T             {theirs_median * 1000:8.1f} ms")
    print(f"  ratio               {ours_median / theirs_median:8.2f}   (target 1.5 or less)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
