#!/usr/bin/python3
"""Checks the report of the shell host's test page.

Usage: check_bridge.py <host stdout> <run number: 1 or 2>
"""
import json
import sys

ACL = "Command {} not allowed by ACL"


def main():
    lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
    run = int(sys.argv[2])
    reports = [json.loads(line[len("REPORT "):]) for line in lines if line.startswith("REPORT ")]
    if len(reports) != 1:
        sys.exit(f"expected one report, got {len(reports)}: {lines}")
    r = reports[0]
    rejected = lambda text: {"ok": False, "e": text}
    expected = {
        "bridge": "function",
        "secure": True,
        "origin": "app://localhost",
        "stored": None if run == 1 else "kept",
        "many": 0,  # calls that settled with another call's value, or not at all
        "not_found": rejected("command no_such_command not found"),
        "failed": rejected('失败 "quoted"'),
        "raw": {"ok": True, "v": [0, 255, 1, 128]},
        "raw_json": rejected("not a raw body"),
        "dropped": rejected("command drop ended without an answer"),
        "plugin_unavailable": rejected("command plugin:window|title is not available in this shell"),
        "plugin_refused": rejected(ACL.format("plugin:window|set_title")),
        "open_url": {"ok": True, "v": None},
        "open_outside": rejected("Not allowed to open url file:///etc/passwd"),
        "open_path": rejected(ACL.format("plugin:opener|open_path")),
        "remote": {
            "origin": "null",
            "calls": [
                rejected(ACL.format("echo")),
                rejected(ACL.format("scan_controllers")),
                rejected(ACL.format("plugin:window|title")),
            ],
        },
        "still_here": "app://localhost/index.html",
    }
    problems = [f"{key}: {r.get(key)!r}, expected {value!r}"
                for key, value in expected.items() if r.get(key) != value]
    if not r.get("scan", {}).get("ok"):
        problems.append(f"scan: {r.get('scan')!r}")
    opened = [line[len("OPEN "):] for line in lines if line.startswith("OPEN ")]
    want_opened = ["https://example.com/a?b=1", "mailto:someone@example.com"]
    if opened != want_opened:
        problems.append(f"opened {opened}, expected {want_opened}")
    if problems:
        sys.exit("\n".join(problems))


main()
