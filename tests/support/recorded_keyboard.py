#!/usr/bin/python3
# Runs a program with the recorded keyboard of tests/data/evdev as the machine's only input device
# (an umockdev testbed) and types on it when asked: every line written to CONTROL is typed as key
# presses (a US layout: letters, digits, space, '.' and ','), and once the last of them is on the
# device, the count of lines typed so far is written to CONTROL.done. The program's pid is in
# CONTROL.pid; SIGTERM, SIGINT and SIGHUP are passed on to it.
#
#   recorded_keyboard.py DATA_FOLDER CONTROL -- PROGRAM [ARGS...]
#
# It ends with the program's exit status.

import os
import signal
import subprocess
import sys
import struct
import threading
import time

import gi

gi.require_version('UMockdev', '1.0')
from gi.repository import UMockdev  # noqa: E402

DEVICE = '/dev/input/event3'
STEP = 0.02  # seconds between events
EV_SYN, EV_KEY, SYN_REPORT = 0, 1, 0
CODES = {c: code for code, c in enumerate('1234567890', start=2)}
CODES.update({c: code for code, c in enumerate('qwertyuiop', start=16)})
CODES.update({c: code for code, c in enumerate('asdfghjkl', start=30)})
CODES.update({c: code for code, c in enumerate('zxcvbnm', start=44)})
CODES.update({' ': 57, '.': 52, ',': 51})


def press(device, code, value):
    now = time.time()
    seconds = int(now)
    micro = int((now - seconds) * 1e6)
    os.write(device, struct.pack('llHHi', seconds, micro, EV_KEY, code, value) +
             struct.pack('llHHi', seconds, micro, EV_SYN, SYN_REPORT, 0))


def type_text(device, text):
    for c in text:
        if c not in CODES:
            raise SystemExit(f'recorded_keyboard.py: cannot type {c!r}')
        for value in (1, 0):
            press(device, CODES[c], value)
            time.sleep(STEP)  # a person's pace


def main():
    data, control = sys.argv[1], sys.argv[2]
    program = sys.argv[sys.argv.index('--') + 1:]
    testbed = UMockdev.Testbed.new()
    with open(os.path.join(data, 'keyboard.umockdev')) as f:
        testbed.add_from_string(f.read())
    testbed.load_ioctl(DEVICE, os.path.join(data, 'keyboard.ioctl'))

    env = dict(os.environ)
    env['UMOCKDEV_DIR'] = testbed.get_root_dir()
    env['LD_PRELOAD'] = ':'.join(p for p in ['libumockdev-preload.so.0', env.get('LD_PRELOAD')] if p)
    os.mkfifo(control)
    # Opened for reading and writing: it never reports an end while the test has nothing to say.
    fifo = os.fdopen(os.open(control, os.O_RDWR), 'r')
    child = subprocess.Popen(program, env=env)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda number, _frame: child.send_signal(number))
    with open(control + '.pid.new', 'w') as f:
        f.write(str(child.pid))
    os.replace(control + '.pid.new', control + '.pid')

    # The device's other end: what is written there, the program reads from the device node.
    device = testbed.get_dev_fd(DEVICE)

    def serve():
        typed = 0
        for line in fifo:
            type_text(device, line.rstrip('\n'))
            typed += 1
            with open(control + '.done.new', 'w') as done:
                done.write(str(typed))
            os.replace(control + '.done.new', control + '.done')

    threading.Thread(target=serve, daemon=True).start()
    status = child.wait()
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == '__main__':
    main()
