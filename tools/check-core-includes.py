#!/usr/bin/env python3
"""Fails when a core source pulls in Qt Gui or Qt Widgets, by any spelling or through any header.

The core library links only Qt Core, but Qt's include root is on its path, so
`#include <QtWidgets/QWidget>` would still compile there. The preprocessor's own list of the
files each core source reads is the one answer no spelling can dodge.
Usage: tools/check-core-includes.py BUILD_DIR (a build with compile_commands.json).
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

FORBIDDEN = re.compile(r"/Qt(Gui|Widgets|OpenGL|PrintSupport)(/|$)")


def is_core(path):
    rel = os.path.relpath(path, ROOT)
    return rel.startswith("src/") and not re.search(r"/(ui|widgets)/", rel) and rel != "src/main.cpp"


def dependencies(entry):
    args = entry.get("arguments") or shlex.split(entry["command"])
    kept, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD") or a == entry["file"]:
            continue
        kept.append(a)
    out = subprocess.run(kept + ["-M", "-MG", entry["file"]], cwd=entry["directory"],
                         capture_output=True, text=True)
    if out.returncode != 0:
        return entry["file"], None, out.stderr
    return entry["file"], out.stdout.replace("\\\n", " ").split(), ""


ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/ci")
with open(os.path.join(build, "compile_commands.json")) as f:
    entries = [e for e in json.load(f) if is_core(e["file"])]
if not entries:
    sys.exit("check-core-includes: no core sources in " + build)

bad = []
with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
    for source, deps, err in pool.map(dependencies, entries):
        if deps is None:
            bad.append(f"{source}: preprocessing failed\n{err}")
            continue
        for d in deps:
            if FORBIDDEN.search(d):
                bad.append(f"{os.path.relpath(source, ROOT)} reads {d}")
                break
if bad:
    print("A core source reads Qt Gui or Qt Widgets headers; move that code under ui/ or widgets/:")
    print("\n".join(bad))
    sys.exit(1)
print(f"check-core-includes: {len(entries)} core sources read no Qt Gui or Widgets header")
