#!/usr/bin/env python3
"""Builds a program against corvex as the development package installs it, through pkg-config
alone, and reads a module of a running velkorsim with it. A build to an older standard than
C++20 must fail with the headers' own message.

Usage: check_installed_corvex.py BUILD_DIR SCRATCH CXX VELKORSIM CLIENT_SOURCE
"""
import os
import pathlib
import random
import re
import shutil
import subprocess
import sys


def run(argv, **options):
    return subprocess.run(argv, capture_output=True, text=True, timeout=120, **options)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__.strip().splitlines()[-1])
    build_dir, scratch, cxx, velkorsim, client_source = sys.argv[1:]
    scratch = pathlib.Path(scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    prefix = scratch / "prefix"
    installed = run(["cmake", "--install", build_dir, "--component", "development", "--prefix", str(prefix)])
    if installed.returncode != 0:
        sys.exit("cmake --install failed:\n" + installed.stderr)
    pc_files = list(prefix.glob("**/pkgconfig/corvex.pc"))
    if len(pc_files) != 1:
        sys.exit(f"the development files hold {len(pc_files)} corvex.pc")
    environment = dict(os.environ, PKG_CONFIG_PATH=str(pc_files[0].parent))
    flags = run(["pkg-config", f"--define-variable=prefix={prefix}", "--cflags", "--libs", "corvex"],
                env=environment)
    if flags.returncode != 0:
        sys.exit("pkg-config --cflags --libs corvex failed:\n" + flags.stderr)

    client = scratch / "corvex_client"
    problems = []
    for standard, builds in (("c++17", False), ("c++20", True)):
        built = run([cxx, f"-std={standard}", client_source, "-o", str(client)] + flags.stdout.split())
        if builds and built.returncode != 0:
            problems.append(f"the client does not build with -std={standard}:\n{built.stderr}")
        if not builds and "corvex needs C++20" not in built.stderr:
            problems.append(f"a build with -std={standard} does not say that corvex needs C++20:\n{built.stderr}")
    if problems:
        sys.exit("\n".join(problems))

    # An address of its own on loopback, so that the test runs beside any other.
    address = f"127.{random.randint(1, 254)}.{random.randint(0, 255)}.{random.randint(1, 254)}"
    simulator = subprocess.Popen([velkorsim, "--tcp", f"{address}:0=410@1", "--control", str(scratch / "control.sock")],
                                 stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    try:
        place = None
        for line in simulator.stdout:
            if match := re.match(r"tcp (\S+:\d+)$", line.strip()):
                place = match[1]
            if line.startswith("Serving"):
                break
        if place is None:
            sys.exit("velkorsim printed no TCP endpoint")
        read = run([str(client), f"varnholt_tcp://{place}", "1"])
        if read.returncode != 0 or not read.stdout.startswith("inputs 1-8 of slave 1:"):
            sys.exit(f"the client could not read the simulated module:\n{read.stdout}{read.stderr}")
    finally:
        simulator.terminate()
        simulator.wait(timeout=10)
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
