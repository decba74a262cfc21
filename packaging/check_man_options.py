#!/usr/bin/env python3
"""Fails when a program's --help and its man page name different options.

Usage: check_man_options.py PROGRAM MAN_PAGE
"""
import re
import subprocess
import sys

# --long, -x and the updaters' /x= forms, where they start a word.
OPTION = re.compile(r"(?:^|(?<=[\s\[(|,]))(--?[A-Za-z][A-Za-z0-9-]*|/[a-z]=)")


def options(text):
    return set(OPTION.findall(text))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    program, man_page = sys.argv[1:]
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=30).stdout
    with open(man_page, encoding="utf-8") as f:
        page = re.sub(r"\\f[BIR]", "", f.read()).replace("\\-", "-").replace("\\e", "\\")
    in_help, in_page = options(help_text), options(page)
    problems = [f"--help names {o} but the man page does not" for o in sorted(in_help - in_page)]
    problems += [f"the man page names {o} but --help does not" for o in sorted(in_page - in_help)]
    if not in_help:
        problems.append(f"{program} --help names no option")
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
