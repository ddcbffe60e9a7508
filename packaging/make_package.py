#!/usr/bin/env python3
"""Makes the Windows release package from a build tree:
vximppng-VERSION-win32.zip with the stripped DLL, README.txt, the licence
texts of libpng, zlib and libdeflate, the theme checker in tools/ (vxshell.exe and the
vxapi.dll it runs the module with, stripped) and a file of SHA-256 sums. The
same inputs give the same bytes: fixed file order, dates and attributes in
the archive, and stripped files without a time stamp.

Checks on the way that the DLL imports exactly the functions listed in
packaging/windows-imports.txt (README.txt's statement of the oldest Windows
rests on that list), that the tools need no DLL beyond the system's and
their own vxapi.dll, and that the top level holds one DLL, the module: our
vxapi.dll has the name of the shell's own library, and a user copies what
is at the top into the shell's folder.

Usage: make_package.py --build BUILD --prefix DEPS_PREFIX --out FOLDER --strip STRIP
"""
import argparse
import hashlib
import os
import re
import subprocess
import sys
import zipfile

import peimage

HERE = os.path.dirname(os.path.abspath(__file__))
# Every entry of the archive carries this date (zip dates start in 1980).
FIXED_DATE = (2000, 1, 1, 0, 0, 0)


def fail(text):
    sys.exit("make_package: " + text)


def read_info(build):
    info = {}
    with open(os.path.join(build, "package-info.txt")) as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            info[key] = value
    for key in ("VERSION", "PNG_VERSION", "ZLIB_VERSION", "DEFLATE_VERSION"):
        if not info.get(key):
            fail("the build names no " + key)
    return info


def strip(tool, source, target):
    # binutils stamps a rewritten PE file with SOURCE_DATE_EPOCH, else the time.
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    subprocess.run([tool, "--strip-all", "-o", target, source], check=True, env=env)


def imports(dll):
    """The DLL's imports as sorted "DLL function" lines."""
    return sorted((d + " " + f for d, f in read_image(dll).imports), key=str.lower)


def read_image(path):
    try:
        return peimage.PeImage(path)
    except peimage.PeImageError as error:
        fail(str(error))


def listed_imports():
    with open(os.path.join(HERE, "windows-imports.txt")) as f:
        return sorted((l.strip() for l in f if l.strip() and not l.startswith("#")), key=str.lower)


def check_imports(found):
    listed = listed_imports()
    if found != listed:
        added = sorted(set(found) - set(listed))
        gone = sorted(set(listed) - set(found))
        fail("the DLL's imports differ from packaging/windows-imports.txt "
             "(check the oldest Windows in packaging/README.txt.in, then update the list):"
             + "".join("\n  + " + e for e in added) + "".join("\n  - " + e for e in gone))


def imports_text(entries):
    """One paragraph per DLL, its functions wrapped at 76 columns."""
    by_dll = {}
    for entry in entries:
        dll, function = entry.split(" ", 1)
        by_dll.setdefault(dll, []).append(function)
    paragraphs = []
    for dll, functions in by_dll.items():
        lines, line = [], "  " + dll + ":"
        for function in functions:
            if len(line) + 1 + len(function) > 76:
                lines.append(line)
                line = "   "
            line += " " + function
        lines.append(line)
        paragraphs.append("\n".join(lines))
    return "\n\n".join(paragraphs)


# The system DLLs our images may import (lower case), the tools besides their
# own vxapi.dll (advapi32.dll: the random numbers that seed every image's
# stack guard).
SYSTEM_DLLS = {"kernel32.dll", "gdi32.dll", "user32.dll", "advapi32.dll", "msvcrt.dll"}
TOOLS = (("vxshell.exe", "vxshell-stripped.exe"), ("vxapi.dll", "vxapi-stripped.dll"))


def check_tools(stripped):
    for tool, path in stripped:
        extra = {d.lower() for d in read_image(path).imported_dlls()} - SYSTEM_DLLS - {"vxapi.dll"}
        if extra:
            fail("tools/%s imports DLLs the package does not hold: %s" % (tool, ", ".join(sorted(extra))))


def check_layout(files):
    """One DLL at the top, the module; the shell's library's name only in tools/."""
    top = [n for n, _ in files if "/" not in n and n.lower().endswith(".dll")]
    if top != ["vximppng.dll"]:
        fail("the top level must hold the module alone of the DLLs, not " + ", ".join(top))
    for file_name, _ in files:
        if file_name.lower().endswith("vxapi.dll") and file_name != "tools/vxapi.dll":
            fail("vxapi.dll belongs in tools/ only, not at " + file_name)


def crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode()


def main():
    parser = argparse.ArgumentParser()
    for option in ("--build", "--prefix", "--out", "--strip"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    info = read_info(args.build)
    name = "vximppng-%s-win32" % info["VERSION"]
    os.makedirs(args.out, exist_ok=True)

    # The stripped DLL stays in the build tree, beside what it was made from.
    dll = os.path.join(args.build, "vximppng-stripped.dll")
    strip(args.strip, os.path.join(args.build, "bin", "vximppng.dll"), dll)
    found = imports(dll)
    check_imports(found)

    with open(os.path.join(HERE, "README.txt.in")) as f:
        readme = f.read()
    for key, value in (("PROJECT_VERSION", info["VERSION"]), ("VX_PNG_VERSION", info["PNG_VERSION"]),
                       ("VX_ZLIB_VERSION", info["ZLIB_VERSION"]),
                       ("VX_DEFLATE_VERSION", info["DEFLATE_VERSION"]), ("VX_IMPORTS", imports_text(found))):
        readme = readme.replace("@%s@" % key, value)
    left = re.search(r"@[A-Z_]+@", readme)
    if left:
        fail("README.txt.in names an unknown value " + left.group(0))
    stripped = []
    for tool, target in TOOLS:
        path = os.path.join(args.build, target)
        strip(args.strip, os.path.join(args.build, "bin", tool), path)
        stripped.append((tool, path))
    check_tools(stripped)

    files = [("vximppng.dll", open(dll, "rb").read()), ("README.txt", crlf(readme))]
    for lib in ("libpng", "zlib", "libdeflate"):
        with open(os.path.join(args.prefix, "share", "licenses", lib, "LICENSE")) as f:
            files.append(("LICENSE-%s.txt" % lib, crlf(f.read())))
    for tool, path in stripped:
        files.append(("tools/" + tool, open(path, "rb").read()))
    check_layout(files)
    sums = "".join("%s  %s\n" % (hashlib.sha256(data).hexdigest(), n) for n, data in files)
    files.append(("SHA256SUMS.txt", sums.encode()))

    archive = os.path.join(args.out, name + ".zip")
    with zipfile.ZipFile(archive, "w") as z:
        for file_name, data in files:
            entry = zipfile.ZipInfo(name + "/" + file_name, date_time=FIXED_DATE)
            entry.create_system = 0  # MS-DOS attributes, whatever system packs it
            entry.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE
            entry.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(entry, data, compresslevel=9)
    print(archive)


if __name__ == "__main__":
    main()
