#!/usr/bin/env python3
"""Whether anything a bench pass started is still alive, once the pass has ended.

    leftovers.py MARK

Every program that scripts/bench starts carries VIREL_BENCH_PASS=MARK in its environment, and so
does everything those programs start (an environment is inherited), however they detach from
their parent. This lists every live process whose environment holds the mark, apart from this
program and the processes it runs under (scripts/bench itself), ends them, and exits with status 1
when there was any; 0 when the pass left nothing behind.
"""
import os
import signal
import sys
import time


def ancestors():
    pids = set()
    pid = os.getpid()
    while pid > 1:
        pids.add(pid)
        try:
            with open(f"/proc/{pid}/stat") as f:
                pid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            break
    return pids


def marked(mark):
    needle = f"VIREL_BENCH_PASS={mark}".encode()
    exempt = ancestors()
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in exempt:
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as f:
                if needle not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{name}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue  # gone meanwhile, or a zombie
        found.append((int(name), command))
    return found


def main():
    if len(sys.argv) != 2 or not sys.argv[1]:
        sys.exit("usage: leftovers.py MARK")
    left = marked(sys.argv[1])
    if not left:
        return 0
    print(f"bench: {len(left)} processes that the pass started are still running; ending them:", file=sys.stderr)
    for pid, command in left:
        print(f"  {pid} {command[:200]}", file=sys.stderr)
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    time.sleep(0.5)
    return 1


if __name__ == "__main__":
    sys.exit(main())
