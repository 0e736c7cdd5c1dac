"""The Publish window read and driven through the accessibility bus, as a screen reader and
voice control do, against real servers on loopback: sshd takes the upload, Apache runs what
lands in the upload folder as www-data.

    test_publish_window.py PROGRAM PUBLISHING_LIBRARY DATA_DIR SET_SETTINGS

The author saves a script in the main window, opens Publish... from the menu, fills in the
target, gives the password and accepts the host key shown with its fingerprint; the script
lands on the site byte for byte with mode 0755 and is verified at once: the private folder is
not usable, with the command that makes it; after that command everything is yes; then a test
message goes through the served form to the script's mail program (a recording one here; the
road through Postfix is e2e.site_checks's). libcurl is not in the program until Publish...
opens its window from the publishing library beside it.

Until the form mailer answers ?install itself, Verify reads the stand-in installation page
(tests/e2e/install_page_standin.cgi) published beside the script and judging the same folder.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "ui", "atspi"))
sys.path.insert(0, HERE)
import read_windows as atspi  # noqa: E402 -- the session and tree helpers of ui.atspi
import servers  # noqa: E402

PROGRAM, PUBLISHING, DATA, SET_SETTINGS = sys.argv[1:5]
STAND_IN = os.path.join(HERE, "..", "e2e", "install_page_standin.cgi")
check = atspi.check


def has_installation_page(script):
    """Whether the saved script answers ?install itself. Read from its text: a run of it here,
    as root, would make its private folder with files the web server's user may not use."""
    with open(script, "rb") as f:
        return b"\nsub installation_page {" in f.read()


def text_of(node):
    t = node.queryText()
    return t.getText(0, t.characterCount)


def type_into(node, text):
    node.queryEditableText().setTextContents(text)
    atspi.settle(0.2)


