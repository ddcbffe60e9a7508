#!/usr/bin/env python3
"""Reads the version resource of each DLL given (there must be one) and
checks what Explorer's Properties show: FileVersion and ProductVersion equal to the project's
version, in the text fields and in the fixed binary ones, a description, the
product name, the file's own name as OriginalFilename, and a LegalCopyright
that names libpng and zlib. Also checks that the file carries no link time
stamp and that no forbidden path (the source and build folders) appears in
it.

Usage: check_version.py --version 1.0 [--forbid PATH]... DLL...
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging"))
import peimage  # noqa: E402


def fixed_version(version):
    parts = [int(p) for p in version.split(".")] + [0, 0, 0, 0]
    return (parts[0] << 16 | parts[1], parts[2] << 16 | parts[3])


def check(path, version, forbidden):
    problems = []
    try:
        image = peimage.PeImage(path)
    except peimage.PeImageError as error:
        return [str(error)]
    # One version resource: a static library's own (the threads library has
    # one) would be found in its place.
    if image.version_resources != 1:
        problems.append("%d version resources, not 1" % image.version_resources)
    fields = image.version_strings
    expected = {
        "FileVersion": version,
        "ProductVersion": version,
        "ProductName": "vximppng",
        "OriginalFilename": os.path.basename(path),
    }
    for key, value in expected.items():
        if fields.get(key) != value:
            problems.append("%s is %r, not %r" % (key, fields.get(key), value))
    if not fields.get("FileDescription"):
        problems.append("no FileDescription")
    copyright_text = fields.get("LegalCopyright", "")
    for library in ("libpng", "zlib"):
        if library not in copyright_text:
            problems.append("LegalCopyright does not name %s: %r" % (library, copyright_text))
    if image.file_version is None:
        problems.append("no fixed version information")
    else:
        wanted = fixed_version(version)
        for name, value in (("FileVersion", image.file_version), ("ProductVersion", image.product_version)):
            if value != wanted:
                problems.append("fixed %s is %08x.%08x, not %08x.%08x" % ((name,) + value + wanted))
    if image.time_stamp != 0:
        problems.append("the PE header carries a link time stamp")
    with open(path, "rb") as f:
        data = f.read()
    for folder in forbidden:
        if folder.encode() in data:
            problems.append("holds the build machine's path " + folder)
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--forbid", action="append", default=[])
    parser.add_argument("dlls", nargs="+")
    args = parser.parse_args()
    failed = False
    for dll in args.dlls:
        problems = check(dll, args.version, args.forbid)
        for problem in problems:
            print("%s: %s" % (os.path.basename(dll), problem))
        if problems:
            failed = True
        else:
            print("%s: version %s" % (os.path.basename(dll), args.version))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
