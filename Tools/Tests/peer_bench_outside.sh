#!/usr/bin/env bash
# Tools/peer-bench's outside measure (run_outside) on small stand-in programs: the time to the
# first-frame line is taken when the whole line has been read, the CPU is the whole process's
# to its exit, a program told to stop after the line is stopped, and a run without the line, a
# failing exit or one that never ends is reported so rather than timed.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exec python3 - "$root/Tools/peer-bench" <<'EOF'
import importlib.machinery
import importlib.util
import sys

loader = importlib.machinery.SourceFileLoader("peer_bench", sys.argv[1])
spec = importlib.util.spec_from_loader("peer_bench", loader)
bench = importlib.util.module_from_spec(spec)
loader.exec_module(bench)

MARK = "FIRST FRAME"
# Each child is a small Python program; "spin" burns about 150 ms of CPU after the line.
PRELUDE = "import os, signal, sys, time\n"
SPIN = "end = time.process_time() + 0.15\nwhile time.process_time() < end: pass\n"
cases = [
    # name, program, stop after the line, time-out (s), state, figures present, checks
    ("line then CPU then exit", "print('starting', flush=True)\ntime.sleep(0.2)\nprint('FIRST FRAME', flush=True)\n" + SPIN,
     False, 20, "ok", {"outside_startup_ms", "process_cpu_ms"}, lambda f: f["outside_startup_ms"] >= 200 and f["process_cpu_ms"] >= 140),
    ("line split across two writes", "sys.stdout.write('FIRST FR'); sys.stdout.flush()\ntime.sleep(0.3)\nprint('AME', flush=True)\n",
     False, 20, "ok", {"outside_startup_ms", "process_cpu_ms"}, lambda f: f["outside_startup_ms"] >= 300),
    ("told to stop after the line", "signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))\nprint('FIRST FRAME', flush=True)\n"
     "while True: time.sleep(0.01)\n", True, 20, "ok", {"outside_startup_ms", "process_cpu_ms"}, None),
    ("no first-frame line", "print('something else', flush=True)\n", False, 20, "failed", {"process_cpu_ms"}, None),
    ("the line, then a failing exit", "print('FIRST FRAME', flush=True)\nsys.exit(3)\n", False, 20, "failed",
     {"outside_startup_ms"}, None),
    ("never ends", "print('FIRST FRAME', flush=True)\nwhile True: time.sleep(0.01)\n", False, 1, "hang", None, None),
]
failures = 0
for name, program, stop, timeout, state, figures, check in cases:
    r = bench.run_outside([sys.executable, "-c", PRELUDE + program], {}, timeout, None, MARK, stop)
    problems = []
    if r["state"] != state:
        problems.append("state %s, expected %s (%s)" % (r["state"], state, "; ".join(r["checks"])))
    if figures is not None and set(r["figures"]) != figures:
        problems.append("figures %s, expected %s" % (sorted(r["figures"]), sorted(figures)))
    if check is not None and not problems and not check(r["figures"]):
        problems.append("figures out of range: %s" % r["figures"])
    for p in problems:
        print("FAIL: %s: %s" % (name, p))
    failures += len(problems)
    if not problems:
        print("ok: %s" % name)
sys.exit(1 if failures else 0)
EOF
