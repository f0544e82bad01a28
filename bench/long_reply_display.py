#!/usr/bin/python3
"""The display and the keys while long replies complete, and coming back to a long reply, timed from outside.

Runs the laid-out bundle on its own Xvfb (1600x1000, openbox), pinned to two cores, against the bundled
stand-in core, and measures from other X connections on other cores:

- round trips: a second client's 1x1 GetImage every 20 ms, while no reply runs (the floor) and while long
  replies stream and complete (the figure), the window maximised; the worst wait of each and their ratio;
- keys: x and BackSpace typed into the composer through XTEST at least 80 ms apart, each timed until the
  composer's first line, read through MIT-SHM, shows it; with no reply (the floor) and while the replies run;
- coming back, the window at 1000x650, to the last reply read at about step 900 of its 1,746: from the other
  member and from Loops, how long until the transcript shows what it showed when left, and whether any other
  picture with text in it showed first (blank ones are counted apart); after a restart, the same from the
  click on the member (a loading picture without text may come first);
- memory: the program's resident size after closing the conversation (the other member shown), against a
  restarted program that opened the same conversation.

Neither the round trips nor the keys may wait more than 50 ms; coming back must show the place first, within
0.3 s; memory after closing stays within 10% of the fresh start's. Needs Xvfb, openbox, xdotool, python3-xlib
and taskset. Usage:

    bench/long_reply_display.py [--bundle "release/Corvanta Kelm.app"] [--replies 10]
"""
import argparse
import collections
import ctypes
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

# Where things sit, from the window's top left corner inside its frame. The maximised window (1600x1000):
MAXIMISED = {'first': (92, 148), 'composer': (917, 776), 'composer_line': (265, 749, 1300, 20)}
# The window at 1000x650, with the sidebar scrolled to its end for Loops:
SMALL = {'first': (93, 148), 'second': (93, 174), 'transcript': (237, 168, 745, 254), 'scroll_bar': 993,
         'groove': (178, 413), 'sidebar': (110, 300), 'loops': (59, 410)}
SMALL_SIZE = (1000, 650)
LIMIT_MS = 50
BACK_LIMIT_S = 0.3
PLACE_STEP = 900 / 1746


