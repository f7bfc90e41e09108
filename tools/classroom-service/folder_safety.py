"""What keeps the classroom service inside its data folder: the places it writes must be its
own (no symbolic link, no mount point in place of a folder or a file name it writes), the
files it writes are created without following links, and one service holds a data folder by a
lock on the folder itself, which no cleaner removes.

Python's standard library only; readable without the rest of the service.
"""

import errno
import fcntl
import os
import stat

# The folders the service writes in, and the file names it writes in the data folder itself
# (the database with its journal files, its name and its temporary, its locks, the temporary
# files of earlier versions, the sign-outs the database could not take and its temporary).
WRITTEN_FOLDERS = ("uploads", "published", "set-aside", "programs")
WRITTEN_FILES = ("classroom.sqlite3", "classroom.sqlite3-wal", "classroom.sqlite3-shm", "classroom.sqlite3-journal",
                 "classroom.sqlite3.recovering", "classroom.sqlite3.recovered",
                 "service.json", "service.json.new", ".service.lock", ".programs.lock",
                 "records.json.new", "published.json.new", "revoked-sign-ins", "revoked-sign-ins.new")
# Folders whose every entry the service may write or remove at its start (the files of the
# programs it waits for); the folders of files are written only under fresh names.
LISTED_FOLDERS = ("programs",)

NOFOLLOW = getattr(os, "O_NOFOLLOW", 0)
CLOEXEC = getattr(os, "O_CLOEXEC", 0)
FOLDER_FLAGS = os.O_RDONLY | getattr(os, "O_DIRECTORY", 0) | NOFOLLOW | CLOEXEC


class FolderAt:
    """A descriptor of a folder reached from a folder's descriptor one name at a time,
    following no link at any step (a link, or a file, in place of a name raises OSError); made
    when missing with make. Closed at the end of a with block."""

    def __init__(self, parent, *names, make=False):
        self.fd = None
        if not isinstance(parent, int):
            # Never a name relative to the working folder.
            raise OSError(errno.EBADF, "no folder to reach the names from")
        handle = parent
        try:
            for name in names:
                if make:
                    try:
                        os.mkdir(name, 0o777, dir_fd=handle)
                    except FileExistsError:
                        pass
                opened = os.open(name, FOLDER_FLAGS, dir_fd=handle)
                if handle != parent:
                    os.close(handle)
                handle = opened
        except BaseException:
            if handle != parent:
                os.close(handle)
            raise
        self.fd = os.dup(handle) if handle == parent else handle

    def __enter__(self):
        return self.fd

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


def open_regular(folder_fd, *names):
    """The file (binary, for reading) at names under the folder of folder_fd, each folder
    reached one at a time without following a link; OSError when a name is no plain name of
    that folder, or a link or anything but a regular file (a named pipe, a device, a folder)
    stands at the last name: such a name is never opened (a named pipe would hold the reader
    until something wrote into it)."""
    *folders, name = names
    if not all(isinstance(n, str) and n not in ("", ".", "..") and "/" not in n and "\0" not in n for n in names):
        raise OSError(errno.ENOENT, "no plain file name")
    with FolderAt(folder_fd, *folders) as folder:
        status = os.stat(name, dir_fd=folder, follow_symlinks=False)
        if not stat.S_ISREG(status.st_mode):
            raise OSError(errno.ELOOP if stat.S_ISLNK(status.st_mode) else errno.EINVAL,
                          f"{name} is no file of its own")
        # Without waiting, should a named pipe have taken the name since.
        handle = os.open(name, os.O_RDONLY | NOFOLLOW | CLOEXEC | os.O_NONBLOCK | getattr(os, "O_NOCTTY", 0),
                         dir_fd=folder)
    try:
        if not stat.S_ISREG(os.fstat(handle).st_mode):
            raise OSError(errno.EINVAL, f"{name} is no file of its own")
        os.set_blocking(handle, True)
        return os.fdopen(handle, "rb")
    except BaseException:
        os.close(handle)
        raise


def open_folder(path):
    """A descriptor of the folder at path (held for the life of the service: every name it
    writes is reached from it)."""
    return os.open(path, os.O_RDONLY | getattr(os, "O_DIRECTORY", 0) | CLOEXEC)


def create_in(folder_fd, name, mode=0o666, flags=os.O_WRONLY):
    """A descriptor of a new file name in the folder of folder_fd, never through a link
    (FileExistsError when anything, a link too, has that name)."""
    return os.open(name, flags | os.O_CREAT | os.O_EXCL | NOFOLLOW | CLOEXEC, mode, dir_fd=folder_fd)


def not_a_link(folder_fd, name):
    """OSError naming name when a symbolic link stands in its place in the folder of folder_fd."""
    try:
        status = os.stat(name, dir_fd=folder_fd, follow_symlinks=False)
    except FileNotFoundError:
        return
    if stat.S_ISLNK(status.st_mode):
        raise OSError(errno.ELOOP, f"{name} is a symbolic link; the service writes it only as its own file")


