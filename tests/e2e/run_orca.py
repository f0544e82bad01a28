#!/usr/bin/python3
# Runs the desktop's screen reader, orca, with its debug log written a line at a time, as the end-to-end
# tests read what it says from that log: orca opens the log with a block's buffering and writes it in bursts,
# seconds (under load, tens of seconds) after it spoke. Orca also refuses to start while any process of the
# user is named "orca" (it names itself so), which another test's orca in another D-Bus session is: its
# look for other copies finds none here, and each test ends its own orca.
#
#   run_orca.py ORCA ARGUMENTS...     runs the orca program ORCA with ARGUMENTS, --debug-file=LOG among them

import builtins
import re
import runpy
import subprocess
import sys

orca = sys.argv[1]
log = next((argument.split("=", 1)[1] for argument in sys.argv[2:] if argument.startswith("--debug-file=")), None)
opened = builtins.open


def open_line_buffered(file, mode="r", *arguments, **options):
    if file == log and "w" in mode and not arguments and "buffering" not in options:
        return opened(file, mode, 1, **options)
    return opened(file, mode, *arguments, **options)


builtins.open = open_line_buffered


class PopenSeeingNoOtherOrca(subprocess.Popen):
    def __init__(self, args, *rest, **options):
        if isinstance(args, str) and re.fullmatch(r"pgrep -u \d+ -x orca", args.strip()):
            args = "true"
        super().__init__(args, *rest, **options)


subprocess.Popen = PopenSeeingNoOtherOrca
sys.argv = [orca] + sys.argv[2:]
runpy.run_path(orca, run_name="__main__")