class Shm:
    """A part of the screen read through MIT-SHM over a connection of its own: a round trip without copying
    the picture through the socket."""

    class Info(ctypes.Structure):
        _fields_ = [('shmseg', ctypes.c_ulong), ('shmid', ctypes.c_int), ('shmaddr', ctypes.c_void_p),
                    ('readOnly', ctypes.c_int)]

    class Image(ctypes.Structure):
        _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                    ('format', ctypes.c_int), ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int),
                    ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
                    ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int)]

    x11 = xext = libc = None

    @classmethod
    def load(cls):
        if cls.x11:
            return
        cls.x11, cls.xext, cls.libc = ctypes.CDLL('libX11.so.6'), ctypes.CDLL('libXext.so.6'), ctypes.CDLL(None)
        p, i, u = ctypes.c_void_p, ctypes.c_int, ctypes.c_ulong
        for name, res, args in (('XOpenDisplay', p, [ctypes.c_char_p]), ('XDefaultScreen', i, [p]),
                                ('XRootWindow', u, [p, i]), ('XDefaultVisual', p, [p, i]),
                                ('XDefaultDepth', i, [p, i]), ('XSync', i, [p, i]), ('XCloseDisplay', i, [p])):
            getattr(cls.x11, name).restype, getattr(cls.x11, name).argtypes = res, args
        cls.xext.XShmCreateImage.restype = ctypes.POINTER(cls.Image)
        cls.xext.XShmCreateImage.argtypes = [p, p, ctypes.c_uint, i, ctypes.c_char_p, ctypes.POINTER(cls.Info),
                                             ctypes.c_uint, ctypes.c_uint]
        cls.xext.XShmAttach.argtypes = cls.xext.XShmDetach.argtypes = [p, ctypes.POINTER(cls.Info)]
        cls.xext.XShmGetImage.argtypes = [p, u, ctypes.POINTER(cls.Image), i, i, u]
        cls.libc.shmget.argtypes = [i, ctypes.c_size_t, i]
        cls.libc.shmat.restype, cls.libc.shmat.argtypes = p, [i, p, i]
        cls.libc.shmctl.argtypes, cls.libc.shmdt.argtypes = [i, i, p], [p]

    def __init__(self, name, area):
        self.load()
        self.d = self.x11.XOpenDisplay(name.encode())
        screen = self.x11.XDefaultScreen(self.d)
        self.root = self.x11.XRootWindow(self.d, screen)
        self.x, self.y, self.width, self.height = area
        self.info = self.Info()
        self.image = self.xext.XShmCreateImage(self.d, self.x11.XDefaultVisual(self.d, screen),
                                               self.x11.XDefaultDepth(self.d, screen), 2, None,
                                               ctypes.byref(self.info), self.width, self.height)
        self.size = self.image.contents.bytes_per_line * self.height
        self.info.shmid = self.libc.shmget(0, self.size, 0o1600)
        self.info.shmaddr = self.libc.shmat(self.info.shmid, None, 0)
        self.image.contents.data = self.info.shmaddr
        self.xext.XShmAttach(self.d, ctypes.byref(self.info))
        self.x11.XSync(self.d, 0)
        self.libc.shmctl(self.info.shmid, 0, None)  # removed once both ends let go

    def read(self):
        self.xext.XShmGetImage(self.d, self.root, self.image, self.x, self.y, 0xffffffff)
        return ctypes.string_at(self.info.shmaddr, self.size)

    def close(self):
        self.xext.XShmDetach(self.d, ctypes.byref(self.info))
        self.x11.XSync(self.d, 0)
        self.libc.shmdt(self.info.shmaddr)
        self.x11.XCloseDisplay(self.d)


def run(args, env, **kw):
    return subprocess.run(args, env=env, check=False, capture_output=True, text=True, **kw)