def entry_status(path):
    """What lstat says of path: (status, None); (None, None) when nothing is there; (None, an
    error text naming it) when it cannot be read."""
    try:
        return os.lstat(path), None
    except FileNotFoundError:
        return None, None
    except OSError as error:
        return None, f"{path} cannot be read: {error.strerror or error}"


def present_entries(folder, names):
    """([(name, path, status)] of the names that are there in folder, as lstat sees them, in
    the order given; None) or (None, an error text naming the first that cannot be read)."""
    present = []
    for name in names:
        path = os.path.join(folder, name)
        status, error = entry_status(path)
        if error is not None:
            return None, error
        if status is not None:
            present.append((name, path, status))
    return present, None


def unescape_mount_path(text):
    """A path of /proc/self/mountinfo, whose blanks, tabs, line ends and backslashes are
    written as backslash and three octal digits."""
    out, i = bytearray(), 0
    raw = text.encode("utf-8", "surrogateescape")
    while i < len(raw):
        if raw[i:i + 1] == b"\\" and len(raw) >= i + 4 and all(48 <= c <= 55 for c in raw[i + 1:i + 4]):
            out.append(int(raw[i + 1:i + 4], 8))
            i += 4
        else:
            out.append(raw[i])
            i += 1
    return out.decode("utf-8", "surrogateescape")


def mount_points(mountinfo="/proc/self/mountinfo"):
    """The mount points of this process's view of the file systems (bind mounts of one file
    system included), or None when the system does not say."""
    try:
        with open(mountinfo, encoding="utf-8", errors="surrogateescape") as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    points = set()
    for line in lines:
        fields = line.split(" ")
        if len(fields) > 4:
            points.add(unescape_mount_path(fields[4]))
    return points


def mounted_here(path, points):
    """True when path is a mount point: another file system, or a bind mount of any file
    system (a folder or a single file)."""
    if points is not None and path in points:
        return True
    try:
        return os.path.ismount(path)
    except OSError:
        return False


def unsafe_place(data_folder):
    """An error text naming the first place in the data folder where the service would write
    outside it (a symbolic link or a mount point in place of a folder or file name it writes,
    or inside such a folder), or None. Nothing is changed."""
    real = os.path.realpath(data_folder)
    points = mount_points()
    listed = []
    present, error = present_entries(real, WRITTEN_FOLDERS + WRITTEN_FILES)
    if error is not None:
        return error
    for name, path, status in present:
        if stat.S_ISLNK(status.st_mode):
            return (f"{path} is a symbolic link; the service writes {name} only as its own file or folder inside its "
                    f"data folder and changes nothing outside it (remove the link)")
        if mounted_here(path, points):
            return (f"{path} is a mount point; the service writes {name} only as its own file or folder inside its "
                    f"data folder and changes nothing outside it (unmount it)")
        if name in LISTED_FOLDERS and stat.S_ISDIR(status.st_mode):
            listed.append(path)
    for folder in listed:
        try:
            with os.scandir(folder) as entries:
                links = sorted(e.path for e in entries if e.is_symlink())
        except OSError as error:
            return f"{folder} cannot be read: {error.strerror or error}"
        if links:
            return (f"{links[0]} is a symbolic link; the service writes the files of {folder} itself and changes "
                    "nothing outside its data folder (remove the link)")
    for point in sorted(points or ()):
        for name in WRITTEN_FOLDERS:
            inside = os.path.join(real, name) + os.sep
            if point.startswith(inside):
                return (f"{point} is a mount point inside {inside[:-1]}; the service changes nothing outside its data "
                        "folder (unmount it)")
    return None


def create_file(path, mode=0o666, replace=False, dir_fd=None):
    """A new file at path (relative to the folder of dir_fd when given), opened for writing,
    created without following a link: one that is there already (a link too) fails with
    FileExistsError, or with replace is removed first (the link itself, never what it points
    to)."""
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | NOFOLLOW | CLOEXEC
    try:
        handle = os.open(path, flags, mode, dir_fd=dir_fd)
    except FileExistsError:
        if not replace:
            raise
        os.remove(path, dir_fd=dir_fd)
        handle = os.open(path, flags, mode, dir_fd=dir_fd)
    return os.fdopen(handle, "w")


def open_lock_file(path, dir_fd=None):
    """A descriptor of the lock file at path (relative to the folder of dir_fd when given),
    made when missing; never through a link (OSError then)."""
    return os.open(path, os.O_RDWR | os.O_CREAT | NOFOLLOW | CLOEXEC, 0o600, dir_fd=dir_fd)


def lock_folder(folder):
    """Holds the folder itself for this process: a descriptor of it with an exclusive lock,
    released by the system when the process ends, however it ends. None when another process
    holds it; the descriptor when this one does now, or False when the folder's file system
    keeps no locks on folders or it cannot be opened (the caller relies on its lock file alone
    then)."""
    try:
        handle = os.open(folder, os.O_RDONLY | getattr(os, "O_DIRECTORY", 0) | getattr(os, "O_CLOEXEC", 0))
    except OSError:
        return False
    try:
        fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        os.close(handle)
        return None
    except OSError:
        # No locks on folders there (some network file systems).
        os.close(handle)
        return False
    return handle
