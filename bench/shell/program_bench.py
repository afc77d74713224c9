#!/usr/bin/python3
"""The running program, measured as a whole under a private Xvfb, session bus and home.

    bench/shell/program_bench.py BUILD_DIR [--rows N] [--idle SECONDS] [--typing SECONDS] [--keys N] [--crash RUNS]

- start: time from exec to the tray item registering with the panel (a StatusNotifierWatcher of
  our own on the private bus), with the history of N rows loaded;
- idle: CPU time and wake-ups (voluntary context switches of all threads) over the idle period,
  tray only;
- memory: resident set (RSS), proportional set (PSS: shared pages divided among the processes
  that map them) and unique set (USS: pages of this process alone) after start, with N rows and
  with none, with the window open and after it was closed (the program in the tray alone); USS
  counts a library's pages as the program's own while no other process maps that library, so it
  depends on what else runs: compare figures taken on a quiet machine;
- first key: with N rows, the program's CPU time from the first key typed after start until it
  settled (3 s), less that of the 3 idle seconds before, with the window open and with it closed;
  then the resident set after typing for the given seconds, against the one before the first key;
- typing: CPU time and wake-ups per 1000 keys that xdotool types into the focused window,
  less the same run's idle CPU over as long a time, with the history of N rows, beside the same
  for keyglide-bench-key-floor, a bare client of the same key events (the cost of waking for them);
- system calls: what the idle program asks of the kernel a second (strace), with TZ unset as on a
  desktop, where the zone is the /etc/localtime link;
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

    def launch(self, program, home, tz="UTC"):
        env = dict(os.environ, DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.address,
                   XDG_SESSION_TYPE="x11", XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
                   QT_QPA_PLATFORM="xcb")
        env.pop("TZ", None)
        if tz:
            env["TZ"] = tz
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


class Counters:
    """CPU time (from the scheduler, in ns: the tick counts of /proc/PID/stat are 10 ms apart, as
    much as a whole idle minute) and wake-ups (a thread going to sleep of its own accord; a
    preemption by a busy neighbour is none of ours), per thread, so that a thread that ends in
    between takes nothing away."""

    def __init__(self, pid):
        self.pid = pid
        self.at = time.monotonic()
        self.tasks = self.read()

    def read(self):
        tasks = {}
        for task in threads_of(self.pid):
            try:
                ns = int(open(f"/proc/{self.pid}/task/{task}/schedstat").read().split()[0])
                woken = 0
                for line in open(f"/proc/{self.pid}/task/{task}/status"):
                    if line.startswith("voluntary_ctxt_switches"):
                        woken = int(line.split()[1])
                tasks[task] = (ns, woken)
            except (FileNotFoundError, ProcessLookupError):
                pass
        return tasks

    def since(self, before):
        """CPU seconds, wake-ups and seconds from `before` to this reading."""
        cpu = woken = 0
        for task, (ns, count) in self.tasks.items():
            ns0, count0 = before.tasks.get(task, (0, 0))
            cpu += ns - ns0
            woken += count - count0
        return cpu / 1e9, woken, self.at - before.at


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
    before = Counters(process.pid)
    time.sleep(idle)
    cpu, woken, seconds = Counters(process.pid).since(before)
    # The program in the tray alone: the window closed, as after the user closed it.
    closed = None
    if desktop.close_main(process.pid):
        time.sleep(3)
        closed = memory_kib(process.pid)
    stop(process)
    return {"start": start if registered else None, "rss": rss, "cpu": cpu / seconds, "wakeups": woken / seconds,
            "memory": memory, "closed": closed}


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


def typing(desktop, program, helper, floor, rows, keys):
    """CPU and wake-ups per 1000 keys typed, against the idle CPU of the same run, beside a bare
    client of the same events (the floor: waking for each event and reading it)."""
    home = desktop.home(helper, rows)
    process = desktop.launch(program, home)
    bare = subprocess.Popen([floor], env=dict(os.environ, DISPLAY=desktop.display), stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    bare.stdout.readline()
    wait_for(lambda: desktop.prop("Status") in ("idle", "tracking"), 30)
    desktop.focus()
    desktop.x(["xdotool", "type", "--delay", "5", "warm up "])  # the first keys build what later ones reuse
    time.sleep(3)
    words0 = int(desktop.prop("TodayWords") or 0)
    start, bare_start = Counters(process.pid), Counters(bare.pid)
    text = "word " * (keys // 5)
    desktop.x(["xdotool", "type", "--delay", "8", text])
    done = Counters(process.pid)
    cpu, woken, typed = done.since(start)
    floor_cpu, floor_woken, _ = Counters(bare.pid).since(bare_start)
    bare.kill()
    bare.wait()
    # As long again with nothing typed: the floor the keys are measured against.
    time.sleep(typed)
    idle_cpu, idle_woken, idle = Counters(process.pid).since(done)
    words = int(desktop.prop("TodayWords") or 0) - words0
    stop(process)
    return {"keys": len(text), "words": words, "seconds": typed, "cpu": cpu, "idle_cpu": idle_cpu / idle * typed,
            "switches": woken, "idle_switches": idle_woken / idle * typed, "floor_cpu": floor_cpu,
            "floor_switches": floor_woken}


def idle_syscalls(desktop, program, helper, rows, seconds):
    """System calls a second of the idle program under strace, TZ unset; none when strace is missing."""
    if not shutil.which("strace"):
        return None
    home = desktop.home(helper, rows)
    process = desktop.launch(program, home, tz=None)
    wait_for(lambda: desktop.prop("Status") is not None, 30)
    time.sleep(5)
    out = os.path.join(home, "strace")
    trace = subprocess.Popen(["strace", "-f", "-c", "-o", out, "-p", str(process.pid)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    trace.send_signal(signal.SIGINT)
    trace.wait()
    stop(process)
    calls = {}
    for line in open(out):
        fields = line.split()
        # "% time  seconds  usecs/call  calls  [errors]  syscall"
        if len(fields) >= 5 and fields[0][0].isdigit() and not line.startswith("100.00"):
            calls[fields[-1]] = int(fields[3])
    return {name: count / seconds for name, count in calls.items()}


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
    parser.add_argument("--keys", type=int, default=5000)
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
              f"{full['wakeups']:.2f} wake-ups a second (no rows: {100 * empty['cpu']:.3f} %, "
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
        if args.keys:
            floor = os.path.join(args.build, "bench/shell/keyglide-bench-key-floor")
            t = typing(desktop, program, helper, floor, args.rows, args.keys)
            per = 1000 / t["keys"]
            print(f"typing {t['keys']} keys in {t['seconds']:.1f} s ({t['words']} words counted), {args.rows} rows: "
                  f"{1000 * per * (t['cpu'] - t['idle_cpu']):.1f} ms CPU per 1000 keys over idle "
                  f"({1000 * per * t['cpu']:.1f} ms in all, idle {1000 * per * t['idle_cpu']:.1f} ms), "
                  f"{per * (t['switches'] - t['idle_switches']) / 1000:.2f} wake-ups per key over idle; "
                  f"floor, a bare client of the same events: {1000 * per * t['floor_cpu']:.1f} ms, "
                  f"{per * t['floor_switches'] / 1000:.2f} wake-ups per key")
        calls = idle_syscalls(desktop, program, helper, args.rows, 20)
        if calls is not None:
            top = sorted(calls.items(), key=lambda item: -item[1])[:6]
            print(f"idle system calls, TZ unset: {sum(calls.values()):.1f} a second ("
                  + ", ".join(f"{name} {rate:.1f}" for name, rate in top) + ")")
        if args.crash:
            failures, worst = crash_runs(desktop, program, helper, args.crash)
            print(f"crash test: {args.crash} kills, {failures} failed, oldest lost word {worst:.1f} s before the kill")
    finally:
        desktop.close()


if __name__ == "__main__":
    sys.exit(main())