def inked(picture):
    """The share of a picture's pixels that are not its background: text shows above a few per cent."""
    pixels = memoryview(picture).cast('I')
    background = collections.Counter(pixels[::7]).most_common(1)[0][0]
    return 1 - pixels.tolist().count(background) / len(pixels)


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
        self.window = None
        self.origin = (0, 0)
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
        """Starts the program; returns once its main window shows."""
        self.app = subprocess.Popen(['taskset', '-c', self.cores, f'{self.bundle}/Contents/MacOS/kelm'],
                                    env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True)
        window = ''
        deadline = time.monotonic() + 90
        while not window and time.monotonic() < deadline:
            window = run(['xdotool', 'search', '--onlyvisible', '--name', 'Corvanta Kelm'], self.env).stdout.split()
            window = window[0] if window else ''
            time.sleep(0.02)
        if not window:
            raise SystemExit('the main window never showed')
        self.window = self.x.create_resource_object('window', int(window))
        self.find_origin()

    def find_origin(self):
        corner = self.window.translate_coords(self.screen, 0, 0)
        self.origin = (-corner.x, -corner.y)

    def maximise(self, on=True):
        state = self.x.intern_atom('_NET_WM_STATE')
        vert = self.x.intern_atom('_NET_WM_STATE_MAXIMIZED_VERT')
        horz = self.x.intern_atom('_NET_WM_STATE_MAXIMIZED_HORZ')
        event = protocol.event.ClientMessage(window=self.window, client_type=state,
                                             data=(32, [1 if on else 0, vert, horz, 1, 0]))
        self.screen.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.x.flush()
        time.sleep(2)
        self.find_origin()

    def resize(self, size):
        self.maximise(False)
        window = str(self.window.id)
        run(['xdotool', 'windowsize', window, str(size[0]), str(size[1])], self.env)
        run(['xdotool', 'windowmove', window, '0', '0'], self.env)
        time.sleep(2)
        self.find_origin()

    def at(self, point):
        return (self.origin[0] + point[0], self.origin[1] + point[1])

    def area(self, area):
        return (self.origin[0] + area[0], self.origin[1] + area[1], area[2], area[3])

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
        """A click through XTEST, in the window's coordinates, sent at once."""
        x, y = self.at(point)
        xtest.fake_input(self.x, X.MotionNotify, x=x, y=y)
        xtest.fake_input(self.x, X.ButtonPress, button)
        xtest.fake_input(self.x, X.ButtonRelease, button)
        self.x.flush()

    def wheel(self, point, down, clicks=8):
        for _ in range(clicks):
            self.click(point, 5 if down else 4)
            time.sleep(0.05)
        time.sleep(0.5)

    def settled(self, shm, quiet=1.0, bound=60):
        """Waits until the part `shm` reads stays the same for `quiet` seconds; returns the picture."""
        last, since, deadline = None, time.monotonic(), time.monotonic() + bound
        while time.monotonic() < deadline:
            now = shm.read()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return last
            time.sleep(0.02)
        return last

    def keep_pictures(self, label, pictures, size):
        """Writes pictures to the folder --pictures names, as PPM."""
        if not self.pictures:
            return
        os.makedirs(self.pictures, exist_ok=True)
        width, height = size
        for picture in pictures:
            self.kept_pictures += 1
            rgb = bytearray(width * height * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = picture[2::4], picture[1::4], picture[0::4]
            with open(os.path.join(self.pictures, f'{label}-{self.kept_pictures}.ppm'), 'wb') as out:
                out.write(b'P6 %d %d 255\n' % (width, height) + bytes(rgb))

    def rss_kb(self):
        with open(f'/proc/{self.app.pid}/status') as status:
            for line in status:
                if line.startswith('VmRSS:'):
                    return int(line.split()[1])
        return 0


def round_trips(name, core, seconds, every_ms):
    """A second client's 1x1 GetImage round trips on its own core: the wall time and wait of each."""
    code = ('import sys,time\nfrom Xlib import display,X\nd=display.Display(sys.argv[1]);r=d.screen().root\n'
            'end=time.monotonic()+float(sys.argv[2]);every=float(sys.argv[3])/1000;out=[]\n'
            'while time.monotonic()<end:\n'
            ' t=time.monotonic();r.get_image(0,0,1,1,X.ZPixmap,0xffffffff);w=time.monotonic()-t\n'
            ' out.append((time.time(),w*1000));time.sleep(max(0.0,every-w))\n'
            'print(" ".join("%.3f:%.2f"%v for v in out))\n')
    return subprocess.Popen(['taskset', '-c', core, sys.executable, '-c', code, name, str(seconds), str(every_ms)],
                            stdout=subprocess.PIPE, text=True)


def finish(probe, since=0.0):
    """The probe's waits, each with its time after `since`."""
    return [(at - since, waited) for at, waited in
            (tuple(map(float, v.split(':'))) for v in probe.communicate()[0].split())]


class Keys:
    """x and BackSpace into the focused composer, each timed until the composer's first line shows it."""

    def __init__(self, session, poll_ms):
        self.s = session
        self.poll = poll_ms / 1000
        self.x = display.Display(session.name)
        self.codes = [self.x.keysym_to_keycode(XK.string_to_keysym(k)) for k in ('x', 'BackSpace')]
        self.line = Shm(session.name, session.area(MAXIMISED['composer_line']))
        session.click(MAXIMISED['composer'])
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

    def press(self, code):
        xtest.fake_input(self.x, X.KeyPress, code)
        xtest.fake_input(self.x, X.KeyRelease, code)
        self.x.flush()

    def states(self, seconds):
        seen, end = set(), time.monotonic() + seconds
        while time.monotonic() < end:
            seen.add(self.line.read())
            time.sleep(0.01)
        return seen

    def type_for(self, seconds, since=0.0):
        delays, typed, end = [], True, time.monotonic() + seconds
        while time.monotonic() < end:
            target = self.typed if typed else self.empty
            start, wall = time.monotonic(), time.time()
            self.press(self.codes[0 if typed else 1])
            while True:
                waited = (time.monotonic() - start) * 1000
                if self.line.read() in target or waited > 3000:
                    break
                time.sleep(self.poll)
            delays.append((wall - since, waited))
            typed = not typed
            time.sleep(max(0.0, 0.08 - (time.monotonic() - start)))
        if not typed:
            self.press(self.codes[1])
            time.sleep(0.2)
        return delays


def send_long_reply(session):
    run(['xdotool', 'type', '--delay', '5', 'Please give me a very long reply'], session.env)
    run(['xdotool', 'key', 'Return'], session.env)


def watch_until(session, shm, place, action, bound=10.0):
    """Does `action` and reads the transcript until it shows `place`: the seconds that took and the other
    pictures that showed first, in order."""
    before = shm.read()
    action()
    start, others = time.monotonic(), []
    while time.monotonic() - start < bound:
        now = shm.read()
        if now == place:
            return time.monotonic() - start, others
        if now != before and (not others or others[-1] != now):
            others.append(now)
        time.sleep(0.002)
    return None, others


def coming_back(session, shm, place, away, back):
    """Leaves the conversation (`away`) and comes back (`back`): seconds until the transcript shows `place`,
    and how many other pictures with text, and without, showed first."""
    away()
    session.settled(shm, quiet=1.5)
    seconds, others = watch_until(session, shm, place, back)
    session.keep_pictures('back', others, (shm.width, shm.height))
    texts = sum(1 for picture in others if inked(picture) > 0.03)
    return seconds, texts, len(others) - texts


def summary(values):
    values = sorted(values)
    if not values:
        return 'none'
    return (f'n={len(values)} median={statistics.median(values):.1f} p95={values[int(len(values) * 0.95)]:.1f} '
            f'worst={values[-1]:.1f} ms')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--bundle', default='release/Corvanta Kelm.app')
    parser.add_argument('--replies', type=int, default=10)
    parser.add_argument('--returns', type=int, default=10, help='times back from each of member and Loops')
    parser.add_argument('--cores', default='2,3', help='the application')
    parser.add_argument('--probe-cores', default='6,7', help='the round trips, the keys')
    parser.add_argument('--trip-ms', type=float, default=20, help='between two round trips')
    parser.add_argument('--poll-ms', type=float, default=2, help='between two reads of the composer')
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
        s.maximise()
        s.click(MAXIMISED['first'])
        time.sleep(2)
        keys = Keys(s, arguments.poll_ms)

        load_before = os.getloadavg()
        probe = round_trips(s.name, probe_core, 20, arguments.trip_ms)
        floor_keys = [waited for _, waited in keys.type_for(20)]
        floor_trips = [waited for _, waited in finish(probe)]

        reply_keys, reply_trips, slow = [], [], []
        for _ in range(arguments.replies):
            probe = round_trips(s.name, probe_core, 14, arguments.trip_ms)
            sent = time.time()
            send_long_reply(s)
            typed = keys.type_for(14, sent)
            trips = finish(probe, sent)
            reply_keys += [waited for _, waited in typed]
            reply_trips += [waited for _, waited in trips]
            slow.append(sorted([(at, waited, 'key') for at, waited in typed if waited > 20] +
                               [(at, waited, 'trip') for at, waited in trips if waited > 20]))
        load_after = os.getloadavg()

        # Coming back, at 1000x650, to the last reply read at about step 900 of its 1,746.
        s.resize(SMALL_SIZE)
        transcript = Shm(s.name, s.area(SMALL['transcript']))
        s.settled(transcript, quiet=2)
        top, bottom = SMALL['groove']
        s.click((SMALL['scroll_bar'], int(top + (bottom - top) * PLACE_STEP)), button=2)
        place = s.settled(transcript, quiet=2)

        def member():
            s.click(SMALL['second'])

        def loops():
            s.wheel(SMALL['sidebar'], down=True)
            s.click(SMALL['loops'])
            time.sleep(0.5)
            s.wheel(SMALL['sidebar'], down=False)  # the member rows in view again, Loops still shown

        from_member, from_loops = [], []
        for _ in range(arguments.returns):
            from_member.append(coming_back(s, transcript, place, member, lambda: s.click(SMALL['first'])))
        for _ in range(arguments.returns):
            from_loops.append(coming_back(s, transcript, place, loops, lambda: s.click(SMALL['first'])))

        s.click(SMALL['second'])
        s.settled(transcript, quiet=2)
        time.sleep(6)  # freed memory goes back once input has paused
        closed_rss = s.rss_kb()

        s.quit()
        s.launch()  # the window comes back at 1000x650, wherever the window manager puts it
        transcript.close()
        transcript = Shm(s.name, s.area(SMALL['transcript']))
        s.settled(transcript, quiet=2)
        restart_seconds, restart_others = watch_until(s, transcript, place, lambda: s.click(SMALL['first']))
        s.keep_pictures('restart', restart_others, (transcript.width, transcript.height))
        restart_texts = sum(1 for picture in restart_others if inked(picture) > 0.03)
        s.settled(transcript, quiet=2)
        time.sleep(6)
        fresh_rss = s.rss_kb()
        transcript.close()

        print(f'load average {load_before[0]:.2f} before, {load_after[0]:.2f} after the replies')
        worst_trip, trip_floor = max(reply_trips), max(floor_trips)
        worst_key, key_floor = max(reply_keys), max(floor_keys)
        print(f'round trips (every {arguments.trip_ms:.0f} ms), no reply (floor): {summary(floor_trips)}')
        print(f'round trips while {arguments.replies} long replies completed: {summary(reply_trips)}')
        print(f'  worst {worst_trip:.1f} ms against a floor of {trip_floor:.1f} ms: {worst_trip / trip_floor:.2f}x')
        print(f'keys, no reply (floor): {summary(floor_keys)}')
        print(f'keys while the replies ran: {summary(reply_keys)}')
        print(f'  worst {worst_key:.1f} ms against a floor of {key_floor:.1f} ms: {worst_key / key_floor:.2f}x')
        for n, events in enumerate(slow):
            if events:
                print(f'  reply {n + 1}, over 20 ms (seconds after Send): ' +
                      ', '.join(f'{kind} {at:.2f}s {waited:.0f} ms' for at, waited, kind in events))
        for label, runs in (('from the other member', from_member), ('from Loops', from_loops)):
            shown = ', '.join(f'{t * 1000:.0f}' if t is not None else 'never' for t, _, _ in runs)
            print(f'back {label}: the place shown after [{shown}] ms; pictures with text first: '
                  f'{[n for _, n, _ in runs]}, blank ones first: {[n for _, _, n in runs]}')
        shown = f'{restart_seconds * 1000:.0f} ms' if restart_seconds is not None else 'never'
        print(f'after a restart: the place shown {shown} after the click; pictures with text first: '
              f'{restart_texts}, without: {len(restart_others) - restart_texts}')
        print(f'memory after closing the conversation {closed_rss / 1024:.0f} MB, a fresh start that opened it '
              f'{fresh_rss / 1024:.0f} MB: {closed_rss / fresh_rss:.2f}x')
        failed = (worst_trip > LIMIT_MS or worst_key > LIMIT_MS or closed_rss > 1.1 * fresh_rss or
                  restart_seconds is None or restart_texts > 0 or
                  any(t is None or t > BACK_LIMIT_S or n > 0 for t, n, _ in from_member + from_loops))
    finally:
        s.close()
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
