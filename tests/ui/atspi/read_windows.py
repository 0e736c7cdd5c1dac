#!/usr/bin/python3
"""Reads the start-up, main and help windows through the accessibility bus, as a screen
reader does, and drives them through their accessible actions, as voice control does.

    read_windows.py PROGRAM DATA_DIR

Starts its own X server (Xvfb), session bus and accessibility bus, runs the program twice
from a folder of its own (once choosing Nederlands, once English), prints every window's
tree (role, name, states, actions) and checks that every control a user can reach has the
name a user would call it by. Then types into the fields through the bus, saves, starts the
program as `vantrel FILE.cgi` and reads every typed value back from its field. Stops all it
started. Exit 0 when every check holds.
"""
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

PROGRAM, DATA = sys.argv[1], sys.argv[2]
# The build's one list of the files that lie beside the program.
DATA_FILES = os.environ["VANTREL_DATA_FILES"].split()

# What a user calls the controls, in the order a screen reader meets them: the list that
# test_accessibility.cpp reads too.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "control_names.json"),
          encoding="utf-8") as names_file:
    NAMES = json.load(names_file)
# The roles of the controls counted as in view on a tab.
IN_VIEW_ROLES = ("text", "check box", "push button")


def in_view(rows, lang):
    return [(r["role"], r[lang]) for r in rows if r["role"] in IN_VIEW_ROLES and not r.get("hiddenAtStart")]


# Per tab of the main window: its caption and (role, name) of the controls on it, in tab order;
# then the window's own buttons, and the help window's controls.
MAIN_TABS = {lang: [(page[lang], in_view([r for r in NAMES["main"] if r["tab"] == page["tab"]], lang))
                    for page in NAMES["main"] if page["role"] == "filler"]
             for lang in ("nl", "en")}
MAIN_OWN = {lang: in_view([r for r in NAMES["main"] if r["tab"] is None], lang) for lang in ("nl", "en")}
HELP_CONTROLS = {lang: in_view(NAMES["help"], lang) for lang in ("nl", "en")}
# Roles a user reaches or reads; each must carry a name.
NAMED_ROLES = {"text", "check box", "radio button", "push button", "page tab", "menu item", "image",
               "label", "menu", "page tab list"}

failures = []


def check(ok, what):
    print(("  ok   " if ok else "  FAIL ") + what)
    if not ok:
        failures.append(what)


def start_session(runtime):
    """Xvfb on a free display, a session bus and the accessibility bus; returns env, processes.
    The buses keep their sockets in `runtime`, so nothing is left in the user's folders."""
    xvfb, display = None, None
    for number in random.sample(range(200, 900), 50):
        if os.path.exists("/tmp/.X%d-lock" % number):
            continue
        xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stderr=subprocess.DEVNULL)
        # Ready once its socket is there; gone when another server took the number first.
        deadline = time.time() + 10
        while xvfb.poll() is None and time.time() < deadline and \
                not os.path.exists("/tmp/.X11-unix/X%d" % number):
            time.sleep(0.05)
        if xvfb.poll() is None and os.path.exists("/tmp/.X11-unix/X%d" % number):
            display = ":%d" % number
            break
        xvfb.kill()
        xvfb.wait()
    if display is None:
        raise RuntimeError("no X server could be started")
    env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime, XDG_CACHE_HOME=runtime,
               XDG_CONFIG_HOME=runtime)
    out = subprocess.check_output(["dbus-launch", "--sh-syntax"], env=env, text=True)
    for name, value in re.findall(r"(DBUS_SESSION_BUS_\w+)='?([^';\n]*)'?;", out):
        env[name] = value
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                                stderr=subprocess.DEVNULL)
    time.sleep(1)
    return env, [xvfb, launcher], int(env["DBUS_SESSION_BUS_PID"])


def stop_session(runtime, processes, bus_pid):
    """Stops what start_session started and removes its sockets' folder."""
    for p in reversed(processes):
        p.terminate()
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            p.kill()
    try:
        os.kill(bus_pid, 15)
    except ProcessLookupError:
        pass
    shutil.rmtree(runtime, ignore_errors=True)