class Program:
    """The program in a folder of its own, on the test's accessibility bus."""

    def __init__(self, env, folder):
        import pyatspi
        self.desktop = pyatspi.Registry.getDesktop(0)
        self.process = subprocess.Popen([os.path.join(folder, "vantrel")], cwd=folder,
                                        env=dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb"))

    def window(self, title, starts=False):
        for app in self.desktop:
            if app is not None and app.get_process_id() == self.process.pid:
                for w in app:
                    if w is not None and "showing" in atspi.states(w) and \
                            (w.name.startswith(title) if starts else w.name == title):
                        return w
        return None

    def wait_window(self, title, starts=False, seconds=60):
        return atspi.wait_for(lambda: self.window(title, starts), "the window " + title, seconds)

    def stop(self):
        self.process.kill()
        self.process.wait()


def named(window, role, name):
    found = [n for n, _ in atspi.walk(window) if n.getRoleName() == role and n.name == name]
    if not found:
        raise RuntimeError("no %s %r in %r" % (role, name, window.name))
    return found[0]


def dialog_with(program, words, seconds=60):
    """A message box or input dialog of the program whose text holds the words."""
    def find():
        for app in program.desktop:
            if app is not None and app.get_process_id() == program.process.pid:
                for w in app:
                    if w is not None and "showing" in atspi.states(w):
                        labels = [n.name for n, _ in atspi.walk(w) if n.getRoleName() == "label"]
                        if any(words in label for label in labels):
                            return w
        return None
    return atspi.wait_for(find, "a dialog saying " + words, seconds)


def press_and_read(publish_window, button, busy):
    """Presses the button and waits for the outcome in the result box."""
    result = named(publish_window, "text", "Outcome")
    before = text_of(result)
    atspi.do(named(publish_window, "push button", button), "Press")
    return atspi.wait_for(lambda: (lambda t: t if t not in (before, busy) else None)(text_of(result)),
                          "the outcome of " + button, 120)


def transfers_loaded(pid):
    """Whether libcurl is mapped into the process."""
    with open("/proc/%d/maps" % pid) as f:
        return "/libcurl.so" in f.read()


def run(site, sshd, web, env, root):
    folder = tempfile.mkdtemp(prefix="vantrel-publish-window-", dir=root)
    os.chmod(folder, 0o755)
    for name in atspi.DATA_FILES:
        shutil.copy(os.path.join(DATA, name), folder)
    shutil.copy(PROGRAM, folder)
    shutil.copy(PUBLISHING, folder)
    # The mail program the script is given: keeps each message in a file for the test.
    mails = os.path.join(root, "mails")
    os.mkdir(mails, 0o755)
    shutil.chown(mails, "www-data", "www-data")
    recorder = os.path.join(root, "record-mail")
    with open(recorder, "w") as f:
        f.write('#!/bin/sh\ncat > "$(mktemp %s/mail.XXXXXX)"\n' % mails)
    os.chmod(recorder, 0o755)
    private_parent = os.path.join(root, "private")
    os.mkdir(private_parent, 0o755)  # root's: the web server's user cannot make the folder in it
    private_dir = os.path.join(private_parent, "form")

    program = Program(env, folder)
    try:
        startup = program.wait_window("Select your language")
        atspi.do([n for n in atspi.showing(startup, "radio button") if n.name == "English"][0], "Toggle")
        main = program.wait_window("Brennock scripting Vantrel")
        type_into(named(main, "text", "Recipient"), "site\\@example.org")
        tabs = [t for t, _ in atspi.walk(main) if t.getRoleName() == "page tab"]
        atspi.do(tabs[1], atspi.actions(tabs[1])[0])
        atspi.settle(0.5)
        type_into(named(main, "text", "Mail prog:"), recorder)
        type_into(named(main, "text", "Title:"), "contact")
        atspi.do(named(main, "push button", "Save"), "Press")
        saved_box = dialog_with(program, "File saved as:")
        atspi.do(atspi.showing(saved_box, "push button")[0], "Press")
        script = os.path.join(folder, "contact.cgi")
        check(os.path.exists(script), "the main window saved contact.cgi")
        # The author sets the private folder by hand, as the help text tells.
        subprocess.run(["perl", SET_SETTINGS, script, "PRIVATE_DIR='%s'" % private_dir], check=True)
        own_page = has_installation_page(script)
        status_url = "http://127.0.0.1:%d/cgi-bin/%s" % (web.port, "contact.cgi" if own_page else "status.cgi")
        if not own_page:
            with open(STAND_IN) as f:
                text = f.read().replace("@PRIVATE_DIR@", private_dir).replace("@MAIL_PROGRAM@", recorder)
            stand_in = os.path.join(site.cgi_bin, "status.cgi")
            with open(stand_in, "w") as f:
                f.write(text)
            os.chmod(stand_in, 0o755)
        print("Verify reads %s" % ("the script's own installation page" if own_page else "the stand-in"))

        check(not transfers_loaded(program.process.pid), "the program runs and saves without libcurl")
        publish_item = named(main, "menu item", "Publish...")
        atspi.do(publish_item, atspi.actions(publish_item)[0])
        window = program.wait_window("Publish: contact.cgi")
        check(transfers_loaded(program.process.pid), "Publish... loads libcurl with the publishing library")
        atspi.dump(window, "Publish window, as read:")
        atspi.check_all_named(window, "Publish window")
        fields = {"Server": "127.0.0.1", "User": servers.USER, "Folder on the server": site.cgi_bin,
                  "Web address of the script": status_url}
        for name, value in fields.items():
            type_into(named(window, "text", name), value)
        port = named(window, "spin button", "Port")
        port.queryValue().currentValue = float(sshd.port)
        atspi.settle(0.3)

        result = named(window, "text", "Outcome")
        atspi.do(named(window, "push button", "Publish"), "Press")
        asked = dialog_with(program, "Password of %s on 127.0.0.1" % servers.USER)
        type_into([n for n, _ in atspi.walk(asked) if n.getRoleName() in ("password text", "text")][0], site.password)
        atspi.do(named(asked, "push button", "OK"), "Press")
        question = dialog_with(program, sshd.fingerprint())
        check(True, "the host key's fingerprint is shown to the author before it is kept")
        atspi.do(named(question, "push button", "Yes"), "Press")
        outcome = atspi.wait_for(lambda: (lambda t: t if "usable" in t or "failed" in t else None)(text_of(result)),
                                 "the outcome of Publish", 120)
        print("\nAfter Publish:\n" + outcome)
        on_site = os.path.join(site.cgi_bin, "contact.cgi")
        with open(script, "rb") as a, open(on_site, "rb") as b:
            check(a.read() == b.read(), "the script on the site is the saved one, byte for byte")
        check(os.stat(on_site).st_mode & 0o777 == 0o755, "it has mode 0755")
        check("Private folder usable: no" in outcome, "Verify after Publish: the private folder is not usable")
        fix = "install -d -o www-data -m 0700 " + private_dir
        check(fix in outcome, "Verify names the fix with the real path: " + fix)

        subprocess.run(fix.split(), check=True)  # as the author runs it on the server
        verified = press_and_read(window, "Verify", "Verifying...")
        print("\nAfter the fix, Verify:\n" + verified)
        # Replies stay off as the window saved them; they are no fault of the site.
        check("usable: no" not in verified and "All is well" in verified, "after the fix everything is yes")

        # The test message goes to the published script itself.
        type_into(named(window, "text", "Web address of the script"),
                  "http://127.0.0.1:%d/cgi-bin/contact.cgi" % web.port)
        before = set(os.listdir(mails))
        sent = press_and_read(window, "Test message", "The test message goes, after a pause such as a person takes...")
        print("\nTest message:\n" + sent)
        check(sent.startswith("The test message was accepted"), "the test message was accepted")
        new = [os.path.join(mails, n) for n in set(os.listdir(mails)) - before]
        bodies = [open(n, encoding="utf-8", errors="replace").read() for n in new]
        check(len(new) == 1 and "TEST: Vantrel sent this message" in " ".join(bodies[0].split()),
              "the test message reached the mail program")

        settings = open(os.path.join(env["XDG_CONFIG_HOME"], "vantrel", "vantrel.ini")).read()
        check("host=127.0.0.1" in settings and site.password not in settings,
              "the target is remembered in the program's settings, the password is not")
    finally:
        program.stop()


def main():
    runtime = tempfile.mkdtemp(prefix="vantrel-publish-window-run-")
    env, processes, bus_pid = atspi.start_session(runtime)
    try:
        os.environ.update(env)
        import pyatspi  # noqa: F401 -- connects to the bus set up above, once per process
        with servers.temporary_site() as site:
            sshd = servers.Sshd(site, site.root)
            web = servers.Apache(site, site.root)
            try:
                run(site, sshd, web, env, site.root)
            finally:
                sshd.stop()
                web.stop()
    finally:
        atspi.stop_session(runtime, processes, bus_pid)
    print("\n%d check(s) failed" % len(atspi.failures) if atspi.failures else "\nevery check holds")
    return 1 if atspi.failures else 0


if __name__ == "__main__":
    sys.exit(main())
