#!/usr/bin/python3
"""The running program, measured as a whole under a private Xvfb, session bus and home.

    bench/shell/program_bench.py BUILD_DIR [--rows N] [--idle SECONDS] [--typing SECONDS] [--crash RUNS]

- start: time from exec to the tray item registering with the panel (a StatusNotifierWatcher of
  our own on the private bus), with the history of N rows loaded;
- idle: CPU time and wake-ups (context switches of all threads) over the idle period, tray only;
- memory: resident set (RSS), proportional set (PSS: shared pages divided among the processes
  that map them) and unique set (USS: pages of this process alone) after start, with N rows and
  with none, with the window open and after it was closed (the program in the tray alone); USS
  counts a library's pages as the program's own while no other process maps that library, so it
  depends on what else runs: compare figures taken on a quiet machine;
- first key: with N rows, the program's CPU time from the first key typed after start until it
  settled (3 s), less that of the 3 idle seconds before, with the window open and with it closed;
  then the resident set after typing for the given seconds, against the one before the first key;
- crash: RUNS times, type into the real program and kill -9 it at a random moment, then start it
  again: the database must load, and at most the last 15 seconds of counts may be missing.

Needs the Debian packages of scripts/deps (Xvfb, dbus, xdotool, x11-utils, python3-dbus, python3-gi).
Prints one line per measure; nothing is asserted here, the figures are for people to compare.
"""

import argparse
import ctypes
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

    def main_windows(self, pid):
        """The program's viewable windows named Keyglide."""
        found = self.x(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "^Keyglide$"])
        return [int(w) for w in found.split()]

    def close_main(self, pid):
        for _ in range(5):
            for window in self.main_windows(pid):
                close_window(self.display, window)
            if wait_for(lambda: not self.main_windows(pid), 2):
                return True
        return False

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


def memory_kib(pid):
    """RSS, PSS and USS of the process, from /proc/PID/smaps_rollup."""
    fields = {}
    for line in open(f"/proc/{pid}/smaps_rollup"):
        parts = line.split()
        if len(parts) == 3 and parts[2] == "kB":
            fields[parts[0].rstrip(":")] = int(parts[1])
    return {"rss": fields.get("Rss", 0), "pss": fields.get("Pss", 0),
            "uss": fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)}


def memory_text(kib):
    return f"RSS {kib['rss'] / 1024:.1f} MiB, PSS {kib['pss'] / 1024:.1f} MiB, USS {kib['uss'] / 1024:.1f} MiB"


class _Timespec(ctypes.Structure):
    _fields_ = [("sec", ctypes.c_long), ("nsec", ctypes.c_long)]


_libc = ctypes.CDLL(None, use_errno=True)


def cpu_ns(pid):
    """The process's CPU time (all its threads) in ns, at the kernel's full resolution."""
    clock = ctypes.c_int()
    if _libc.clock_getcpuclockid(pid, ctypes.byref(clock)) != 0:
        return int(cpu_seconds(pid) * 1e9)
    now = _Timespec()
    if _libc.clock_gettime(clock, ctypes.byref(now)) != 0:
        return int(cpu_seconds(pid) * 1e9)
    return now.sec * 1_000_000_000 + now.nsec


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


def close_window(display, window):
    """Asks the window to close as a window manager does (WM_DELETE_WINDOW)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        return
    event = _ClientMessage()
    event.type = 33  # ClientMessage
    event.window = window
    event.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    x11.XSync(connection, 0)
    x11.XCloseDisplay(connection)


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
    memory = memory_kib(process.pid)
    cpu0, sw0, t0 = cpu_seconds(process.pid), switches(process.pid), time.monotonic()
    time.sleep(idle)
    cpu1, sw1, t1 = cpu_seconds(process.pid), switches(process.pid), time.monotonic()
    # The program in the tray alone: the window closed, as after the user closed it.
    closed = None
    if desktop.close_main(process.pid):
        time.sleep(3)
        closed = memory_kib(process.pid)
    stop(process)
    return {"start": start if registered else None, "rss": rss, "cpu": (cpu1 - cpu0) / (t1 - t0),
            "wakeups": (sw1 - sw0) / (t1 - t0), "memory": memory, "closed": closed}


def first_key(desktop, program, helper, rows, typing, window_open):
    """The work of the first key after start, and the memory after a while of typing."""
    home = desktop.home(helper, rows)
    process = desktop.launch(program, home)
    if not wait_for(lambda: desktop.prop("Status") in ("idle", "tracking"), 60):
        print("first key: the program did not come up")
        stop(process)
        return None
    time.sleep(5)  # the first refreshes and saves settle
    if not window_open and not desktop.close_main(process.pid):
        print("first key: the window did not close")
    time.sleep(2)
    desktop.focus()
    before = memory_kib(process.pid)
    settle = 3.0
    c0 = cpu_ns(process.pid)
    time.sleep(settle)
    c1 = cpu_ns(process.pid)
    desktop.x(["xdotool", "key", "a"])
    time.sleep(settle)
    c2 = cpu_ns(process.pid)
    # Typing at about 6 keys a second: a word and a pause.
    end = time.monotonic() + typing
    while time.monotonic() < end:
        desktop.x(["xdotool", "type", "--delay", "120", "word "])
        time.sleep(0.2)
    time.sleep(settle)
    after = memory_kib(process.pid)
    stop(process)
    return {"idle_ms": (c1 - c0) / 1e6, "key_ms": (c2 - c1) / 1e6, "before": before, "after": after}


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
    parser.add_argument("--typing", type=float, default=60)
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
        for name, run in ((f"{args.rows} rows", full), ("no rows", empty)):
            closed = "window did not close" if run["closed"] is None else memory_text(run["closed"])
            print(f"memory, {name}: {memory_text(run['memory'])}; in the tray alone: {closed}")
        for window_open in (True, False):
            key = first_key(desktop, program, helper, args.rows, args.typing, window_open)
            if key is None:
                continue
            where = "window open" if window_open else "window closed"
            grown = (key["after"]["rss"] - key["before"]["rss"]) / 1024
            print(f"first key, {args.rows} rows, {where}: {key['key_ms'] - key['idle_ms']:.2f} ms of CPU "
                  f"({key['key_ms']:.2f} ms in the 3 s after it, {key['idle_ms']:.2f} ms in 3 idle s); "
                  f"RSS after {args.typing:.0f} s of typing {grown:+.1f} MiB "
                  f"({key['before']['rss'] / 1024:.1f} → {key['after']['rss'] / 1024:.1f} MiB)")
        if args.crash:
            failures, worst = crash_runs(desktop, program, helper, args.crash)
            print(f"crash test: {args.crash} kills, {failures} failed, oldest lost word {worst:.1f} s before the kill")
    finally:
        desktop.close()


if __name__ == "__main__":
    sys.exit(main())
