#!/usr/bin/env python3
"""Writes the linker script that gathers the code a run executes.

A static program's run maps its text a piece of the page cache at a time
(a window of pages around the one it touches, or the large piece that holds
it), and unmaps it all at the exit: code spread over the whole text costs a
page fault for each piece. This steps the program through one run, finds
the archive members whose code ran, and lists them first in the text and
read-only data, so that a run touches a few pieces instead of most of them.

usage: order-run.py PROGRAM LINK_MAP OUTPUT
"""

import bisect
import collections
import ctypes
import os
import re
import subprocess
import sys
import tempfile

# The string functions of the C library come in one member per instruction
# set, and a run uses the ones its processor picks: every likely one is
# kept, for other processors than this one.
KEPT_VARIANTS = re.compile(r"-(avx2|evex|avx512)")
VARIANT = re.compile(r"^([a-z0-9_]+)-(sse2|ssse3|sse4_1|sse4_2|avx|avx2|evex|avx512)")

INPUT_SECTION = re.compile(r"^ (\.text\S*|\.rodata\S*)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)")
NAME_ONLY = re.compile(r"^ (\.text\S*|\.rodata\S*)\s*$")
CONTINUED = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)")
MEMBER = re.compile(r"^(?:.*/)?([^/()]+\.a)\(([^()]+)\)$")


def input_sections(map_path):
    """(start, size, file) of each text input section the link placed."""
    sections = []
    pending = None
    with open(map_path, encoding="utf-8", errors="replace") as link_map:
        for line in link_map:
            match = INPUT_SECTION.match(line)
            if match:
                pending = None
                if match.group(1).startswith(".text"):
                    sections.append((int(match.group(2), 16), int(match.group(3), 16), match.group(4)))
                continue
            match = NAME_ONLY.match(line)
            if match:
                pending = match.group(1)
                continue
            match = CONTINUED.match(line)
            if match and pending is not None and pending.startswith(".text"):
                sections.append((int(match.group(1), 16), int(match.group(2), 16), match.group(3)))
            pending = None
    return sorted(section for section in sections if section[1] > 0)


def executed_addresses(program):
    """Every instruction address a redirected run executes, less the load
    address: the program stepped one instruction at a time under ptrace, on
    this processor, so that its own choices of string functions and its own
    start-up (the vDSO's lookup) are seen."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.restype = ctypes.c_long
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    traceme, peekuser, singlestep = 0, 3, 9
    rip_offset = 16 * 8  # struct user_regs_struct on x86-64

    with tempfile.TemporaryFile() as year:
        year.write(b"1998\r")
        year.seek(0)
        child = subprocess.Popen([program], stdin=year, stdout=subprocess.DEVNULL,
                                 preexec_fn=lambda: libc.ptrace(traceme, 0, None, None))
    _, status = os.waitpid(child.pid, 0)
    with open("/proc/{}/maps".format(child.pid), encoding="utf-8") as maps:
        real = os.path.realpath(program)
        base = min(int(line.split("-")[0], 16) for line in maps if line.rstrip().endswith(real))
    seen = set()
    while os.WIFSTOPPED(status):
        address = libc.ptrace(peekuser, child.pid, ctypes.c_void_p(rip_offset), None)
        seen.add((address & 0xFFFFFFFFFFFFFFFF) - base)
        libc.ptrace(singlestep, child.pid, None, None)
        _, status = os.waitpid(child.pid, 0)
    return seen


def owner(sections, starts, address):
    index = bisect.bisect_right(starts, address) - 1
    if index >= 0:
        start, size, path = sections[index]
        if start <= address < start + size:
            return path
    return None


def pattern(path):
    match = MEMBER.match(path)
    if match:
        return "*" + match.group(1) + ":" + match.group(2)
    return "*" + os.path.basename(path)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    program, map_path, output = sys.argv[1:]
    sections = input_sections(map_path)
    starts = [section[0] for section in sections]
    hot = {owner(sections, starts, address) for address in executed_addresses(program)}
    hot.discard(None)

    # Every member of a hot string function's family, for other processors.
    members = {path for _, _, path in sections}
    families = set()
    for path in hot:
        match = MEMBER.match(path)
        variant = VARIANT.match(match.group(2)) if match else None
        if variant:
            families.add((match.group(1), variant.group(1)))
    for path in members:
        match = MEMBER.match(path)
        variant = VARIANT.match(match.group(2)) if match else None
        if variant and (match.group(1), variant.group(1)) in families and KEPT_VARIANTS.search(match.group(2)) \
                and "rtm" not in match.group(2):
            hot.add(path)

    # The program's own code runs nearly whole: all of it, whatever the run.
    own = [p for p in sorted({pattern(path) for path in hot}) if "libquadrix_" not in p]
    listed = ["*libquadrix_*.a:*", "*main.cpp.o"] + [p for p in own if p != "*main.cpp.o"]

    def rule(section_names):
        return "".join("    {}({})\n".format(p, section_names) for p in listed)

    with open(output, "w", encoding="utf-8") as script:
        script.write("/* The code and read-only data that a redirected run of the program uses,\n"
                     " * before the rest, so that a run maps few pieces of the text. Written by\n"
                     " * scripts/order-run from a run stepped under ptrace; a member named here that a\n"
                     " * link lacks matches nothing. */\n"
                     "SECTIONS\n{\n  .text.run :\n  {\n")
        script.write(rule(".text .text.[!u]*"))
        script.write("  }\n}\nINSERT BEFORE .text;\n\nSECTIONS\n{\n  .rodata.run :\n  {\n")
        script.write(rule(".rodata .rodata.*"))
        script.write("  }\n}\nINSERT BEFORE .rodata;\n")
    print("{}: {} inputs".format(output, len(listed)))


if __name__ == "__main__":
    main()
