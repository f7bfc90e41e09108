"""The sign-outs that the classroom service's database could not take when they happened: a
file of the data folder ("revoked-sign-ins") that holds the digests of sign-ins and tokens
removed while the database was read-only (a disk without room) or while another program held
its write lock, so that a sign-out answered as done never comes back after a stop, a kill and
a restart. The store takes them into the database as soon as it can and empties the file; a
start reads them before it takes up any sign-in.

The file is made at full size while the disk has room and is then only written in place (a
line "TABLE DIGEST" after the last one, then flushed to the disk): writing into it needs no
room that the disk no longer has. The rest of the file is zero bytes. A line cut short by a
kill was never answered as kept and is not read.

Python's standard library only; readable without the rest of the service.
"""

import errno
import os
import re
import stat

from folder_safety import CLOEXEC, NOFOLLOW, create_in

NAME = "revoked-sign-ins"
# Room for about 800 sign-outs made while the database cannot take them.
SIZE = 64 * 1024
LINE = re.compile(rb"([a-z_]{1,32}) ([0-9a-f]{64})")


class Revocations:
    """The file of one data folder (through the descriptor of the data folder, never following
    a link), held open for the service's life. Not thread-safe: the store's lock guards it."""

    def __init__(self, folder_fd, tables, make):
        """Reads what the file holds; with make (the disk has room), makes the file at full
        size when it is missing or short. OSError when a link or anything but a regular file
        stands at its name."""
        self.tables = tables
        self.handle = None
        # table -> the digests the file holds; where the next line goes.
        self.held = {table: set() for table in tables}
        self.end = self.used = 0
        # Whether it can be written (a file system mounted read-only lets it be read only).
        self.writable = True
        if make:
            self.made(folder_fd)
        try:
            try:
                self.handle = os.open(NAME, os.O_RDWR | NOFOLLOW | CLOEXEC, dir_fd=folder_fd)
            except OSError as error:
                if error.errno not in (errno.EROFS, errno.EACCES, errno.EPERM):
                    raise
                self.handle = os.open(NAME, os.O_RDONLY | NOFOLLOW | CLOEXEC, dir_fd=folder_fd)
                self.writable = False
        except FileNotFoundError:
            return
        if not stat.S_ISREG(os.fstat(self.handle).st_mode):
            os.close(self.handle)
            self.handle = None
            raise OSError(errno.EINVAL, f"{NAME} is no file of its own")
        content = os.pread(self.handle, SIZE, 0)
        used = content.find(b"\0")
        used = len(content) if used < 0 else used
        for line in content[:used].split(b"\n")[:-1]:
            match = LINE.fullmatch(line)
            if match and match.group(1).decode() in self.held:
                self.held[match.group(1).decode()].add(match.group(2).decode())
        # Whatever follows the last whole line is written over (a line a kill cut short).
        self.end = content.rfind(b"\n", 0, used) + 1
        self.used = used
        if make and os.fstat(self.handle).st_size < SIZE:
            self.fill_to_size()

    @staticmethod
    def made(folder_fd):
        """Makes the file at full size under a temporary name and puts it in place, when none
        is there."""
        try:
            os.stat(NAME, dir_fd=folder_fd, follow_symlinks=False)
            return
        except FileNotFoundError:
            pass
        temporary = NAME + ".new"
        try:
            os.remove(temporary, dir_fd=folder_fd)
        except FileNotFoundError:
            pass
        handle = create_in(folder_fd, temporary, 0o600)
        try:
            os.write(handle, b"\0" * SIZE)
            os.fsync(handle)
        except OSError:
            os.close(handle)
            os.remove(temporary, dir_fd=folder_fd)
            raise
        os.close(handle)
        os.rename(temporary, NAME, src_dir_fd=folder_fd, dst_dir_fd=folder_fd)
        os.fsync(folder_fd)

    def fill_to_size(self):
        size = os.fstat(self.handle).st_size
        os.pwrite(self.handle, b"\0" * (SIZE - size), size)
        os.fsync(self.handle)

    def pending(self):
        """[(table, digest)] of what the file holds."""
        return [(table, digest) for table, digests in self.held.items() for digest in sorted(digests)]

    def add(self, table, digests):
        """Writes the digests removed from the table and flushes them to the disk; True when
        they are kept so, False when the file is missing, full or cannot be written."""
        fresh = [d for d in dict.fromkeys(digests) if d not in self.held[table]]
        if not fresh:
            return True
        if self.handle is None or not self.writable:
            return False
        lines = b"".join(f"{table} {digest}\n".encode() for digest in fresh)
        if self.end + len(lines) > SIZE:
            return False
        try:
            os.pwrite(self.handle, lines, self.end)
            os.fsync(self.handle)
        except OSError:
            # What was written is no whole line that was answered as kept: it is written over.
            return False
        self.end += len(lines)
        self.used = max(self.used, self.end)
        self.held[table].update(fresh)
        return True

    def clear(self):
        """Empties the file once the database holds what it held (a kill before this leaves
        it to be taken again, which changes nothing)."""
        if self.handle is None or not self.writable or self.used == 0:
            return
        try:
            os.pwrite(self.handle, b"\0" * self.used, 0)
            os.fsync(self.handle)
        except OSError:
            return
        self.end = self.used = 0
        for digests in self.held.values():
            digests.clear()

    def close(self):
        if self.handle is not None:
            os.close(self.handle)
            self.handle = None
