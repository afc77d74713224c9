#!/usr/bin/python3
"""The running program, measured as a whole under a private Xvfb, session bus and home.

    bench/shell/program_bench.py BUILD_DIR [--rows N] [--idle SECONDS] [--crash RUNS]

- start: time from exec to the tray item registering with the panel (a StatusNotifierWatcher of
  our own on the private bus), with the history of N rows loaded;
- idle: CPU time and wake-ups (context switches of all threads) over the idle period, tray only;
- memory: resident set after start, with N rows and with none;
- crash: RUNS times, type into the real program and kill -9 it at a random moment, then start it
  again: the database must load, and at most the last 15 seconds of counts may be missing.

Needs the Debian packages of scripts/deps (Xvfb, dbus, xdotool, x11-utils, python3-dbus, python3-gi).
Prints one line per measure; nothing is asserted here, the figures are for people to compare.
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

ITEM_REGISTERED = threading.Event()


class Watcher(dbus.service.Object):
    """The panel's side of the tray: items register here; a host is always present."""

    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        self.items.append(sender if service.startswith("/") else service)
        ITEM_REGISTERED.set()

    @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    # Qt reads the properties through an interface object, which believes the introspection data only.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  </interface>
</node>"""

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
        }


class Desktop:
    """Xvfb, a session bus with the watcher, a window that has the focus, and a home."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="keyglide-bench-")
        os.chmod(self.folder, 0o700)
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
                                     pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        self.display = ":" + os.read(read, 64).decode().strip()
        os.close(read)
        # The number comes when the server listens; make sure it answers before anyone connects.
        for _ in range(100):
            if subprocess.run(["xdpyinfo", "-display", self.display], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.05)
        self.dbus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                      "--address=unix:dir=" + self.folder], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.address = self.dbus.stdout.readline().strip()
        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        self.bus = dbus.bus.BusConnection(self.address)
        self.watcher = Watcher(self.bus)
        self.name = dbus.service.BusName("org.kde.StatusNotifierWatcher", self.bus)
        self.loop = GLib.MainLoop()
        threading.Thread(target=self.loop.run, daemon=True).start()
        # A window to type into, named active as a window manager would.
        self.editor = subprocess.Popen(["xmessage", "-geometry", "400x200+0+0", "editor"],
                                       env=dict(os.environ, DISPLAY=self.display),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = ""
        for _ in range(100):
            window = self.x(["xdotool", "search", "--class", "xmessage"]).split("\n")[0]
            if window:
                break
            time.sleep(0.05)
        self.window = window
        self.x(["xprop", "-root", "-f", "_NET_ACTIVE_WINDOW", "32x", "-set", "_NET_ACTIVE_WINDOW", window])
        self.focus()

    def focus(self):
        """Gives the keyboard back to the editor: the program's window takes it when it opens."""
        self.x(["xdotool", "windowfocus", "--sync", self.window])

    def x(self, argv):
        return subprocess.run(argv, env=dict(os.environ, DISPLAY=self.display), capture_output=True,
                              text=True).stdout.strip()

    def home(self, helper, rows):
        home = tempfile.mkdtemp(dir=self.folder)
        runtime = os.path.join(home, "runtime")
        os.mkdir(runtime, 0o700)
        subprocess.run([helper, os.path.join(home, "config"), os.path.join(home, "data"), str(rows)], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, TZ="UTC"))
        return home

    def launch(self, program, home):
        env = dict(os.environ, DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.address,
                   XDG_SESSION_TYPE="x11", XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
                   QT_QPA_PLATFORM="xcb", TZ="UTC")
        # xdotool's typing is synthetic: the launch switch lets it count.
        return subprocess.Popen([program, "-allowSynthetic"], env=env, stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(home, "stderr"), "ab"))

    def program(self):
        return dbus.Interface(self.bus.get_object("app.keyglide.Keyglide", "/app/keyglide/Keyglide"),
                              dbus.PROPERTIES_IFACE)

    def prop(self, name):
        try:
            return self.program().Get("app.keyglide.Keyglide1", name)
        except dbus.DBusException:
            return None

    def close(self):
        del self.name
        self.loop.quit()
        for process in (self.editor, self.dbus, self.xvfb):
            process.terminate()
            process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def threads_of(pid):
    return os.listdir(f"/proc/{pid}/task")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def switches(pid):
    total = 0
    for task in threads_of(pid):
        for line in open(f"/proc/{pid}/task/{task}/status"):
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                total += int(line.split()[1])
    return total


