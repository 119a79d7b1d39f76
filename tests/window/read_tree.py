#!/usr/bin/python3
"""Prints every name and text in the accessibility tree of the application window titled
argv[1], one per line, so a test can look for what the page shows.

Needs Debian's python3-pyatspi and a running accessibility bus.
"""
import sys

import pyatspi


def texts(node, depth=0):
    if depth > 200:
        return
    try:
        if node.name:
            yield node.name
        try:
            text = node.queryText()
            content = text.getText(0, -1)
            if content:
                yield content
        except NotImplementedError:
            pass
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                yield from texts(child, depth + 1)
    except Exception:  # nodes may go away while the page updates
        return


def main():
    title = sys.argv[1]
    desktop = pyatspi.Registry.getDesktop(0)
    found = False
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None:
            continue
        for j in range(app.childCount):
            frame = app.getChildAtIndex(j)
            if frame is not None and frame.name == title:
                found = True
                for line in texts(frame):
                    print(line.replace("\n", " "))
    if not found:
        sys.exit("no window titled " + title)


main()
