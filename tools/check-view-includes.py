#!/usr/bin/env python3
"""Fails when a view includes another subsystem's window or view, or anything of the shell.

Views meet in the database and through the entry points App hands down (widgets/entry_points.h):
only src/app/ui opens the windows of other subsystems. A window or view header is one in a ui/
folder that declares a class derived from a Qt widget class, or opens one (*_entry_points.h); the helpers beside them (a PDF
export, the snapshot before a step, the copy actions on entries) stay open to every view.
Nothing outside src/app/ reads src/app/ at all, and widgets/ reads no subsystem's ui/ folder.
Usage: tools/check-view-includes.py
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
WIDGET_CLASS = re.compile(
    r"\bclass\s+\w+\s*(?:final\s*)?:\s*public\s+Q(?:Widget|Dialog|MainWindow|Frame)\b")


def sources():
    for folder, _, files in os.walk(SRC):
        for name in files:
            if name.endswith((".h", ".cpp")):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, SRC).replace(os.sep, "/")


def read(rel):
    with open(os.path.join(SRC, rel), encoding="utf-8") as f:
        return f.read()


def is_window_header(rel):
    if "/ui/" not in rel or not rel.endswith(".h"):
        return False
    return rel.endswith("_entry_points.h") or bool(WIDGET_CLASS.search(read(rel)))


def subsystem(rel):
    return rel.split("/", 1)[0]


def problems():
    found = []
    for rel in sorted(sources()):
        if rel == "main.cpp":
            continue
        here = subsystem(rel)
        for target in INCLUDE.findall(read(rel)):
            if not os.path.exists(os.path.join(SRC, target)):
                continue
            there = subsystem(target)
            if there == "app" and here != "app":
                found.append(f"{rel}: includes {target}; the shell is above every view")
            elif here == "widgets" and "/ui/" in target:
                found.append(f"{rel}: includes {target}; widgets/ serves every view")
            elif (here != there and here != "app" and "/ui/" in rel
                  and is_window_header(target)):
                found.append(f"{rel}: includes {target}, another subsystem's window or view; "
                             "hand its entry point down from App (widgets/entry_points.h)")
    return found


def main():
    found = problems()
    for line in found:
        print(line, file=sys.stderr)
    if found:
        print(f"check-view-includes: {len(found)} include(s) across views", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