def rss_kib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def wait_for(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.02)
    return False


def stop(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(15)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def start_and_idle(desktop, program, helper, rows, idle):
    home = desktop.home(helper, rows)
    ITEM_REGISTERED.clear()
    began = time.monotonic()
    process = desktop.launch(program, home)
    registered = ITEM_REGISTERED.wait(30)
    start = time.monotonic() - began
    if process.poll() is not None:
        print(f"the program ended with {process.returncode}:", open(os.path.join(home, "stderr")).read()[-2000:])
    wait_for(lambda: desktop.prop("Status") is not None, 30)
    time.sleep(5)  # the first refreshes and saves settle
    rss = rss_kib(process.pid)
    cpu0, sw0, t0 = cpu_seconds(process.pid), switches(process.pid), time.monotonic()
    time.sleep(idle)
    cpu1, sw1, t1 = cpu_seconds(process.pid), switches(process.pid), time.monotonic()
    stop(process)
    return {"start": start if registered else None, "rss": rss, "cpu": (cpu1 - cpu0) / (t1 - t0),
            "wakeups": (sw1 - sw0) / (t1 - t0)}


def crash_runs(desktop, program, helper, runs):
    failures = 0
    worst = 0.0
    home = desktop.home(helper, 1000)
    base = None
    for run in range(runs):
        process = desktop.launch(program, home)
        if not wait_for(lambda: desktop.prop("Status") in ("idle", "tracking"), 30):
            failures += 1
            print(f"crash run {run}: did not come up ({desktop.prop('Status')})")
            process.kill()
            process.wait()
            continue
        before = int(desktop.prop("TodayWords"))
        desktop.focus()
        base = before if base is None else base
        typed = []  # the moment each word was finished
        deadline = time.monotonic() + random.uniform(1, 40)
        while time.monotonic() < deadline:
            desktop.x(["xdotool", "type", "--delay", "15", "word "])
            typed.append(time.monotonic())
        # What the program counted, as it said just before the kill: a run that counted less than
        # it typed lost words to the desktop, not to the crash.
        now = desktop.prop("TodayWords")
        counted = None if now is None else int(now) - before
        process.kill()  # SIGKILL, at a moment the program does not choose
        killed = time.monotonic()
        process.wait()
        again = desktop.launch(program, home)
        if not wait_for(lambda: desktop.prop("Status") in ("idle", "tracking"), 30):
            failures += 1
            print(f"crash run {run}: the database did not load after the kill ({desktop.prop('Status')})")
        else:
            saved = int(desktop.prop("TodayWords")) - before
            lost = len(typed) - saved
            # The words finished more than 15 s before the kill must all be there.
            due = sum(1 for t in typed if t <= killed - 15)
            if saved < due or saved > len(typed):
                failures += 1
                print(f"crash run {run}: typed {len(typed)}, counted {counted}, due {due}, saved {saved}")
            if lost > 0:
                worst = max(worst, killed - typed[len(typed) - lost])
        stop(again)
    return failures, worst


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rows", type=int, default=100000)
    parser.add_argument("--idle", type=float, default=60)
    parser.add_argument("--crash", type=int, default=50)
    args = parser.parse_args()
    program = os.path.join(args.build, "app/shell/keyglide")
    helper = os.path.join(args.build, "bench/shell/keyglide-bench-home")
    desktop = Desktop()
    try:
        empty = start_and_idle(desktop, program, helper, 0, 10)
        full = start_and_idle(desktop, program, helper, args.rows, args.idle)
        def seconds(value):
            return "never" if value is None else f"{value:.3f} s"
        print(f"start to tray item, {args.rows} rows: {seconds(full['start'])} (no rows: {seconds(empty['start'])})")
        print(f"idle CPU over {args.idle:.0f} s: {100 * full['cpu']:.3f} % of one core, "
              f"{full['wakeups']:.2f} context switches a second (no rows: {100 * empty['cpu']:.3f} %, "
              f"{empty['wakeups']:.2f} a second)")
        print(f"resident memory: {full['rss'] / 1024:.1f} MiB with {args.rows} rows, "
              f"{empty['rss'] / 1024:.1f} MiB with none")
        if args.crash:
            failures, worst = crash_runs(desktop, program, helper, args.crash)
            print(f"crash test: {args.crash} kills, {failures} failed, oldest lost word {worst:.1f} s before the kill")
    finally:
        desktop.close()


if __name__ == "__main__":
    sys.exit(main())