def settle(seconds):
    """Lets the accessibility library take in what the bus reported meanwhile (new
    applications, windows, changed states): its cache follows the bus's signals."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    deadline = time.time() + seconds
    while time.time() < deadline:
        while context.pending():
            context.iteration(False)
        time.sleep(0.05)


def wait_for(find, what, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = find()
        if found is not None:
            return found
        settle(0.2)
    raise RuntimeError("gave up waiting for " + what)


def states(node):
    import pyatspi
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def actions(node):
    try:
        a = node.queryAction()
        return [a.getName(i) for i in range(a.nActions)]
    except NotImplementedError:
        return []


def do(node, action):
    a = node.queryAction()
    for i in range(a.nActions):
        if a.getName(i) == action:
            a.doAction(i)
            return
    raise RuntimeError("no action %s on %s %r" % (action, node.getRoleName(), node.name))


def walk(node, depth=0):
    yield node, depth
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)


def dump(window, title):
    print("\n%s" % title)
    for node, depth in walk(window):
        shown = sorted(states(node) & {"showing", "enabled", "checked", "focusable", "focused", "editable"})
        print("  %s%s %r [%s] %s" % ("  " * depth, node.getRoleName(), node.name, ",".join(shown),
                                       " ".join(actions(node))))


def showing(window, role=None):
    """The controls a user sees now, in the order of the tree."""
    return [n for n, _ in walk(window)
            if "showing" in states(n) and (role is None or n.getRoleName() == role)]


def check_all_named(window, what):
    unnamed = [n.getRoleName() for n in showing(window)
               if n.getRoleName() in NAMED_ROLES and not n.name.strip()]
    check(not unnamed, "%s: every control in view has a name%s" % (what, " (not: %s)" % unnamed if unnamed else ""))


def controls_in_view(window):
    return [(n.getRoleName(), n.name) for n in showing(window)
            if n.getRoleName() in ("text", "check box", "push button")]


def check_coupling(main, box):
    """Toggles a box of the coupled pair through its accessible action, twice."""
    pair = [n for n, _ in walk(main) if n.getRoleName() == "check box"][:2]
    # The reply subject and message follow "Reply" in the tree.
    after = [n for n, _ in walk(main) if n.getRoleName() in ("text", "check box")]
    reply_fields = after[after.index(pair[1]) + 1:][:2]
    names = "%s and %s" % (pair[0].name, pair[1].name)
    for on in (True, False):
        do(box, "Toggle")
        settle(0.5)
        check(all(("checked" in states(b)) == on for b in pair),
              "Toggle on %s: %s both %s" % (box.name, names, "checked" if on else "unchecked"))
        check(all(("enabled" in states(f)) == on for f in reply_fields),
              "Toggle on %s: %s %s" % (box.name, [f.name for f in reply_fields], "enabled" if on else "greyed"))


def program_folder():
    """A folder of its own with the program and its data files beside it."""
    folder = tempfile.mkdtemp(prefix="vantrel-atspi-")
    shutil.copy(PROGRAM, os.path.join(folder, "vantrel"))
    for name in DATA_FILES:
        shutil.copy(os.path.join(DATA, name), folder)
    return folder


def start_program(folder, desktop_env, *arguments):
    env = dict(desktop_env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    return subprocess.Popen([os.path.join(folder, "vantrel"), *arguments], cwd=folder, env=env)


def window_finder(app_process):
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)

    def window(title):
        for app in desktop:
            if app is not None and app.get_process_id() == app_process.pid:
                for w in app:
                    if w is not None and w.name == title and "showing" in states(w):
                        return w
        return None
    return window


def run(lang, desktop_env):
    folder = program_folder()
    try:
        app_process = start_program(folder, desktop_env)
        try:
            window = window_finder(app_process)
            startup = wait_for(lambda: window("Select your language"), "the start-up window")
            dump(startup, "Start-up window (%s run), as read:" % lang)
            check_all_named(startup, "start-up window")
            options = {n.name: n for n in showing(startup, "radio button")}
            check(set(options) == {"English", "Nederlands"}, "start-up window: option buttons English, Nederlands")
            check("checked" in states(options["Nederlands"]), "start-up window: Nederlands selected")
            check([n.name for n in showing(startup, "push button")] == ["Ok"], "start-up window: button Ok")
            check([n.name for n in showing(startup, "image")] == ["?"], "start-up window: picture named ?")

            if lang == "en":
                do(options["English"], "Toggle")  # voice control: "toggle English"
            else:
                do(showing(startup, "push button")[0], "Press")
            main = wait_for(lambda: window("Brennock scripting Vantrel"), "the main window")

            tab_list = wait_for(lambda: next(iter(showing(main, "page tab list")), None), "the tab strip")
            tabs = [t for t in tab_list if t is not None and t.getRoleName() == "page tab"]
            check([t.name for t in tabs] == [name for name, _ in MAIN_TABS[lang]],
                  "main window: tabs %s" % [name for name, _ in MAIN_TABS[lang]])
            for tab, (name, expected) in zip(tabs, MAIN_TABS[lang]):
                do(tab, actions(tab)[0])
                wait_for(lambda: next((p for p in showing(main, "filler") if p.name == name), None), "tab " + name)
                settle(0.3)
                dump(main, "Main window (%s run), tab %r, as read:" % (lang, name))
                check_all_named(main, "main window, tab " + name)
                seen = controls_in_view(main)
                check(seen == expected + MAIN_OWN[lang],
                      "main window, tab %s: %s" % (name, seen))
                if name in ("Eigenschappen", "Properties"):
                    check_coupling(main, [n for n in showing(main, "check box") if n.name == "Reply"][0])
            # Back on the first tab, the other box of the pair.
            do(tabs[0], actions(tabs[0])[0])
            wait_for(lambda: next((p for p in showing(main, "filler") if p.name == tabs[0].name), None), "tab 1")
            check_coupling(main, showing(main, "check box")[0])

            help_item = [n for n, _ in walk(main) if n.getRoleName() == "menu item" and n.name == "Help"]
            check(len(help_item) == 1, "main window: menu command Help")
            do(help_item[0], actions(help_item[0])[0])
            help_window = wait_for(lambda: window("Help"), "the help window")
            dump(help_window, "Help window (%s run), as read:" % lang)
            check_all_named(help_window, "help window")
            check(controls_in_view(help_window) == HELP_CONTROLS[lang], "help window: %s" % controls_in_view(help_window))
        finally:
            app_process.kill()
            app_process.wait()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# Typed through the bus into the fields (by the name a user calls each, on its tab), saved,
# then read back from the program started as `vantrel FILE.cgi`: every one of the script's own
# settings, and a few of the designed tabs.
TYPED = [("Eigenschappen", "Titel:", "atspi ronde"),
         ("Eigenschappen", "Onderwerp:", "Post van 'de' $site @ \\ thuis"),
         ("Eigenschappen", "Bedankbericht:", "Dank u wel, tot ziens!"),
         ("Script", "Taal voor bezoekers:", "en"),
         ("Script", "Toegestane herkomsten:", "https://www.example.nl http://localhost:8080"),
         ("Script", "Bedankpagina:", "/bedankt.html"),
         ("Script", "Eigen map:", "/var/lib/vantrel-atspi"),
         ("Limieten", "Mails per uur:", "42"),
         ("Limieten", "Wachtrij in bytes:", "123456"),
         ("Limieten", "Wachttijd in seconden:", "45"),
         ("Limieten", "Antwoorden per netwerkadres:", "7"),
         ("Limieten", "Antwoorden per maildomein:", "9"),
         ("Limieten", "Tijd voor het mailprogramma:", "12"),
         ("Script", "Lokveld:", "niet_invullen")]


def main_window_in_dutch(window):
    startup = wait_for(lambda: window("Select your language"), "the start-up window")
    do(showing(startup, "push button")[0], "Press")
    return wait_for(lambda: window("Brennock scripting Vantrel"), "the main window")


def on_tab(main, caption):
    tab_list = wait_for(lambda: next(iter(showing(main, "page tab list")), None), "the tab strip")
    tab = next(t for t in tab_list if t is not None and t.getRoleName() == "page tab" and t.name == caption)
    do(tab, actions(tab)[0])
    wait_for(lambda: next((p for p in showing(main, "filler") if p.name == caption), None), "tab " + caption)
    settle(0.3)


def field(main, name):
    return next(n for n in showing(main, "text") if n.name == name)


def run_open(desktop_env):
    """Types into the fields through the bus, saves, and starts the program again on the script."""
    folder = program_folder()
    try:
        app_process = start_program(folder, desktop_env)
        try:
            window = window_finder(app_process)
            main = main_window_in_dutch(window)
            for tab, name, value in TYPED:
                on_tab(main, tab)
                field(main, name).queryEditableText().setTextContents(value)
            settle(0.3)
            do(next(n for n in showing(main, "push button") if n.name == "Opslaan"), "Press")
            box = wait_for(lambda: window("Vantrel"), "the message after Save")
            said = [n.name for n in showing(box, "label")]
            saved = os.path.join(folder, "atspi ronde.cgi")
            check(any(text.startswith("Bestand opgeslagen als:") for text in said) and os.path.exists(saved),
                  "typed through the bus and saved: %s" % said)
            do(showing(box, "push button")[0], "Press")
        finally:
            app_process.kill()
            app_process.wait()

        # Started on the script by its name, from the folder it lies in, as a desktop does.
        app_process = start_program(folder, desktop_env, "atspi ronde.cgi")
        try:
            window = window_finder(app_process)
            main = main_window_in_dutch(window)
            settle(1)
            check(window("Vantrel") is None, "vantrel FILE.cgi: opened without a message")
            for tab in ("Eigenschappen", "Script", "Limieten"):
                on_tab(main, tab)
                dump(main, "Main window started on the script, tab %r, as read:" % tab)
                for name, value in [(n, v) for t, n, v in TYPED if t == tab]:
                    shown = field(main, name).queryText().getText(0, -1)
                    check(shown == value, "vantrel FILE.cgi: %s shows %r (%r)" % (name, value, shown))
        finally:
            app_process.kill()
            app_process.wait()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    runtime = tempfile.mkdtemp(prefix="vantrel-atspi-run-")
    env, processes, bus_pid = start_session(runtime)
    try:
        os.environ.update(env)
        import pyatspi  # noqa: F401 -- connects to the bus set up above, once per process
        for lang in ("nl", "en"):
            run(lang, env)
        run_open(env)
    finally:
        stop_session(runtime, processes, bus_pid)
    print("\n%d check(s) failed" % len(failures) if failures else "\nevery check holds")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
