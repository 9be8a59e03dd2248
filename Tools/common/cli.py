# SPDX-License-Identifier: BSD-2-Clause-Patent
"""What every Python tool of the tree shares at its edge: one line on stderr (`tool: message`) and exit 2
for an argument or an input it cannot use, never a traceback; bounded reads of regular files only; and
SIGTERM or SIGINT turned into exit 128+signal once the tool's own `finally` blocks have run (so a child
process it started is ended, a temporary folder removed).

    import cli
    def main(argv=None):
        args = cli.ArgumentParser(description=...).parse_args(argv)
        data = cli.read_bytes(args.image, cli.IMAGE_LIMIT)
        ...
    if __name__ == "__main__":
        cli.run(main, "tool")

Exit status of run(): what main returns; 2 for Refused, OSError, UnicodeError, struct.error, ValueError,
RecursionError, lzma.LZMAError; 3 when memory runs out; 128+signal on SIGTERM or SIGINT.
"""
import argparse
import lzma
import os
import signal
import stat
import struct
import sys

# Bounds for whole-file reads: far above anything the tree makes (images of tens of KiB, flash images of
# 4 MiB, maps and logs of a few MiB), far below what would take the machine's memory.
IMAGE_LIMIT = 64 << 20
TEXT_LIMIT = 16 << 20

_tool = [os.path.splitext(os.path.basename(sys.argv[0] or "tool"))[0]]


class Refused(Exception):
    """An input or argument the tool cannot use; its text is the line to show after `tool: `."""

    def __init__(self, what, problem=None):
        super().__init__(str(what) if problem is None else "%s: %s" % (what, problem))


class Interrupted(BaseException):
    """SIGTERM or SIGINT arrived: unwinds through the tool's finally blocks to run()."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def tool_name():
    return _tool[0]


def say(message):
    """One line on stderr in the tool's name; a newline in the message would make it two."""
    text = str(message).replace("\n", " ").strip()
    sys.stderr.write("%s: %s\n" % (_tool[0], text))
    sys.stderr.flush()


def fail(message, status=2):
    say(message)
    raise SystemExit(status)


class ArgumentParser(argparse.ArgumentParser):
    """argparse whose errors are one line, `tool: message`, and exit 2."""

    def error(self, message):
        fail(message)


def _open_regular(path, limit):
    try:
        # O_NONBLOCK: opening a FIFO must not wait for a writer before it can be refused.
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    except OSError as e:
        raise Refused(path, "cannot read: %s" % (e.strerror or e))
    info = os.fstat(fd)
    if stat.S_ISDIR(info.st_mode):
        os.close(fd)
        raise Refused(path, "is a directory, not a file")
    if not stat.S_ISREG(info.st_mode):
        os.close(fd)
        raise Refused(path, "not a regular file")
    if info.st_size > limit:
        os.close(fd)
        raise Refused(path, "%d bytes, more than the %d this tool reads" % (info.st_size, limit))
    os.set_blocking(fd, True)
    return os.fdopen(fd, "rb")


def read_bytes(path, limit=IMAGE_LIMIT):
    """The bytes of a regular file of at most limit bytes; Refused for anything else."""
    with _open_regular(path, limit) as f:
        try:
            data = f.read(limit + 1)
        except OSError as e:
            raise Refused(path, "cannot read: %s" % (e.strerror or e))
    if len(data) > limit:  # grew while read
        raise Refused(path, "more than the %d bytes this tool reads" % limit)
    return data


def read_text(path, limit=TEXT_LIMIT):
    """A regular file's text, UTF-8; Refused for a file that is not, or is too large."""
    data = read_bytes(path, limit)
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as e:
        line = data.count(b"\n", 0, e.start) + 1
        raise Refused(path, "not UTF-8 text (line %d, byte offset %d)" % (line, e.start))


def describe(e):
    """One line for an exception that escaped a tool."""
    if isinstance(e, OSError):
        where = e.filename if e.filename is not None else None
        text = e.strerror or str(e) or type(e).__name__
        return "%s: %s" % (where, text) if where is not None else text
    if isinstance(e, RecursionError):
        return "input nested too deeply to process"
    if isinstance(e, UnicodeError):
        return "text that is not UTF-8: %s" % e
    if isinstance(e, struct.error):
        return "input cut short or malformed: %s" % e
    return str(e) or type(e).__name__


def _on_signal(signum, _frame):
    raise Interrupted(signum)


def run(main, tool=None, argv=None):
    """Runs main(argv) and exits with its status (0 for None), turning every failure into one line."""
    if tool:
        _tool[0] = tool
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, _on_signal)
    try:
        status = main(argv) if argv is not None else main()
    except Interrupted as e:
        # The finally blocks on the way here have ended what the tool started; the handlers stay, so a
        # second signal during this line cannot bring a traceback.
        say("stopped by signal %d" % e.signum)
        status = 128 + e.signum
    except Refused as e:
        say(e)
        status = 2
    except MemoryError:
        say("out of memory")
        status = 3
    except (OSError, UnicodeError, struct.error, ValueError, RecursionError, lzma.LZMAError) as e:
        say(describe(e))
        status = 2
    sys.exit(status or 0)
