#!/usr/bin/env python3
"""Runs the shell sessions of a guide and compares what they print.

A session is a ```console block: lines "$ COMMAND" followed by the lines the
command prints (standard output and error together). A line "..." stands for
any number of lines, and a last line "[exit N]" for the command's exit status,
which is 0 when none is given; trailing blanks of a line are not compared. The commands of one guide run one after the
other as a reader types them into one shell: from a temporary folder that
links the repository's "tests" and "tools" folders, each in the folder the one before it
left, with the programs' folders on the PATH, HOME set to the temporary
folder (so "~/index" lands there, and its path is compared as "~") and PORT
set to a free port.

    doc_sessions.py GUIDE PROGRAM_FOLDERS REPOSITORY   (folders joined by ":")
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile


def sessions(text):
    """The commands of the guide, each with its expected lines and status."""
    for block in re.findall(r"```console\n(.*?)```", text, re.S):
        command = None
        for line in block.splitlines():
            if line.startswith("$ "):
                if command:
                    yield command
                command = {"command": line[2:], "expect": [], "status": 0}
            elif command is None:
                raise SystemExit("a console block must start with '$ ': " + line)
            elif re.fullmatch(r"\[exit (\d+)\]", line):
                command["status"] = int(line[6:-1])
            else:
                command["expect"].append(line.rstrip())
        if command:
            yield command


def matches(expect, lines):
    """Whether the lines are the expected ones, "..." matching any run."""
    if not expect:
        return not lines
    if expect[0] == "...":
        return any(matches(expect[1:], lines[at:]) for at in range(len(lines) + 1))
    return bool(lines) and expect[0] == lines[0] and matches(expect[1:], lines[1:])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return str(s.getsockname()[1])


def main(guide, program_folders, repository):
    text = open(guide, encoding="utf-8").read()
    commands = list(sessions(text))
    if not commands:
        raise SystemExit(guide + " has no console sessions")
    work = tempfile.mkdtemp()
    for folder in ("tests", "tools"):
        os.symlink(os.path.join(repository, folder), os.path.join(work, folder))
    folders = [os.path.abspath(f) for f in program_folders.split(os.pathsep)]
    env = dict(os.environ, PATH=os.pathsep.join(folders + [os.environ["PATH"]]), HOME=work, PORT=free_port(),
               LC_ALL="C.UTF-8")
    failures = 0
    folder = work
    left_in = os.path.join(work, ".folder")
    try:
        for c in commands:
            keep_folder = "trap 'pwd > \"%s\"' EXIT\n" % left_in
            run = subprocess.run(["bash", "-c", keep_folder + c["command"]], cwd=folder, env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            if os.path.exists(left_in):
                folder = open(left_in).read().strip()
            # The temporary folder is HOME: a path in it is shown as the reader's "~/...".
            lines = [line.rstrip().replace(work, "~") for line in run.stdout.decode("utf-8", "replace").splitlines()]
            if run.returncode != c["status"] or not matches(c["expect"], lines):
                failures += 1
                print("FAILED: $ " + c["command"])
                print("  expected (exit %d):" % c["status"])
                print("".join("    " + line + "\n" for line in c["expect"]), end="")
                print("  got (exit %d):" % run.returncode)
                print("".join("    " + line + "\n" for line in lines), end="")
        print("%d of %d commands of %s as documented" % (len(commands) - failures, len(commands), guide))
    finally:
        # A server a failing session left running.
        pid = os.path.join(work, "server.pid")
        if os.path.exists(pid):
            try:
                os.kill(int(open(pid).read()), signal.SIGTERM)
            except (ValueError, ProcessLookupError):
                pass
        shutil.rmtree(work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
