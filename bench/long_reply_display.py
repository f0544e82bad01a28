#!/usr/bin/python3
"""The display and the keys while long replies complete, and coming back to a long reply, timed from outside.

Runs the laid-out bundle on its own Xvfb (1600x1000, openbox, the window maximised), pinned to two cores,
against the bundled stand-in core, and measures from second X connections on other cores:

- round trips: a 1x1 GetImage every 5 ms from another client, while no reply runs (the floor) and while
  long replies stream and complete (the figure); the worst wait of each;
- keys: x and BackSpace typed into the composer through XTEST 80 ms apart, each timed until the composer's
  first line shows it, with no reply (the floor) and while the replies run;
- coming back to the last reply read half-way, from the other member and from Loops: how long until the
  transcript shows what it showed when left, and whether any other picture came first; after a restart,
  how long until the transcript settles;
- memory: the program's resident size after closing the conversation (the other member shown), against a
  fresh start that opens the same conversation.

Neither the round trips nor the keys may wait more than 50 ms. Needs Xvfb, openbox, xdotool, python3-xlib
and taskset. Usage:

    bench/long_reply_display.py [--bundle "build-rel/bundle/Corvanta Kelm.app"] [--replies 10]
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, display, protocol
from Xlib.ext import xtest

# Where things sit in the maximised window at 1600x1000 (screen coordinates).
FIRST_MEMBER = (92, 167)
SECOND_MEMBER = (92, 193)
LOOPS = (59, 674)
COMPOSER = (917, 795)
COMPOSER_LINE = (265, 768, 1300, 20)
TRANSCRIPT = (240, 225, 1330, 510)
SCROLL_BAR_X = 1591
LIMIT_MS = 50


def run(args, env, **kw):
    return subprocess.run(args, env=env, check=False, capture_output=True, text=True, **kw)


class Session:
    def __init__(self, bundle, cores):
        self.bundle = os.path.abspath(bundle)
        self.cores = cores
        self.root = tempfile.mkdtemp(prefix='kelm-display-bench-')
        for folder in ('home', 'config', 'share', 'run', 'data'):
            os.makedirs(os.path.join(self.root, folder), mode=0o700)
        self.env = dict(os.environ)
        self.env.update({
            'HOME': f'{self.root}/home', 'XDG_CONFIG_HOME': f'{self.root}/config',
            'XDG_DATA_HOME': f'{self.root}/share', 'XDG_RUNTIME_DIR': f'{self.root}/run',
            'KELM_DATA_DIR': f'{self.root}/data', 'KELM_DEV_LABEL': 'bench', 'QT_QPA_PLATFORM': 'xcb',
        })
        self.env.pop('KELM_DEV_ROOT', None)
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '1600x1000x24',
                                      '-nolisten', 'tcp', '-noreset'], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b''
        while not number.endswith(b'\n'):
            chunk = os.read(read, 16)
            if not chunk:
                raise SystemExit('Xvfb named no display')
            number += chunk
        os.close(read)
        self.name = ':' + number.decode().strip()
        self.env['DISPLAY'] = self.name
        self.wm = subprocess.Popen(['openbox'], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.app = None
        self.pictures = None
        self.kept_pictures = 0
        self.x = display.Display(self.name)
        self.screen = self.x.screen().root

    def seed(self):
        core = subprocess.Popen([f'{self.bundle}/Contents/Helpers/node', f'{self.bundle}/Contents/Resources/core.cjs'],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=self.env, text=True)
        count = 0

        def call(method, params):
            nonlocal count
            count += 1
            core.stdin.write(json.dumps({'version': 1, 'id': str(count), 'method': method, 'params': params}) + '\n')
            core.stdin.flush()
            while True:
                line = json.loads(core.stdout.readline())
                if line.get('id') == str(count):
                    if not line.get('ok'):
                        raise SystemExit(f'{method}: {line}')
                    return line['result']

        project = call('project.create', {'name': 'Website', 'timezone': 'UTC'})
        for name in ('Product Engineer', 'Release Manager'):
            call('team.save', {'projectId': project['id'], 'role': 'project_member', 'name': name,
                               'instructions': 'Help.', 'emoji': None, 'repositoryPath': self.root,
                               'networkAccess': False, 'model': '', 'reasoningEffort': None,
                               'executionAccess': 'restricted', 'capabilities': ['project.read']})
        core.stdin.close()
        core.wait(15)

    def launch(self):
        self.app = subprocess.Popen(['taskset', '-c', self.cores, f'{self.bundle}/Contents/MacOS/kelm'],
                                    env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True)
        window = ''
        deadline = time.monotonic() + 90
        while not window and time.monotonic() < deadline:
            window = run(['xdotool', 'search', '--onlyvisible', '--name', 'Corvanta Kelm'], self.env).stdout.split()
            window = window[0] if window else ''
            time.sleep(0.2)
        if not window:
            raise SystemExit('the main window never showed')
        w = self.x.create_resource_object('window', int(window))
        state = self.x.intern_atom('_NET_WM_STATE')
        vert = self.x.intern_atom('_NET_WM_STATE_MAXIMIZED_VERT')
        horz = self.x.intern_atom('_NET_WM_STATE_MAXIMIZED_HORZ')
        event = protocol.event.ClientMessage(window=w, client_type=state, data=(32, [1, vert, horz, 1, 0]))
        self.screen.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.x.flush()
        time.sleep(2)

    def quit(self):
        if self.app and self.app.poll() is None:
            self.app.terminate()  # a development workspace quits on SIGTERM
            try:
                self.app.wait(30)
            except subprocess.TimeoutExpired:
                os.killpg(self.app.pid, signal.SIGKILL)
                self.app.wait()

    def close(self):
        self.quit()
        for process in (self.wm, self.xvfb):
            process.terminate()
            process.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def click(self, point, button=1):
        run(['xdotool', 'mousemove', str(point[0]), str(point[1]), 'click', str(button)], self.env)

    def grab(self, area):
        return self.screen.get_image(*area, X.ZPixmap, 0xffffffff).data

    def settled(self, area, quiet=1.0, bound=60):
        """Waits until `area` stays the same for `quiet` seconds; returns the picture."""
        last, since, deadline = None, time.monotonic(), time.monotonic() + bound
        while time.monotonic() < deadline:
            now = self.grab(area)
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return last
            time.sleep(0.02)
        return last

    def keep_pictures(self, pictures):
        """Writes pictures of the transcript to the folder --pictures names, as PPM."""
        if not self.pictures:
            return
        os.makedirs(self.pictures, exist_ok=True)
        width, height = TRANSCRIPT[2], TRANSCRIPT[3]
        for picture in pictures:
            self.kept_pictures += 1
            rgb = bytearray(width * height * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = picture[2::4], picture[1::4], picture[0::4]
            with open(os.path.join(self.pictures, f'other-{self.kept_pictures}.ppm'), 'wb') as out:
                out.write(b'P6 %d %d 255\n' % (width, height) + bytes(rgb))

    def rss_kb(self):
        with open(f'/proc/{self.app.pid}/status') as status:
            for line in status:
                if line.startswith('VmRSS:'):
                    return int(line.split()[1])
        return 0


def round_trips(name, core, seconds):
    """A second client's 1x1 GetImage round trips, every 5 ms, on its own core: their waits in ms."""
    code = ('import sys,time\nfrom Xlib import display,X\nd=display.Display(sys.argv[1]);r=d.screen().root\n'
            'end=time.monotonic()+float(sys.argv[2]);out=[]\nwhile time.monotonic()<end:\n'
            ' t=time.monotonic();r.get_image(0,0,1,1,X.ZPixmap,0xffffffff);w=(time.monotonic()-t)*1000\n'
            ' t=time.monotonic();time.sleep(0.005);late=(time.monotonic()-t)*1000-5\n'
            ' out.append((time.time(),w,late))\n'
            'print(" ".join("%.3f:%.2f:%.2f"%v for v in out))\n')
    return subprocess.Popen(['taskset', '-c', core, sys.executable, '-c', code, name, str(seconds)],
                            stdout=subprocess.PIPE, text=True)


