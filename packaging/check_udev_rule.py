#!/usr/bin/env python3
"""Fails when a rule of the udev file opens a device to the user at the desk by its product
id alone: another maker's device with the same product id would be opened too.

Usage: check_udev_rule.py RULES_FILE
"""
import re
import sys

MATCHES_PRODUCT = r"ATTRS?\{idProduct\}=="
MATCHES_VENDOR = r"ATTRS?\{idVendor\}=="


def rules(text):
    # One rule a logical line; a backslash at the end continues it.
    joined = text.replace("\\\n", " ")
    return [line.strip() for line in joined.splitlines() if line.strip() and not line.lstrip().startswith("#")]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    with open(sys.argv[1], encoding="utf-8") as f:
        unsafe = [rule for rule in rules(f.read())
                  if "uaccess" in rule and re.search(MATCHES_PRODUCT, rule) and not re.search(MATCHES_VENDOR, rule)]
    for rule in unsafe:
        print("grants uaccess by product id under any vendor id:", rule)
    sys.exit(1 if unsafe else 0)


if __name__ == "__main__":
    main()
