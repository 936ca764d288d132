#!/usr/bin/python3
"""Checks that tolven-convert --help and its manual page name the same options.

usage: check_man_options.py TOLVEN_CONVERT MAN_PAGE

Both lists are read from the documents themselves, so the check keeps working as options are
added: from --help, the option column of every line that starts with blanks and a dash; from the
manual page, the tag line of every .TP entry under OPTIONS (roff writes a dash as \\-).
"""
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])--?[A-Za-z0-9][\w-]*")


def help_options(convert):
    text = subprocess.run([convert, "--help"], check=True, capture_output=True, text=True).stdout
    options = set()
    for line in text.splitlines():
        match = re.match(r"\s+(-\S.*?)(\s{2,}|$)", line)
        if match:
            options.update(OPTION.findall(match.group(1)))
    return options


def man_options(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    options = set()
    section = None
    for i, line in enumerate(lines):
        if line.startswith(".SH"):
            section = line[3:].strip().strip('"')
        elif section == "OPTIONS" and line.startswith(".TP") and i + 1 < len(lines):
            tag = re.sub(r"\\f[BIRP]", "", lines[i + 1]).replace("\\-", "-")
            options.update(OPTION.findall(tag))
    return options


def main():
    convert, page = sys.argv[1], sys.argv[2]
    in_help, in_man = help_options(convert), man_options(page)
    if not in_help:
        print("check_man_options: --help lists no options", file=sys.stderr)
        return 1
    ok = True
    for name, missing in (("the manual page", in_help - in_man), ("--help", in_man - in_help)):
        if missing:
            print(f"check_man_options: {name} lacks {' '.join(sorted(missing))}", file=sys.stderr)
            ok = False
    if ok:
        print(f"check_man_options: --help and {page} both name {' '.join(sorted(in_help))}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