def finish(probe, since=None, slow=None):
    waits = [tuple(map(float, v.split(':'))) for v in probe.communicate()[0].split()]
    if slow is not None:
        # With how late the probe's own 5 ms sleep just after was: a late sleep means its core was busy.
        slow += [(at - since, waited, late) for at, waited, late in waits if waited > 20]
    return [waited for _, waited, _ in waits]


class Keys:
    """x and BackSpace into the focused composer, each timed until the composer's first line shows it."""

    def __init__(self, session):
        self.s = session
        self.x = display.Display(session.name)
        self.root = self.x.screen().root
        self.codes = [self.x.keysym_to_keycode(XK.string_to_keysym(k)) for k in ('x', 'BackSpace')]
        session.click(COMPOSER)
        time.sleep(0.5)
        self.empty = self.states(1.2)
        self.press(self.codes[0])
        time.sleep(0.3)
        self.typed = self.states(1.2) - self.empty
        self.press(self.codes[1])
        time.sleep(0.3)
        self.empty |= self.states(1.2)
        if not self.typed:
            raise SystemExit('the composer did not show a typed key')

    def grab(self):
        return self.root.get_image(*COMPOSER_LINE, X.ZPixmap, 0xffffffff).data

    def press(self, code):
        xtest.fake_input(self.x, X.KeyPress, code)
        xtest.fake_input(self.x, X.KeyRelease, code)
        self.x.flush()

    def states(self, seconds):
        seen, end = set(), time.monotonic() + seconds
        while time.monotonic() < end:
            seen.add(self.grab())
            time.sleep(0.01)
        return seen

    def type_for(self, seconds):
        delays, typed, end = [], True, time.monotonic() + seconds
        while time.monotonic() < end:
            target = self.typed if typed else self.empty
            start = time.monotonic()
            self.press(self.codes[0 if typed else 1])
            while True:
                waited = (time.monotonic() - start) * 1000
                if self.grab() in target or waited > 3000:
                    break
                time.sleep(0.001)
            delays.append(waited)
            typed = not typed
            time.sleep(max(0.0, 0.08 - (time.monotonic() - start)))
        if not typed:
            self.press(self.codes[1])
            time.sleep(0.2)
        return delays


