#!/usr/bin/python3
"""Checks that the built client imports none of the calls that older Windows versions lack.

    check_imports.py virel.exe

The client looks these up at run time, so that the executable still loads where they are missing; a
static import of any of them (or of the DLLs that hold only such calls) would stop it from starting.
"""
import sys

import pefile

LOOKED_UP_AT_RUN_TIME = {
    b"SetProcessDpiAwarenessContext", b"SetProcessDpiAwareness", b"SetProcessDPIAware", b"GetDpiForWindow",
    b"GetDpiForMonitor", b"AdjustWindowRectExForDpi", b"SetThreadDescription", b"TaskDialogIndirect",
}
NOT_IMPORTED_DLLS = {b"shcore.dll", b"comctl32.dll"}


def main():
    pe = pefile.PE(sys.argv[1])
    failures = []
    for dll in pe.DIRECTORY_ENTRY_IMPORT:
        if dll.dll.lower() in NOT_IMPORTED_DLLS:
            failures.append(f"imports {dll.dll.decode()}")
        for symbol in dll.imports:
            if symbol.name in LOOKED_UP_AT_RUN_TIME:
                failures.append(f"imports {symbol.name.decode()} from {dll.dll.decode()}")
    for failure in failures:
        print(failure)
    print("imports match" if not failures else f"{len(failures)} imports that older systems lack")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
