#!/usr/bin/env python3
"""Checks what `vxshell check --json` printed against README.md's section
"JSON Lines": every line one JSON object; each entry's object with the
fields README lists for it, in its order, and values of their kinds; the
summary object last with its fields, counting the entries before it.

Usage: check_json.py README OUTPUT EXIT_STATUS [--quiet]
Prints what is wrong and exits 1, or exits 0.
"""
import json
import re
import sys


def documented_fields(readme):
    """The fields README lists for an entry and for the summary, in order."""
    text = open(readme, encoding="utf-8").read()
    section = text[text.index("#### JSON Lines"):]
    section = section[:section.index("\n#", 1)]
    entry, summary = section.split("The summary object has these fields")
    def fields(part):
        names = []
        for line in part.splitlines():
            if line.startswith("- `"):
                names += re.findall(r"`([a-z_]+)`", line.split(":")[0])
        return names
    return fields(entry), fields(summary)


KINDS = {
    "path": (str,), "result": (str,), "code": (int, type(None)), "text": (str, type(None)),
    "note": (str, type(None)), "size": (dict, type(None)), "alpha": (bool, type(None)),
    "link": (str, type(None)), "warning": (str, type(None)),
}


def entry_problems(entry):
    problems = [f"{name} is {value!r}" for name, value in entry.items()
                if name in KINDS and not isinstance(value, KINDS[name])]
    result, decoded = entry.get("result"), entry.get("result") == "decoded"
    if result not in ("decoded", "failed", "skipped"):
        problems.append(f"result {result!r}")
    if decoded != (entry.get("size") is not None) or decoded != (entry.get("alpha") is not None):
        problems.append("size and alpha go with a decoded picture alone")
    if decoded == (entry.get("text") is not None):
        problems.append("text goes with a failure or a skip alone")
    if result != "failed" and (entry.get("code") is not None or entry.get("note") is not None):
        problems.append("code and note go with a failure alone")
    if decoded and sorted(entry["size"]) != ["height", "width"]:
        problems.append(f"size {entry['size']!r}")
    return problems


def main():
    readme, output, status = sys.argv[1], sys.argv[2], int(sys.argv[3])
    quiet = "--quiet" in sys.argv[4:]
    entry_fields, summary_fields = documented_fields(readme)
    lines = open(output, encoding="utf-8").read().splitlines()
    objects = [json.loads(line) for line in lines]
    *entries, summary = objects
    problems = []
    for entry in entries:
        if list(entry) != entry_fields:
            problems.append(f"fields {list(entry)}, not {entry_fields}")
        problems += [f"{entry.get('path')}: {p}" for p in entry_problems(entry)]
        if quiet and entry.get("result") != "failed":
            problems.append(f"{entry.get('path')}: not a failure, in a quiet run")
    if list(summary) != summary_fields:
        problems.append(f"summary fields {list(summary)}, not {summary_fields}")
    else:
        counted = {kind: sum(e["result"] == kind for e in entries)
                   for kind in ("decoded", "failed", "skipped")}
        by_code = sum(summary["failed_by_code"].values()) + summary["failed_other"]
        if summary["files"] != summary["decoded"] + summary["failed"] or by_code != summary["failed"]:
            problems.append(f"the summary's counts disagree: {summary}")
        # Entries skipped without a line are counted, not listed.
        if summary["failed"] != counted["failed"] or (not quiet and (
                summary["decoded"] != counted["decoded"] or summary["skipped"] < counted["skipped"])):
            problems.append(f"the summary {summary} counts other entries than {counted}")
        if summary["exit"] != status:
            problems.append(f"exit {summary['exit']}, the process's {status}")
    for problem in problems:
        print(problem)
    return 1 if problems or not entry_fields or not summary_fields else 0


if __name__ == "__main__":
    sys.exit(main())