def send_long_reply(session):
    run(['xdotool', 'type', '--delay', '5', 'Please give me a very long reply'], session.env)
    run(['xdotool', 'key', 'Return'], session.env)


def coming_back(session, away, bound=10.0):
    """Leaves the conversation for `away` and comes back: seconds until the transcript shows what it showed,
    and how many other pictures showed first."""
    before = session.settled(TRANSCRIPT)
    session.click(away)
    elsewhere = session.settled(TRANSCRIPT, quiet=1.5)
    start = time.monotonic()
    session.click(FIRST_MEMBER)
    others = []
    while time.monotonic() - start < bound:
        now = session.grab(TRANSCRIPT)
        if now == before:
            session.keep_pictures(others)
            return time.monotonic() - start, len(others)
        if now != elsewhere and now not in others:
            others.append(now)
        time.sleep(0.005)
    session.keep_pictures(others)
    return None, len(others)


def summary(values):
    values = sorted(values)
    if not values:
        return 'none'
    return (f'n={len(values)} median={statistics.median(values):.1f} p95={values[int(len(values) * 0.95)]:.1f} '
            f'worst={values[-1]:.1f} ms')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--bundle', default='build-rel/bundle/Corvanta Kelm.app')
    parser.add_argument('--replies', type=int, default=10)
    parser.add_argument('--cores', default='2,3', help='the application')
    parser.add_argument('--probe-cores', default='6,7', help='the round trips, the keys')
    parser.add_argument('--pictures', help='a folder for what showed before the place, coming back')
    arguments = parser.parse_args()
    probe_core, key_core = arguments.probe_cores.split(',')
    os.sched_setaffinity(0, {int(key_core)})

    s = Session(arguments.bundle, arguments.cores)
    s.pictures = arguments.pictures
    failed = False
    try:
        s.seed()
        s.launch()
        s.click(FIRST_MEMBER)
        time.sleep(2)
        keys = Keys(s)

        load_before = os.getloadavg()
        probe = round_trips(s.name, probe_core, 20)
        floor_keys = keys.type_for(20)
        floor_trips = finish(probe)

        reply_keys, reply_trips, slow = [], [], []
        for _ in range(arguments.replies):
            probe = round_trips(s.name, probe_core, 14)
            sent = time.time()
            send_long_reply(s)
            reply_keys += keys.type_for(14)
            reply_trips += finish(probe, sent, slow)
        load_after = os.getloadavg()

        # Read the last reply half-way: a middle click on the scroll bar puts the place there.
        s.click((SCROLL_BAR_X, (TRANSCRIPT[1] + TRANSCRIPT[1] + TRANSCRIPT[3]) // 2 + 60), button=2)
        time.sleep(2)
        from_member = [coming_back(s, SECOND_MEMBER) for _ in range(5)]
        from_loops = [coming_back(s, LOOPS) for _ in range(5)]

        s.click(SECOND_MEMBER)
        s.settled(TRANSCRIPT, quiet=2)
        time.sleep(6)  # freed memory goes back once input has paused
        closed_rss = s.rss_kb()

        s.quit()
        s.launch()
        start = time.monotonic()
        s.click(FIRST_MEMBER)
        s.settled(TRANSCRIPT, quiet=2)
        restart_settled = time.monotonic() - start - 2
        time.sleep(6)
        fresh_rss = s.rss_kb()

        print(f'load average {load_before[0]:.2f} before, {load_after[0]:.2f} after the replies')
        worst_trip, trip_floor = max(reply_trips), max(floor_trips)
        worst_key, key_floor = max(reply_keys), max(floor_keys)
        print(f'round trips while {arguments.replies} long replies completed: {summary(reply_trips)}')
        print(f'round trips, no reply (floor):                    {summary(floor_trips)}')
        print(f'  worst {worst_trip:.1f} ms against {trip_floor:.1f} ms: {worst_trip / trip_floor:.2f}x')
        print('round trips over 20 ms (seconds after Send, ms): ' +
              ', '.join(f'{at:.2f}s {waited:.0f} (probe late {late:.0f})' for at, waited, late in slow))
        print(f'keys while the replies ran: {summary(reply_keys)}')
        print(f'keys, no reply (floor):     {summary(floor_keys)}')
        print(f'  worst {worst_key:.1f} ms against {key_floor:.1f} ms: {worst_key / key_floor:.2f}x')
        for label, runs in (('from the other member', from_member), ('from Loops', from_loops)):
            shown = [f'{t * 1000:.0f} ms' if t is not None else 'never' for t, _ in runs]
            others = [n for _, n in runs]
            print(f'back {label}: the place shown after {", ".join(shown)}; other pictures first: {others}')
        print(f'after a restart the transcript settled {restart_settled * 1000:.0f} ms after the click')
        print(f'memory after closing the conversation {closed_rss / 1024:.0f} MB, a fresh start that opened it '
              f'{fresh_rss / 1024:.0f} MB: {closed_rss / fresh_rss:.2f}x')
        failed = worst_trip > LIMIT_MS or worst_key > LIMIT_MS or closed_rss > 1.1 * fresh_rss or any(
            t is None or t > 0.3 or n > 0 for t, n in from_member + from_loops)
    finally:
        s.close()
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
