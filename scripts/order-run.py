#!/usr/bin/env python3
"""Writes the linker script that gathers what a redirected run uses.

A static program's run maps its text a piece of the page cache at a time
(a window of pages around the one it touches, or the large piece that holds
it), and its zeroed data a page at a time, as it first touches each; it
unmaps it all at the exit. Code and data spread over the whole program cost
a page fault for each piece. This runs the program twice on a year: stepped
under ptrace, to see the code it executes, and under valgrind's lackey, to
see the data it touches. It then lists first:
  - in the text, the functions of the program's own that ran (each has a
    section of its own), then the library members whose code ran;
  - in the read-only data, the program's own and those members';
  - in the zeroed data, the members whose zeroed data the run touched.

usage: order-run.py PROGRAM LINK_MAP OUTPUT
"""

import bisect
import ctypes
import os
import re
import struct
import subprocess
import sys
import tempfile

# The string functions of the C library come in one member per instruction
# set, and a run uses the ones its processor picks: every likely one is
# kept, for other processors than this one.
KEPT_VARIANTS = re.compile(r"-(avx2|evex|avx512)")
VARIANT = re.compile(r"^([a-z0-9_]+)-(sse2|ssse3|sse4_1|sse4_2|avx|avx2|evex|avx512)")

INPUT_SECTION = re.compile(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)")
NAME_ONLY = re.compile(r"^ (\.\S+)\s*$")
CONTINUED = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)")
MEMBER = re.compile(r"^(?:.*/)?([^/()]+\.a)\(([^()]+)\)$")
ACCESS = re.compile(r"^ [LSM] ([0-9a-f]+),")

YEAR = b"1998\r"


class Sections:
    """The input sections the link placed, of one kind (.text, .bss), as
    (start, size, file, name), and which of them holds an address."""

    def __init__(self, map_path, kind):
        found = []
        pending = None
        with open(map_path, encoding="utf-8", errors="replace") as link_map:
            for line in link_map:
                match = INPUT_SECTION.match(line)
                if match:
                    pending = None
                    found.append((int(match.group(2), 16), int(match.group(3), 16), match.group(4), match.group(1)))
                    continue
                match = NAME_ONLY.match(line)
                if match:
                    pending = match.group(1)
                    continue
                match = CONTINUED.match(line)
                if match and pending is not None:
                    found.append((int(match.group(1), 16), int(match.group(2), 16), match.group(3), pending))
                pending = None
        self.sections = sorted(s for s in found if s[1] > 0 and (s[3] == kind or s[3].startswith(kind + ".")))
        self.starts = [s[0] for s in self.sections]

    def owner(self, address):
        index = bisect.bisect_right(self.starts, address) - 1
        if index >= 0:
            start, size, path, name = self.sections[index]
            if start <= address < start + size:
                return path, name
        return None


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
        year.write(YEAR)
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


def touched_addresses(program):
    """Every data address a redirected run reads or writes, less the load
    address, as valgrind's lackey traces them; the first instruction it
    traces is the program's entry point."""
    with open(program, "rb") as elf:
        entry = struct.unpack("<Q", elf.read(32)[24:32])[0]
    with tempfile.TemporaryDirectory() as directory:
        log = os.path.join(directory, "lackey")
        with tempfile.TemporaryFile() as year:
            year.write(YEAR)
            year.seek(0)
            subprocess.run(["valgrind", "--tool=lackey", "--trace-mem=yes", "--log-file=" + log, program],
                           stdin=year, stdout=subprocess.DEVNULL, check=True)
        base = None
        seen = set()
        with open(log, encoding="utf-8", errors="replace") as trace:
            for line in trace:
                if base is None:
                    if line.startswith("I "):
                        base = int(line.split()[1].split(",")[0], 16) - entry
                    continue
                match = ACCESS.match(line)
                if match:
                    seen.add(int(match.group(1), 16) - base)
    return seen


def pattern(path):
    match = MEMBER.match(path)
    if match:
        return "*" + match.group(1) + ":" + match.group(2)
    return "*" + os.path.basename(path)


def is_own(path):
    return "libquadrix_" in path or path.endswith("main.cpp.o")


def other_variants(hot, members):
    """The members of a hot string function's family that this processor
    did not use, for other processors."""
    families = set()
    for path in hot:
        match = MEMBER.match(path)
        variant = VARIANT.match(match.group(2)) if match else None
        if variant:
            families.add((match.group(1), variant.group(1)))
    kept = set()
    for path in members:
        match = MEMBER.match(path)
        variant = VARIANT.match(match.group(2)) if match else None
        if variant and (match.group(1), variant.group(1)) in families and KEPT_VARIANTS.search(match.group(2)) \
                and "rtm" not in match.group(2):
            kept.add(path)
    return kept - hot


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    program, map_path, output = sys.argv[1:]

    text = Sections(map_path, ".text")
    ran = {text.owner(address) for address in executed_addresses(program)}
    ran.discard(None)
    own_functions = sorted({(pattern(path), name) for path, name in ran if is_own(path)})
    libraries = {path for path, _ in ran if not is_own(path)}
    library_members = sorted({pattern(path) for path in libraries})
    # After all that ran here: the span this processor runs stays short.
    variants = sorted({pattern(path) for path in other_variants(libraries, {s[2] for s in text.sections})})

    zeroed = Sections(map_path, ".bss")
    touched = {zeroed.owner(address) for address in touched_addresses(program)}
    touched.discard(None)
    zeroed_members = sorted({pattern(path) for path, _ in touched})

    def rule(patterns, section_names):
        return "".join("    {}({})\n".format(p, section_names) for p in patterns)

    with open(output, "w", encoding="utf-8") as script:
        script.write("/* What a redirected run of the program uses, before the rest, so that a run\n"
                     " * maps few pieces of the program. Written by scripts/order-run from a run\n"
                     " * stepped under ptrace and one traced by valgrind; a function or member named\n"
                     " * here that a link lacks matches nothing. */\n")
        script.write("SECTIONS\n{\n  .text.run :\n  {\n")
        script.write("".join("    {}({})\n".format(p, name) for p, name in own_functions))
        script.write(rule(library_members, ".text .text.[!u]*"))
        # The exit runs _fini, which would otherwise sit alone past the cold
        # code; its pieces stay in their order.
        script.write("    KEEP (*(SORT_NONE(.fini)))\n")
        script.write(rule(variants, ".text .text.[!u]*"))
        # After .rodata, not before: ahead of it the linker would keep these
        # tables in the segment of the code, executable.
        script.write("  }\n}\nINSERT BEFORE .text;\n\nSECTIONS\n{\n  .rodata.run :\n  {\n")
        script.write(rule(["*libquadrix_*.a:*", "*main.cpp.o"] + library_members + variants, ".rodata .rodata.*"))
        script.write("  }\n}\nINSERT AFTER .rodata;\n\nSECTIONS\n{\n  .bss.run (NOLOAD) :\n  {\n")
        script.write(rule(zeroed_members, ".bss .bss.*"))
        script.write("  }\n}\nINSERT BEFORE .bss;\n")
    print("{}: {} functions, {} members and {} of their variants, {} with zeroed data".format(
        output, len(own_functions), len(library_members), len(variants), len(zeroed_members)))


if __name__ == "__main__":
    main()
