#!/usr/bin/env python3
"""Checks what a shell relies on in the PE tables of the module, the API
library and the shell (packaging/peimage.py): the module exports exactly
initModule, initModuleEx and quitModule, undecorated, as ordinals 1, 2 and
3; it imports AddImageFilter and RemoveImageFilter from vxapi.dll, and
otherwise only system DLLs. --exceptions is the build's exception ABI: with
msvc no file imports a toolchain DLL (each is one file to copy); with gnu
all three share libgcc_s_dw2-1.dll. Neither DLL imports what a threads
library would bring into the shell's process: a vectored exception handler
for the whole process, or the functions that suspend and inspect other
threads.

The checks run on the images as they ship: each file stripped (--strip)
into --work by packaging/make_package.py's own strip. Every image is
built for ASLR and DEP (DYNAMIC_BASE with its relocations, NX_COMPAT) and
has no section both writable and executable, nor a shared writable one. An
image whose code registers SEH frames (writes fs:[0], as the shell's
Microsoft-ABI catch does under msvc) must not carry NO_SEH; the module and
the API library register none and must carry it. The module's frames are
guarded (-fstack-protector-strong, seen in its code by --objdump -d, not in
a symbol): one guard word in .data, loaded into the frame by at least
MIN_PROTECTED functions (about 140: libpng's, zlib's and ours) and compared
on the way out, every failed comparison going to one function that ends the
process with the fast-fail interrupt or with status 0xC0000409, never by
raising anything.

Usage: check_pe_tables.py --objdump OBJDUMP --strip STRIP --work DIR
           --exceptions msvc|gnu --module DLL --api DLL --shell EXE
"""
import argparse
import collections
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging"))
import make_package  # noqa: E402
import peimage  # noqa: E402

EXPORTS = [("initModule", 1), ("initModuleEx", 2), ("quitModule", 3)]
FROM_API = ["AddImageFilter", "RemoveImageFilter"]
RUNTIME_DLLS = {"gnu": ["libgcc_s_dw2-1.dll"], "msvc": []}
FORBIDDEN = {"AddVectoredExceptionHandler", "SuspendThread", "ResumeThread", "GetThreadContext",
             "SetThreadContext"}
# Fewer guarded functions than this: libpng (about 110 of the 140) or a good
# part of our code lost its flag.
MIN_PROTECTED = 100
# How far a mismatch branch may run before its call, the failure function
# before its fast-fail, and its start before a call that leads to it (one
# failure shared with the checked copies').
BRANCH_LENGTH, FAILURE_LENGTH, FAILURE_START = 6, 40, 4


def strip_copy(strip, work, path):
    """A copy of path in work, stripped as the package strips it."""
    os.makedirs(work, exist_ok=True)
    copy = os.path.join(work, os.path.basename(path))
    make_package.strip(strip, path, copy)
    return copy


class Code:
    """The disassembly of an image: its instructions in order, each as
    (address, text), and where each address stands among them."""

    def __init__(self, objdump, path):
        listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", path], check=True,
                                 capture_output=True, text=True).stdout
        self.lines = [(int(m.group(1), 16), m.group(2).strip()) for m in
                      re.finditer(r"^ *([0-9a-f]+):\t(.+)$", listing, re.M)]
        self.at = {address: i for i, (address, _) in enumerate(self.lines)}

    def after(self, address, count):
        """The texts of count instructions from address on."""
        start = self.at.get(address)
        return [] if start is None else [text for _, text in self.lines[start:start + count]]


def call_target(texts):
    """The address the first call among texts goes to, or None."""
    for text in texts:
        match = re.match(r"call +0x([0-9a-f]+)", text)
        if match:
            return int(match.group(1), 16)
    return None


def check_protector(image, code, fail):
    """The stack protector in the module's code: the guard's address is the
    one most compared against ("sub 0xADDRESS,%reg" after reloading the
    frame's copy), it lies in .data, it is loaded as often as there are
    protected functions, and the branch taken on a mismatch calls the
    failure. Returns how many functions load the guard."""
    name = os.path.basename(image.path)
    compares = collections.Counter(int(m.group(1), 16) for _, text in code.lines
                                   for m in [re.match(r"sub +0x([0-9a-f]+),%e", text)] if m)
    if not compares:
        fail("%s: no stack protector's comparison in its code" % name)
        return 0
    guard = compares.most_common(1)[0][0]
    loaded = sum(1 for _, text in code.lines if re.match(r"mov +0x%x,%%e" % guard, text))
    if loaded < MIN_PROTECTED:
        fail("%s: %d functions load the guard 0x%x, fewer than %d" % (name, loaded, guard, MIN_PROTECTED))
    section = image.section_at(guard - image.image_base)
    if not section or section.name != ".data":
        fail("%s: the guard 0x%x is not in .data" % (name, guard))
    # Every mismatch branch (the jne right after a comparison) leads to a
    # call of one failure function.
    targets = set()
    for (_, text), (_, following) in zip(code.lines, code.lines[1:]):
        match = re.match(r"jne +0x([0-9a-f]+)", following)
        if match and re.match(r"sub +0x%x,%%e" % guard, text):
            targets.add(int(match.group(1), 16))
    failures = set()
    for target in sorted(targets):
        called = call_target(code.after(target, BRANCH_LENGTH))
        if called is None:
            fail("%s: the mismatch branch at 0x%x calls nothing" % (name, target))
        else:
            failures.add(called)
    if len(failures) != 1:
        fail("%s: the mismatch branches call %s, not one failure function"
             % (name, ", ".join("0x%x" % f for f in sorted(failures)) or "nothing"))
        return loaded
    failure = failures.pop()
    body = code.after(failure, FAILURE_LENGTH)
    if not any(re.match(r"int +\$0x29", t) for t in body):
        failure = call_target(code.after(failure, FAILURE_START)) or failure
        body = code.after(failure, FAILURE_LENGTH)
    if not (any(re.match(r"int +\$0x29", t) for t in body) and any("$0xc0000409" in t for t in body)):
        fail("%s: the failure at 0x%x neither fast-fails nor ends with 0xc0000409" % (name, failure))
    return loaded


