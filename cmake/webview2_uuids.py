#!/usr/bin/env python3
"""Writes the __uuidof declarations of every interface in the WebView2 SDK's header.

The header names each interface's IID in MIDL_INTERFACE("..."), which mingw-w64 drops, and declares
the IID_ constants without defining them (they live in a library built for another toolchain). This
turns each MIDL_INTERFACE into a __CRT_UUID_DECL, so that __uuidof and IID_PPV_ARGS work.

usage: webview2_uuids.py <WebView2.h> <output header>
"""
import re
import sys

source, target = sys.argv[1], sys.argv[2]
text = open(source, encoding="utf-8", errors="replace").read()
pattern = re.compile(r'MIDL_INTERFACE\("([0-9A-Fa-f-]{36})"\)\s*(\w+)\s*:')
lines = [
    "// Generated from the WebView2 SDK's header by cmake/webview2_uuids.py: do not edit.",
    "#pragma once",
    "#include <WebView2.h>",
    "",
]
seen = set()
for uuid, name in pattern.findall(text):
    if name in seen:
        continue
    seen.add(name)
    p = uuid.split("-")
    rest = p[3] + p[4]
    octets = ", ".join("0x" + rest[i:i + 2] for i in range(0, 16, 2))
    lines.append(f"__CRT_UUID_DECL({name}, 0x{p[0]}, 0x{p[1]}, 0x{p[2]}, {octets})")
if len(seen) < 100:
    sys.exit(f"webview2_uuids.py: only {len(seen)} interfaces found in {source}")
open(target, "w", encoding="utf-8").write("\n".join(lines) + "\n")