def check_tables(module, api, shell, runtime_dlls, fail):
    """The names, exports and imports. Returns the module's imported DLLs
    and its functions from vxapi.dll."""
    for image in (module, api, shell):
        if os.path.basename(image.path).startswith("lib"):
            fail("%s: named with a lib prefix" % os.path.basename(image.path))
    if module.exports is None:
        fail("no export table")
    elif module.exports != EXPORTS:
        fail("exports are %s, not %s" % (exports_text(module.exports), exports_text(EXPORTS)))
    dlls = module.imported_dlls()
    for dll in dlls:
        known = dll.lower() in make_package.SYSTEM_DLLS or dll == "vxapi.dll" or dll in runtime_dlls
        if not known:
            fail("the module imports " + dll)
    for needed in ["vxapi.dll"] + runtime_dlls:
        if needed not in dlls:
            fail("the module does not import " + needed)
    for image in (module, api):
        for dll, function in image.imports:
            if function in FORBIDDEN:
                fail("%s imports %s:%s" % (os.path.basename(image.path), dll, function))
    from_api = sorted(function for dll, function in module.imports if dll == "vxapi.dll")
    if from_api != FROM_API:
        fail("from vxapi.dll the module imports %s, not %s" % (";".join(from_api), ";".join(FROM_API)))
    # The API library and the shell link the C++ runtime in; with gnu they
    # share the module's unwinder.
    for image in (api, shell):
        name = os.path.basename(image.path)
        imported = image.imported_dlls()
        for dll in imported:
            if re.match(r"libstdc\+\+|libwinpthread|libgcc", dll) and dll not in runtime_dlls:
                fail("%s imports %s" % (name, dll))
        for needed in runtime_dlls:
            if needed not in imported:
                fail("%s does not share %s" % (name, needed))
    return dlls, from_api


def check_hardening(image, code, role, fail):
    """ASLR, DEP, the sections and SEH of one stripped image: role is
    "module", "api" or "shell"."""
    name = os.path.basename(image.path)
    for flag in ("DYNAMIC_BASE", "NX_COMPAT"):
        if flag not in image.dll_flags:
            fail("%s: no %s" % (name, flag))
    if not image.relocations:
        fail("%s: no base relocations" % name)
    for section in image.sections:
        if section.executable and section.writable:
            fail("%s: section %s is writable and executable" % (name, section.name))
        if section.shared and section.writable:
            fail("%s: section %s is shared and writable" % (name, section.name))
    registrations = sum(1 for _, text in code.lines if text.endswith(",%fs:0x0"))
    no_seh = "NO_SEH" in image.dll_flags
    if registrations and no_seh:
        fail("%s: carries NO_SEH but registers SEH frames" % name)
    elif not registrations and not no_seh and role != "shell":
        fail("%s: registers no SEH frame but lacks NO_SEH" % name)
    if role == "module" and registrations:
        fail("%s: registers SEH frames" % name)


def exports_text(exports):
    return ";".join("%s@%d" % export for export in exports)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--objdump", "--strip", "--work", "--module", "--api", "--shell"):
        parser.add_argument(option, required=True)
    parser.add_argument("--exceptions", required=True, choices=sorted(RUNTIME_DLLS))
    args = parser.parse_args()
    failures = []
    fail = failures.append
    # From here on the images are the stripped copies.
    try:
        roles = {role: peimage.PeImage(strip_copy(args.strip, args.work, path))
                 for role, path in (("module", args.module), ("api", args.api), ("shell", args.shell))}
    except peimage.PeImageError as error:
        sys.exit("PE tables: %s" % error)
    module = roles["module"]
    dlls, from_api = check_tables(module, roles["api"], roles["shell"], RUNTIME_DLLS[args.exceptions], fail)
    hardening = []
    for role, image in roles.items():
        code = Code(args.objdump, image.path)
        check_hardening(image, code, role, fail)
        hardening.append("%s [%s]" % (os.path.basename(image.path), ";".join(image.dll_flags)))
        if role == "module":
            protected = check_protector(image, code, fail)
    if failures:
        sys.exit("PE tables:" + "".join("\n  " + f for f in failures))
    print("exports %s; imports %s; from vxapi.dll %s"
          % (exports_text(module.exports), ";".join(dlls), ";".join(from_api)))
    print("stripped: %s; %d functions guarded in the module" % (", ".join(hardening), protected))


if __name__ == "__main__":
    main()
