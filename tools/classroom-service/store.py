"""The classroom service's store: the records of submissions, the published assignments and
the service's other durable state, in one SQLite database of the data folder
("classroom.sqlite3"), and the folders of files that the rows name ("uploads/" and
"published/").

The database runs with a write-ahead journal and full sync; each change (an upload's record,
a publish, a remove) is one transaction that touches its own rows only, so that its cost does
not grow with the class. The data files of earlier versions ("records.json",
"published.json") are imported once, in one transaction, every entry kept (one of a shape the
service cannot serve is kept as it was, with the reason, in "kept_aside"); the file is then
renamed, never deleted. A kill at any moment of the import leaves either nothing imported
(the next start imports again) or all of it (the next start only renames the file).

Nothing the service was given is deleted here: at the start only the service's own temporary
files go (by their suffix, inside its own folders); a finished file that no row names is
moved into "set-aside/" of the data folder. "uploads/" and "published/" must be real folders
on the data folder's own file system (check_folders), so that every move stays inside it. A
database with damaged pages is set aside with its journal, and what it still holds is read into
a new one (salvage.py); the rows that cannot be read are kept in "kept_aside" with the reason.
On a disk without room the database is opened read-only: what it holds is served, and
nothing is written until there is room again (writable()).

Python's standard library only; readable without the rest of the service.
"""

import errno
import hashlib
import json
import math
import os
import secrets
import sqlite3
import stat
import threading
import time

import salvage
from revocations import NAME as REVOCATIONS, Revocations
from folder_safety import FolderAt, create_in, not_a_link, open_folder, open_regular, present_entries

DATABASE = "classroom.sqlite3"
# A new database being filled from a damaged one, and one filled whole (put in place of the
# damaged one next).
RECOVERING, RECOVERED = DATABASE + ".recovering", DATABASE + ".recovered"
# What a disk must take, written and flushed, to count as having room; and how often a store
# that is read-only for want of room looks again.
ROOM_PROBE = 1024 * 1024
ROOM_RECHECK_SECONDS = 5.0
# The folders of files that rows name, and the folder of what is set aside.
FILE_FOLDERS = ("uploads", "published")
SET_ASIDE = "set-aside"
# The service's own temporary files: a file being written in the folders of files, and the
# data files of earlier versions being written beside their name.
PART_SUFFIX = ".part"
OWN_TEMPORARY_FILES = ("records.json.new", "published.json.new", "service.json.new")
EARLIER_FILES = ("records.json", "published.json")

SCHEMA = """
CREATE TABLE IF NOT EXISTS records (
    id TEXT PRIMARY KEY,
    instanceid TEXT NOT NULL,
    user TEXT NOT NULL,
    key TEXT NOT NULL,
    filename TEXT NOT NULL,
    stored TEXT NOT NULL,
    submissiontimestamp INTEGER NOT NULL,
    size INTEGER,
    sha256 TEXT,
    lettergrade TEXT NOT NULL DEFAULT '',
    percentcorrect TEXT NOT NULL DEFAULT '',
    pointsachieved TEXT NOT NULL DEFAULT '',
    pointspossible TEXT NOT NULL DEFAULT '',
    graded INTEGER,
    gradeproblem TEXT NOT NULL DEFAULT '',
    extra TEXT NOT NULL DEFAULT '{}');
CREATE INDEX IF NOT EXISTS records_by_user ON records (user, key);
CREATE INDEX IF NOT EXISTS records_by_key ON records (key, submissiontimestamp);
CREATE INDEX IF NOT EXISTS records_by_file ON records (stored);
CREATE TABLE IF NOT EXISTS published (
    doc_key TEXT PRIMARY KEY,
    course TEXT NOT NULL,
    set_key TEXT NOT NULL,
    document TEXT NOT NULL,
    removed INTEGER,
    seq INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS kept_aside (
    origin TEXT NOT NULL,
    name TEXT NOT NULL,
    content TEXT NOT NULL,
    reason TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS state (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS tokens (
    digest TEXT PRIMARY KEY,
    account TEXT NOT NULL,
    sign_in TEXT NOT NULL,
    expiry REAL NOT NULL);
CREATE INDEX IF NOT EXISTS tokens_whole ON tokens (digest, account, sign_in, expiry);
CREATE TABLE IF NOT EXISTS teacher_sessions (
    digest TEXT PRIMARY KEY,
    account TEXT NOT NULL,
    expiry REAL NOT NULL);
CREATE INDEX IF NOT EXISTS teacher_sessions_whole ON teacher_sessions (digest, account, expiry);
"""

# The sign-ins kept so that they outlive the service's process: the digests of the students'
# tokens and of the teacher's page's sessions, never a token or session that works. Each row
# is named whole by an index of its own, so that the start's check finds one damaged bit of
# it (a token is never taken up for another account or a longer life).
SIGN_IN_TABLES = {"tokens": ("digest", "account", "sign_in", "expiry"),
                  "teacher_sessions": ("digest", "account", "expiry")}

# The columns of a record (besides its id) and their kinds; what else a record of an earlier
# version holds stays in "extra".
TEXT_FIELDS = ("instanceid", "user", "key", "filename", "stored")
GRADE_FIELDS = ("lettergrade", "percentcorrect", "pointsachieved", "pointspossible", "gradeproblem")
COLUMNS = ("instanceid", "user", "key", "filename", "stored", "submissiontimestamp", "size", "sha256",
           "lettergrade", "percentcorrect", "pointsachieved", "pointspossible", "graded", "gradeproblem")


class StoreError(Exception):
    """The store cannot be opened or changed: the text says what and where."""


def check_folders(data_folder, others=()):
    """An error text when a folder of files ("uploads/", "published/"), "set-aside/" or one of
    others is not a real folder of the data folder's own file system (a symbolic link, a file,
    a folder on another file system); None when each is one or does not exist yet. Nothing is
    changed."""
    try:
        device = os.stat(data_folder).st_dev
    except OSError as error:
        return f"the data folder {data_folder} cannot be read: {error.strerror or error}"
    present, error = present_entries(data_folder, FILE_FOLDERS + (SET_ASIDE,) + tuple(others))
    if error is not None:
        return error
    for name, path, status in present:
        if stat.S_ISLNK(status.st_mode):
            return (f"{path} is a symbolic link; the service keeps its files only in real folders inside its data "
                    f"folder and changes nothing outside it (make {name} a folder of {data_folder})")
        if not stat.S_ISDIR(status.st_mode):
            return f"{path} is no folder (the service keeps its files in a folder of that name)"
        if status.st_dev != device:
            return (f"{path} is on another file system than the data folder {data_folder}; the service moves "
                    "files only inside one file system (make it a folder of the data folder's own)")
    return None


def fsync_folder(path):
    """Flushes the folder at path (or of the descriptor path) to the disk, as far as it can."""
    if isinstance(path, int):
        try:
            os.fsync(path)
        except OSError:
            pass
        return
    try:
        handle = os.open(path, os.O_RDONLY)
    except OSError:
        return
    try:
        os.fsync(handle)
    except OSError:
        pass
    finally:
        os.close(handle)


def lexists_at(folder_fd, name):
    """True when anything (a link too) has the name in the folder of folder_fd."""
    try:
        os.stat(name, dir_fd=folder_fd, follow_symlinks=False)
        return True
    except FileNotFoundError:
        return False


def regular_file_at(folder_fd, name):
    """True when name in the folder of folder_fd is a file of its own (no link)."""
    try:
        return stat.S_ISREG(os.stat(name, dir_fd=folder_fd, follow_symlinks=False).st_mode)
    except OSError:
        return False


def free_name(folder, name):
    """name, or name with a number added, that nothing in folder (a path or a folder's
    descriptor) has yet."""
    exists = (lambda n: lexists_at(folder, n)) if isinstance(folder, int) \
        else (lambda n: os.path.lexists(os.path.join(folder, n)))
    candidate, number = name, 1
    while exists(candidate):
        number += 1
        candidate = f"{name}.{number}"
    return candidate


def new_set_aside_folder(data_folder, what, data_fd=None):
    """A new folder under "set-aside/" of the data folder, named by the time and what it holds
    (made through the data folder's descriptor, following no link, when data_fd is given)."""
    stamp = time.strftime("%Y%m%d-%H%M%S") + "-" + secrets.token_hex(3)
    folder = os.path.join(data_folder, SET_ASIDE, f"{stamp}-{what}")
    if data_fd is None:
        os.makedirs(folder)
    else:
        with FolderAt(data_fd, SET_ASIDE, make=True) as aside:
            os.mkdir(os.path.basename(folder), 0o777, dir_fd=aside)
    return folder


def set_aside_at(data_fd, folder):
    """The descriptor (FolderAt) of a folder that new_set_aside_folder made."""
    return FolderAt(data_fd, SET_ASIDE, os.path.basename(folder))


def plain_name(value):
    """True for a file name without a folder."""
    return isinstance(value, str) and value not in ("", ".", "..") and "/" not in value and "\\" not in value \
        and "\0" not in value


# What an INTEGER column of the database holds: a larger number cannot be stored.
SMALLEST_INTEGER, LARGEST_INTEGER = -2 ** 63, 2 ** 63 - 1


def whole_number(value):
    """The value when it is a whole number the database can store, or None."""
    if isinstance(value, int) and not isinstance(value, bool) and SMALLEST_INTEGER <= value <= LARGEST_INTEGER:
        return value
    return None


def whole_seconds(value):
    """The whole seconds that a timestamp of an earlier version writes (an integer, or a number
    with nothing after its point, as 1767225600.0) when the database can store them, or None."""
    if isinstance(value, float) and math.isfinite(value) and value == int(value):
        value = int(value)
    return whole_number(value)


def record_problem(record):
    """Why a record of "records.json" cannot be served, or None."""
    if not isinstance(record, dict):
        return "it is no object"
    for field in TEXT_FIELDS:
        if field not in record:
            return f"it has no \"{field}\"" + (" (written by an earlier version, which named no account)"
                                               if field == "user" else "")
        if not isinstance(record[field], str) or not record[field]:
            return f"its \"{field}\" is no text"
    if not plain_name(record["stored"]):
        return "its \"stored\" is no plain file name"
    if whole_seconds(record.get("submissiontimestamp")) is None:
        return "its \"submissiontimestamp\" is no whole number of seconds"
    for field in GRADE_FIELDS:
        if field in record and not isinstance(record[field], str):
            return f"its \"{field}\" is no text"
    if "size" in record and whole_number(record["size"]) is None:
        return "its \"size\" is no whole number"
    if "sha256" in record and not isinstance(record["sha256"], str):
        return "its \"sha256\" is no text"
    return None


def published_problem(entry):
    """Why an entry of "published.json" cannot be served, or None."""
    if not isinstance(entry, dict):
        return "it is no object"
    document = entry.get("document")
    if not isinstance(document, dict):
        return "it has no \"document\" object"
    for field in ("doc_key", "title", "stored"):
        if not isinstance(document.get(field), str) or not document[field]:
            return f"its document's \"{field}\" is no text"
    if not plain_name(document["stored"]):
        return "its document's \"stored\" is no plain file name"
    for field in ("course", "set"):
        if not isinstance(entry.get(field), str):
            return f"its \"{field}\" is no text"
    removed = entry.get("removed")
    if removed is not None and whole_seconds(removed) is None:
        return "its \"removed\" is no whole number of seconds"
    return None


class Damaged(Exception):
    """A data file that cannot be read: its path and why."""

    def __init__(self, path, reason):
        super().__init__(f"{path}: {reason}")
        self.path, self.reason = path, reason


def read_earlier_file(folder_fd, name, path, kind, check):
    """The JSON of the data file of an earlier version of the name in the folder of folder_fd
    (at path, for what is said of it), or Damaged when it cannot be read as kind. It is
    opened from the descriptor, following no link, and only when a regular file has the name:
    a link there is never followed (it is set aside as it is), a named pipe never opened."""
    try:
        with open_regular(folder_fd, name) as f:
            content = f.read()
        if not content.strip():
            raise Damaged(path, "it is empty")
        stored = json.loads(content.decode("utf-8"))
    except (OSError, ValueError, RecursionError) as error:
        reason = error.strerror if isinstance(error, OSError) and error.strerror else str(error) or type(error).__name__
        raise Damaged(path, reason)
    if not check(stored):
        raise Damaged(path, f"it holds no {kind}")
    return stored


class Corrupt(sqlite3.DatabaseError):
    """A database whose check finds it damaged."""


# SQLite's codes of a file that is damaged or no database at all, of a disk that fails, and
# of a disk or database that is full.
SQLITE_CORRUPT, SQLITE_NOTADB, SQLITE_IOERR, SQLITE_FULL = 11, 26, 10, 13


def has_room(folder, size=ROOM_PROBE):
    """False when size bytes cannot be written and flushed in folder (a path, or a folder's
    descriptor) for want of room (a full disk, a quota); True otherwise. Nothing stays behind;
    the probe is made under a fresh name, never through a link."""
    if folder is None:
        # A store already closed: nothing to look at.
        return True
    dir_fd = folder if isinstance(folder, int) else None
    name = f".room-check-{secrets.token_hex(4)}"
    path = name if dir_fd is not None else os.path.join(folder, name)
    try:
        handle = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600, dir_fd=dir_fd)
    except OSError as error:
        return error.errno not in (errno.ENOSPC, errno.EDQUOT)
    try:
        block = b"\0" * 65536
        for _ in range(size // len(block)):
            os.write(handle, block)
        os.fsync(handle)
        return True
    except OSError as error:
        return error.errno not in (errno.ENOSPC, errno.EDQUOT, errno.EFBIG)
    finally:
        os.close(handle)
        try:
            os.remove(path, dir_fd=dir_fd)
        except OSError:
            pass


def for_want_of_room(error, folder):
    """True when the error (of SQLite or of the system) comes of a disk without room: SQLite's
    "full", or a failing disk where a probe finds no room."""
    if isinstance(error, OSError):
        return error.errno in (errno.ENOSPC, errno.EDQUOT)
    code = getattr(error, "sqlite_errorcode", None)
    if code is not None and code & 0xFF == SQLITE_FULL:
        return True
    return code is not None and code & 0xFF == SQLITE_IOERR and not has_room(folder)


def damaged(error):
    """True when the error says that the database file is damaged or none, or cannot be read
    or written as it stands (a header that names a format no reader knows), not that it is
    locked, or that the disk fails."""
    code = getattr(error, "sqlite_errorcode", None)
    return isinstance(error, Corrupt) or (code is not None and code & 0xFF in (SQLITE_CORRUPT, SQLITE_NOTADB)) \
        or "unsupported file format" in str(error) \
        or (code is None and not isinstance(error, sqlite3.OperationalError))


# The values of the database file's header that a reader and a writer of it must know: the
# versions that read and write it (1 with a rollback journal, 2 ahead of a write-ahead one),
# the schema's format and the text's encoding. Any other one leaves the file unreadable or
# read-only as it stands, which is recovered as damage is.
HEADER_VALUES = ((18, 1, (1, 2), "its write version"), (19, 1, (1, 2), "its read version"),
                 (44, 4, (1, 2, 3, 4), "its schema format"), (56, 4, (1, 2, 3), "its text encoding"))


def header_problem(folder_fd, name):
    """Why the header of the database file name (in the folder of folder_fd) names what no
    reader or writer of it knows, or None (also for a file that is not there, empty, or no
    database at all: opening it tells)."""
    try:
        with open_regular(folder_fd, name) as f:
            head = f.read(100)
    except OSError:
        return None
    if len(head) < 100 or not head.startswith(salvage.MAGIC):
        return None
    # A database whose schema was never written has a format and an encoding of 0.
    fresh = int.from_bytes(head[40:44], "big") == 0
    for at, width, known, what in HEADER_VALUES:
        value = int.from_bytes(head[at:at + width], "big")
        if value not in known and not (fresh and at in (44, 56) and value == 0):
            return f"{what} in its header is {value}, which no reader of it knows"
    return None


def integrity_verdict(db):
    """None when the database's full check finds it whole (every index naming each row with
    the row's own values, which the quick check does not compare), else what it finds."""
    verdicts = [row[0] for row in db.execute("PRAGMA integrity_check(20)")]
    return None if verdicts == ["ok"] else "; ".join(map(str, verdicts))


class Store:
    """The database and the folders of files of one data folder. Every method may be called
    from any thread; each change is one transaction."""

    def __init__(self, data_folder, say=None, known=None):
        """Opens (or makes) the database; a damaged one is set aside and what it still holds
        read into a new one. On a disk without room it is opened read-only (read_only then
        says why; writes raise sqlite3.Error until writable() finds room). say(text) is told
        what was found and done (standard error by default). known(column, value) tells
        whether a value of a record's column ("user", "key") is one the service knows (an
        account, an assignment of its courses): where a damaged database's row and its indexes
        name a record differently, that value is the one recovered. StoreError when the data
        folder cannot hold a database."""
        self.data = data_folder
        self.say = say or (lambda text: None)
        self.known = known
        self.lock = threading.Lock()
        self.path = os.path.join(data_folder, DATABASE)
        self.read_only = None
        self.looked_for_room = 0.0
        # Whether the mark that the service runs still waits to be copied into the database
        # file for a reader of another program (mark_in_database_file), and whether that was said.
        self.mark_waits = False
        self.said_mark_waits = False
        # The sign-outs that the database could not take when they happened (revocations.py),
        # and the digests of sign-ins handed out that the database did not take (each table's):
        # those outlive no restart, so that their removal needs no keeping.
        self.revocations = None
        self.unstored = {table: set() for table in SIGN_IN_TABLES}
        # Every name the store writes is reached from this descriptor of the data folder, held
        # from the start, following no link at any step.
        self.fd = None
        try:
            os.makedirs(data_folder, exist_ok=True)
            self.fd = open_folder(data_folder)
            for name in FILE_FOLDERS:
                FolderAt(self.fd, name, make=True).close()
            self.finish_recovery()
            self.db = self.open_or_recover()
            self.mark_started()
            self.revocations = Revocations(self.fd, SIGN_IN_TABLES, make=True)
            self.take_revocations()
        except (sqlite3.Error, OSError) as error:
            if not for_want_of_room(error, data_folder):
                if isinstance(error, OSError):
                    raise
                # Locked by another program, a disk that fails: nothing is set aside for that.
                raise StoreError(f"the database {self.path} cannot be opened: {error}")
            if getattr(self, "db", None) is not None:
                self.db.close()
            if self.fd is None:
                raise StoreError(f"the data folder {data_folder} cannot be read: {error}")
            try:
                self.db = self.open_read_only()
                if self.revocations is None:
                    self.revocations = Revocations(self.fd, SIGN_IN_TABLES, make=False)
            except (sqlite3.Error, OSError) as again:
                raise StoreError(f"the database {self.path} cannot be read on a disk without room: {again}")
            self.read_only = (f"the disk of {data_folder} has no room ({getattr(error, 'strerror', None) or error}); "
                              "the service shows and hands out what it holds, and takes no uploads or publishes "
                              "until there is room")
            self.say(f"classroom service: read-only: {self.read_only}.")
            self.was_clean = self.stopped_cleanly()
        # A read-only start tidies nothing: this service never says that it stopped cleanly.
        self.started_read_only = self.read_only is not None

    def stopped_cleanly(self):
        """Whether the last service on the folder stopped cleanly (with no file of its own
        being written): only then may a start leave the folders of files unread."""
        return bool(self.db.execute("SELECT 1 FROM state WHERE name = 'stopped cleanly' AND value = '1'").fetchone())

    def mark_started(self):
        """From now until this service stops cleanly, the last one did not. The mark is
        copied from the write-ahead journal into the database file itself before anything is
        taken: a journal lost or damaged after a kill (which drops what it holds) still leaves
        a database that says the service ran, so that the next start reads the folders of
        files and lists what no record names."""
        self.was_clean = self.stopped_cleanly()
        self.db.execute("BEGIN IMMEDIATE")
        try:
            self.db.execute("INSERT OR REPLACE INTO state (name, value) VALUES ('stopped cleanly', '0')")
            self.db.execute("COMMIT")
        except sqlite3.Error:
            try:
                self.db.execute("ROLLBACK")
            except sqlite3.Error:
                pass
            raise
        self.mark_in_database_file()

    def mark_in_database_file(self):
        """Copies every commit of the write-ahead journal into the database file and flushes
        it. Another program that reads the database (a backup, a look with the sqlite3 shell)
        may hold back the pages its reading began before: SQLite waits for it a while (the
        connection's busy time-out), and when it still reads, the service goes on and copies
        the mark after each change from then on, until the copy is whole (copy_waiting_mark).
        True when the mark is in the database file; sqlite3.Error when the copy fails for
        another reason (a disk without room)."""
        busy, frames, copied = self.db.execute("PRAGMA wal_checkpoint(TRUNCATE)").fetchone()
        self.mark_waits = not 0 <= frames == copied
        if self.mark_waits and not self.said_mark_waits:
            self.said_mark_waits = True
            self.say(f"classroom service: another program reads the database {self.path}; the mark that the service "
                     "runs is copied into the database file once it lets go (the service serves meanwhile).")
        return not self.mark_waits

    def copy_waiting_mark(self):
        """After a change, while the mark that the service runs is not yet in the database
        file: copies what the readers of other programs let it (never waiting for them). The
        caller holds the lock."""
        if not self.mark_waits:
            return
        try:
            _, frames, copied = self.db.execute("PRAGMA wal_checkpoint(PASSIVE)").fetchone()
        except sqlite3.Error:
            return
        if 0 <= frames == copied:
            self.mark_waits = False
            self.say(f"classroom service: the mark that the service runs is now in the database file {self.path}.")

    def database_names_checked(self):
        """OSError when a symbolic link stands in place of the database or one of its journal
        files (SQLite opens them by name)."""
        for suffix in ("", "-wal", "-shm", "-journal"):
            not_a_link(self.fd, DATABASE + suffix)

    def open_or_recover(self):
        """The database opened for writing; a damaged one is first recovered from what can be
        read of it."""
        try:
            return self.open()
        except sqlite3.DatabaseError as error:
            if not damaged(error):
                raise
            self.recover(str(error))
            return self.open()

    def open(self):
        self.database_names_checked()
        problem = header_problem(self.fd, DATABASE)
        if problem is not None:
            raise Corrupt(problem)
        db = sqlite3.connect(self.path, isolation_level=None, check_same_thread=False, timeout=2)
        db.text_factory = salvage.lenient_text
        try:
            mode = db.execute("PRAGMA journal_mode=WAL").fetchone()[0]
            if mode.lower() != "wal":
                raise sqlite3.OperationalError(f"its journal cannot be kept ahead of it (mode {mode})")
            db.execute("PRAGMA synchronous=FULL")
            db.executescript(SCHEMA)
            verdict = integrity_verdict(db)
            if verdict is not None:
                raise Corrupt(verdict)
        except sqlite3.DatabaseError:
            db.close()
            raise
        return db

    def open_read_only(self):
        """The database for reading only, with nothing written beside it: its write-ahead
        journal is read into the process's own memory (the one service of the folder may hold
        the database exclusively), not into a shared file. What it cannot serve as it is is
        read into a database in memory, with every table and index of its own: a database
        with damaged pages (what can be read of it), one that lacks tables, and the data files
        of earlier versions not imported yet; without a database, the earlier files alone."""
        self.database_names_checked()
        exists = lexists_at(self.fd, DATABASE)
        db = sqlite3.connect(self.path if exists else ":memory:", isolation_level=None, check_same_thread=False,
                             timeout=2)
        db.text_factory = salvage.lenient_text
        try:
            db.execute("PRAGMA locking_mode=EXCLUSIVE")
            db.execute("PRAGMA temp_store=MEMORY")
            damage = None
            present = set()
            if exists:
                try:
                    damage = header_problem(self.fd, DATABASE)
                    present = {name for (name,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
                    damage = damage or integrity_verdict(db)
                except sqlite3.DatabaseError as error:
                    if not damaged(error):
                        raise
                    damage = str(error)
            if damage is not None:
                memory = self.salvaged_in_memory(damage, db)
            elif not exists or not set(self.TABLES) <= present or self.unimported_files(db):
                memory = sqlite3.connect(":memory:", isolation_level=None, check_same_thread=False)
                if exists:
                    db.backup(memory)
                memory.executescript(SCHEMA)
            else:
                memory = None
            if memory is not None:
                if db is not None:
                    db.close()
                db = memory
                db.text_factory = salvage.lenient_text
                self.import_into(db)
            db.execute("PRAGMA query_only=1")
        except BaseException:
            if db is not None:
                db.close()
            raise
        return db

    def salvaged_in_memory(self, reason, source):
        """A database in memory holding what the damaged database (open as source, its journal
        in the process's memory) still holds, its rows that cannot be read kept in
        "kept_aside" with the reason, for a store that can write nothing to its disk; nothing
        is moved."""
        memory = sqlite3.connect(":memory:", isolation_level=None, check_same_thread=False)
        memory.executescript(SCHEMA)
        memory.execute("BEGIN")
        try:
            content = self.database_content()
            _, lost = salvage.copy_readable(self.path, memory, self.TABLES, self.row_problem, source=source,
                                            plausible=self.plausible, content=content, fits=self.leaf_row_fits)
            self.carry_sign_ins(memory, content, source)
        except salvage.Unreadable as nothing:
            memory.execute("ROLLBACK")
            self.say(f"classroom service: the database {self.path} is damaged ({reason}) and nothing of it can be "
                     f"read ({nothing}); it stays as it is until the disk has room.")
            return memory
        for table, rowid, values, why in lost:
            name = values.get("id") or values.get("doc_key") or values.get("name") or f"{table} row {rowid}"
            memory.execute("INSERT INTO kept_aside (origin, name, content, reason) VALUES (?, ?, ?, ?)",
                           (DATABASE, str(name), json.dumps({"table": table, "rowid": rowid, **values}, default=str),
                            f"{why}; the damaged database stays as {DATABASE} until the disk has room"))
        memory.execute("COMMIT")
        self.say(f"classroom service: the database {self.path} is damaged ({reason}); what can be read of it is "
                 f"served from memory ({len(lost)} rows not), and it is recovered once the disk has room.")
        return memory

    def unimported_files(self, db):
        """The data files of earlier versions present in the data folder that the database has
        not imported."""
        names = []
        for name in EARLIER_FILES:
            if lexists_at(self.fd, name):
                try:
                    done = db.execute("SELECT 1 FROM state WHERE name = ?", ("imported " + name,)).fetchone()
                except sqlite3.DatabaseError:
                    done = None
                if not done:
                    names.append(name)
        return names

    def earlier_importers(self):
        return (("records.json", "object of records", lambda v: isinstance(v, dict), self.import_records),
                ("published.json", "list of published assignments", lambda v: isinstance(v, list),
                 self.import_published))

    def import_into(self, db):
        """Imports the earlier data files that db has not imported into db (a database in
        memory), renaming and moving nothing; one that cannot be read is left for a start with
        room."""
        waiting = self.unimported_files(db)
        for name, kind, check, importer in self.earlier_importers():
            if name not in waiting:
                continue
            try:
                stored = read_earlier_file(self.fd, name, os.path.join(self.data, name), kind, check)
            except Damaged:
                continue
            db.execute("BEGIN")
            importer(db, stored)
            db.execute("INSERT OR REPLACE INTO state (name, value) VALUES (?, ?)", ("imported " + name, "in memory"))
            db.execute("COMMIT")

    def writable(self):
        """True when the store takes changes. One that is read-only for want of room looks for
        room again (at most every ROOM_RECHECK_SECONDS) and, once there is, opens the database
        for writing again and says so."""
        if self.read_only is None:
            return True
        with self.lock:
            if self.read_only is None:
                return True
            if time.monotonic() - self.looked_for_room < ROOM_RECHECK_SECONDS:
                return False
            self.looked_for_room = time.monotonic()
            if not has_room(self.fd):
                return False
            self.db.close()
            try:
                self.db = self.open_or_recover()
            except (sqlite3.Error, OSError) as error:
                self.say(f"classroom service: the database {self.path} cannot be opened for writing yet: {error}")
                self.db = self.open_read_only()
                return False
            try:
                self.db.execute("INSERT OR REPLACE INTO state (name, value) VALUES ('stopped cleanly', '0')")
                self.mark_in_database_file()
            except sqlite3.Error:
                self.db.close()
                self.db = self.open_read_only()
                return False
            self.read_only = None
            try:
                self.take_revocations(locked=True)
            except sqlite3.Error as error:
                self.say(f"classroom service: the sign-outs kept in {REVOCATIONS} cannot be taken into the "
                         f"database yet: {error}")
        self.say(f"classroom service: the disk of {self.data} has room again: the service takes uploads and publishes "
                 "again.")
        try:
            self.import_earlier_files()
        except (sqlite3.Error, OSError) as error:
            self.say(f"classroom service: the data files of earlier versions cannot be imported yet: {error}")
        return True

    def lost_room(self, error):
        """The disk has no room for a change (a full disk, a quota): the store goes read-only,
        as a start without room does, and looks for room again at the next request."""
        with self.lock:
            newly = self.read_only is None
            if newly:
                self.read_only = (f"the disk of {self.data} has no room ({getattr(error, 'strerror', None) or error}); "
                                  "the service shows and hands out what it holds, and takes no uploads or publishes "
                                  "until there is room")
            self.looked_for_room = 0.0
        if newly:
            self.say(f"classroom service: read-only: {self.read_only}.")

    def set_database_aside(self, reason, folder=None, recovered=False):
        """Moves the database that cannot be read, with its journal files, into a folder of its
        own under "set-aside/" (folder, or a new one), and says so. The journal files go first:
        a database is never left beside the journal of another."""
        folder = folder or new_set_aside_folder(self.data, "database", self.fd)
        with set_aside_at(self.fd, folder) as target:
            for suffix in ("-wal", "-shm", "-journal", ""):
                if lexists_at(self.fd, DATABASE + suffix):
                    os.rename(DATABASE + suffix, DATABASE + suffix, src_dir_fd=self.fd, dst_dir_fd=target)
            fsync_folder(target)
        fsync_folder(self.fd)
        if not recovered:
            self.say(f"classroom service: the database {self.path} cannot be read ({reason}); it was set aside as "
                     f"{os.path.join(folder, DATABASE)}, and the service starts with a new one.")
        return folder

    # Recovery of a damaged database.
    TABLES = {"records": ("id",) + COLUMNS + ("extra",),
              "published": ("doc_key", "course", "set_key", "document", "removed", "seq"),
              "kept_aside": ("origin", "name", "content", "reason"),
              "state": ("name", "value")}

    @staticmethod
    def row_problem(table, values):
        """Why a row read from a damaged database cannot be served, or None."""
        try:
            if table == "records":
                record = {k: v for k, v in values.items() if not (k in ("size", "sha256", "graded") and v is None)}
                if not isinstance(json.loads(record.get("extra") or "null"), dict):
                    return "its \"extra\" is no object"
                return record_problem(record)
            if table == "published":
                return published_problem({"course": values.get("course"), "set": values.get("set_key"),
                                          "removed": values.get("removed"),
                                          "document": json.loads(values.get("document") or "null")})
        except (TypeError, ValueError, RecursionError):
            return "it holds no JSON object where one belongs"
        return None

    @staticmethod
    def leaf_row_fits(table, values):
        """Whether a row found on a leaf page of a damaged database can be one of the table:
        the tables of the sign-ins have as many columns as "kept_aside", whose values are all
        texts, and their rows are never taken for its."""
        if table == "kept_aside":
            return all(isinstance(value, str) for value in values.values())
        return True

    @staticmethod
    def sign_in_problem(table, values):
        """Why a row of a sign-in table read from a damaged database is not taken up, or None."""
        digest = values.get("digest")
        if not (isinstance(digest, str) and len(digest) == 64 and all(c in "0123456789abcdef" for c in digest)):
            return "its digest is no digest"
        account = values.get("account")
        if not (isinstance(account, str) and 0 < len(account) <= 256 and "\ufffd" not in account):
            return "its account is no name"
        sign_in = values.get("sign_in")
        if table == "tokens" and not (isinstance(sign_in, str) and 0 < len(sign_in) <= 64
                                      and all(c in "0123456789abcdef" for c in sign_in)):
            return "its sign-in is no name"
        expiry = values.get("expiry")
        if isinstance(expiry, bool) or not isinstance(expiry, (int, float)) or not math.isfinite(expiry):
            return "its expiry is no time"
        return None

    def carry_sign_ins(self, target, content, source=None):
        """Takes the sign-ins (the students' tokens and the teacher's page's sessions) that the
        damaged database still holds into target (in the caller's transaction), so that no
        client must sign in again for the recovery: each row read whole through its table's
        tree, sound and named alike by its indexes. A row that is not (a damaged one) is
        dropped, not listed: its client signs in again. (carried, dropped)."""
        mended = []
        try:
            copied, lost = salvage.copy_readable(self.path, target, SIGN_IN_TABLES, self.sign_in_problem,
                                                 source=source, mended=mended, content=content, leaves=False)
        except (salvage.Unreadable, sqlite3.Error):
            return 0, 0
        # A row that differs from its indexes is never mended into a sign-in: it goes.
        for table, rowid, _ in mended:
            target.execute(f"DELETE FROM {table} WHERE rowid = ?", (rowid,))
        return sum(copied.values()) - len(mended), len(lost) + len(mended)

    def database_content(self):
        """The bytes of the database file, read through the data folder's descriptor and
        following no link."""
        with open_regular(self.fd, DATABASE) as f:
            return f.read()

    def plausible(self, table, column, value):
        """Whether a value that a damaged database's row and its indexes name differently is
        one that the service knows: the name of a file of "uploads/" that exists, an account,
        an assignment of its courses."""
        if table != "records":
            return False
        if column == "stored":
            if not plain_name(value):
                return False
            try:
                with FolderAt(self.fd, "uploads") as uploads:
                    return regular_file_at(uploads, value)
            except OSError:
                return False
        return bool(self.known and isinstance(value, str) and self.known(column, value))

    def finish_recovery(self):
        """Ends a recovery that a kill interrupted: a new database filled whole goes in place of
        the damaged one once that is set aside; otherwise the new one is the service's own
        temporary file and goes (the recovery runs again)."""
        if regular_file_at(self.fd, RECOVERED) and not lexists_at(self.fd, DATABASE):
            os.rename(RECOVERED, DATABASE, src_dir_fd=self.fd, dst_dir_fd=self.fd)
            fsync_folder(self.fd)
            self.say(f"classroom service: the database recovered from a damaged one is now {self.path}.")
        for name in (RECOVERING, RECOVERED):
            for suffix in ("", "-journal"):
                if regular_file_at(self.fd, name + suffix):
                    os.remove(name + suffix, dir_fd=self.fd)

    def files_not_recovered(self, target, lost):
        """The finished files of "uploads/" and "published/" that neither a row recovered into
        target nor one listed as lost names: each the submission or assignment of a row that no
        page of the damaged database still tells of, listed as not recovered (its file stays
        where it is), as the rows lost are."""
        named = {"uploads": {stored for (stored,) in target.execute("SELECT stored FROM records")},
                 "published": set()}
        documents = [document for (document,) in target.execute("SELECT document FROM published")]
        for table, _, values, _ in lost:
            if table == "records" and isinstance(values.get("stored"), str):
                named["uploads"].add(values["stored"])
            elif table == "published" and isinstance(values.get("document"), str):
                documents.append(values["document"])
        for document in documents:
            try:
                entry = json.loads(document)
            except (TypeError, ValueError, RecursionError):
                continue
            if isinstance(entry, dict) and isinstance(entry.get("stored"), str):
                named["published"].add(entry["stored"])
        found = []
        for folder_name, table in (("uploads", "records"), ("published", "published")):
            # Listed through the data folder's descriptor: a link put in a folder's place lists nothing.
            try:
                with FolderAt(self.fd, folder_name) as handle, os.scandir(handle) as entries:
                    names = sorted(e.name for e in entries if e.is_file(follow_symlinks=False)
                                   and not e.name.endswith(PART_SUFFIX) and e.name not in named[folder_name])
            except FileNotFoundError:
                names = []
            for name in names:
                known = {"stored": name} if table == "records" else {"document": json.dumps({"stored": name})}
                found.append((table, None, known, f"no row that the damaged database still holds names this file of "
                                                  f"{folder_name}/: its row lay on a page that is lost"))
        return found

    def recover(self, reason):
        """Reads what the damaged database still holds into a new one, sets the damaged one
        aside whole (with its journal) and puts the new one in its place; each row that cannot
        be read or served is kept in "kept_aside" with the reason and listed in
        "not-recovered.txt" beside the damaged database. sqlite3.Error or OSError when the new
        one cannot be written (nothing is moved then)."""
        started = time.monotonic()
        # The new database is filled in memory and written under a fresh name through the data
        # folder's descriptor, never through a link: a kill leaves a file that the next start
        # removes.
        target = sqlite3.connect(":memory:", isolation_level=None)
        folder = None
        written = False
        try:
            target.executescript(SCHEMA)
            target.execute("BEGIN")
            try:
                mended = []
                # Read through the data folder's descriptor; SQLite opens it by its name, where
                # no link may stand.
                self.database_names_checked()
                content = self.database_content()
                copied, lost = salvage.copy_readable(self.path, target, self.TABLES, self.row_problem,
                                                     plausible=self.plausible, mended=mended, content=content,
                                                     fits=self.leaf_row_fits)
                sign_ins = self.carry_sign_ins(target, content)
                lost += self.files_not_recovered(target, lost)
                # Rows may be lost with the damaged pages, and the files they named with them:
                # the next start reads the folders of files, whatever the damaged one said.
                target.execute("INSERT OR REPLACE INTO state (name, value) VALUES ('stopped cleanly', '0')")
            except salvage.Unreadable as nothing:
                target.execute("ROLLBACK")
                target.close()
                self.set_database_aside(f"{reason}; nothing of it can be read: {nothing}")
                return
            folder = new_set_aside_folder(self.data, "database", self.fd)
            kept_as = os.path.relpath(os.path.join(folder, DATABASE), self.data)
            for table, rowid, values, why in lost:
                name = values.get("id") or values.get("doc_key") or values.get("name") or values.get("stored") \
                    or f"{table} row {rowid}"
                target.execute("INSERT INTO kept_aside (origin, name, content, reason) VALUES (?, ?, ?, ?)",
                               (DATABASE, str(name), json.dumps({"table": table, "rowid": rowid, **values}, default=str),
                                f"{why}; the damaged database is kept as {kept_as}"))
            target.execute("COMMIT")
            content = target.serialize()
            target.close()
            handle = create_in(self.fd, RECOVERING, 0o644)
            written = True
            with os.fdopen(handle, "wb") as f:
                f.write(content)
                f.flush()
                os.fsync(f.fileno())
            os.rename(RECOVERING, RECOVERED, src_dir_fd=self.fd, dst_dir_fd=self.fd)
            fsync_folder(self.fd)
        except BaseException:
            target.close()
            if written and regular_file_at(self.fd, RECOVERING):
                os.remove(RECOVERING, dir_fd=self.fd)
            if folder is not None:
                with FolderAt(self.fd, SET_ASIDE) as aside:
                    os.rmdir(os.path.basename(folder), dir_fd=aside)
            raise
        self.set_database_aside(reason, folder, recovered=True)
        os.rename(RECOVERED, DATABASE, src_dir_fd=self.fd, dst_dir_fd=self.fd)
        fsync_folder(self.fd)
        listing = os.path.join(folder, "not-recovered.txt")
        with set_aside_at(self.fd, folder) as aside, \
                os.fdopen(create_in(aside, "not-recovered.txt", 0o644), "w", encoding="utf-8") as f:
            f.write(f"What {os.path.join(folder, DATABASE)} held and could not be recovered into {self.path}:\n")
            for table, rowid, values, why in lost:
                f.write(f"{table} row {rowid}: {json.dumps(values, default=str)}: {why}\n")
            f.flush()
            os.fsync(f.fileno())
        counts = ", ".join(f"{count} {table}" for table, count in copied.items())
        self.say(f"classroom service: the database {self.path} is damaged ({reason}); it was set aside as "
                 f"{os.path.join(folder, DATABASE)} and what it holds was read into a new one in "
                 f"{time.monotonic() - started:.2f} s: {counts} recovered, {len(lost)} not"
                 + (f" (listed with the reason on the teacher's page and in {listing})" if lost else "")
                 + f"; {sign_ins[0]} sign-ins kept" + (f", {sign_ins[1]} damaged ones dropped (their clients sign in "
                                                       "again)" if sign_ins[1] else "") + ".")
        for table, rowid, changes in mended:
            self.say(f"classroom service: {table} row {rowid} of the damaged database differed from what its indexes "
                     "name; recovered with " + "; ".join(f"{column} {new!r} (the row held {old!r})"
                                                          for column, (old, new) in changes.items()) + ".")

    # Transactions.
    def changing(self):
        """A context of one transaction under the store's lock: committed at its end, rolled
        back on an exception."""
        store = self

        class Transaction:
            def __enter__(self):
                store.lock.acquire()
                try:
                    store.db.execute("BEGIN IMMEDIATE")
                except BaseException:
                    store.lock.release()
                    raise
                return store.db

            def __exit__(self, kind, value, trace):
                try:
                    if kind is None:
                        store.db.execute("COMMIT")
                        store.copy_waiting_mark()
                    else:
                        store.db.execute("ROLLBACK")
                finally:
                    store.lock.release()
        return Transaction()

    def query(self, sql, arguments=()):
        with self.lock:
            return self.db.execute(sql, arguments).fetchall()

    def close(self, cleanly=False):
        """Closes the database; cleanly when every upload and publish was answered and no file
        of the service's own is being written (the next start then need not read the folders
        of files)."""
        with self.lock:
            if cleanly and not self.started_read_only and self.read_only is None and not PartFile.writing():
                try:
                    self.db.execute("INSERT OR REPLACE INTO state (name, value) VALUES ('stopped cleanly', '1')")
                except sqlite3.Error:
                    pass
            self.db.close()
            if self.revocations is not None:
                self.revocations.close()
            if self.fd is not None:
                os.close(self.fd)
                self.fd = None

    # The data files of earlier versions.
    def import_earlier_files(self):
        """Imports "records.json" and "published.json" once each and renames them (never
        deletes them). One that cannot be read is set aside and named. The number of records
        and entries kept aside for their shape."""
        aside = 0
        for name, kind, check, importer in self.earlier_importers():
            path = os.path.join(self.data, name)
            if not lexists_at(self.fd, name):
                continue
            if self.query("SELECT 1 FROM state WHERE name = ?", ("imported " + name,)):
                # Imported by a start that ended before it renamed the file.
                self.rename_imported(path)
                continue
            try:
                stored = read_earlier_file(self.fd, name, path, kind, check)
            except Damaged as damage:
                folder = new_set_aside_folder(self.data, name.split(".")[0], self.fd)
                kept = os.path.join(folder, name)
                with set_aside_at(self.fd, folder) as target:
                    os.rename(name, name, src_dir_fd=self.fd, dst_dir_fd=target)
                    fsync_folder(target)
                fsync_folder(self.fd)
                self.say(f"classroom service: {path} cannot be read ({damage.reason}); it was set aside as {kept}, "
                         "and the service starts without what it held.")
                continue
            with self.changing() as db:
                aside += importer(db, stored)
                db.execute("INSERT INTO state (name, value) VALUES (?, ?)", ("imported " + name, str(int(time.time()))))
            self.rename_imported(path)
        return aside

    def rename_imported(self, path):
        name = os.path.basename(path)
        target = free_name(self.fd, name + ".imported")
        os.rename(name, target, src_dir_fd=self.fd, dst_dir_fd=self.fd)
        fsync_folder(self.fd)
        self.say(f"The classroom service imported {path} into its database {self.path} and renamed it to {target}.")

    def import_records(self, db, stored):
        aside = 0
        # Records of earlier versions named an upload by the client's name, which two accounts
        # may share: those that collide take their record's own id.
        seen = {}
        for record in stored.values():
            if record_problem(record) is None:
                pair = (record["key"], record["instanceid"])
                seen[pair] = seen.get(pair, 0) + 1
        for record_id, record in stored.items():
            problem = record_problem(record)
            if problem is not None:
                db.execute("INSERT INTO kept_aside (origin, name, content, reason) VALUES (?, ?, ?, ?)",
                           ("records.json", record_id, json.dumps(record), problem))
                aside += 1
                continue
            row = dict(record, submissiontimestamp=whole_seconds(record["submissiontimestamp"]))
            if seen[(record["key"], record["instanceid"])] > 1:
                row["instanceid"] = record_id
            self.insert_record(db, record_id, row)
        return aside

    def import_published(self, db, stored):
        aside = 0
        for index, entry in enumerate(stored):
            problem = published_problem(entry)
            if problem is None and db.execute("SELECT 1 FROM published WHERE doc_key = ?",
                                              (entry["document"]["doc_key"],)).fetchone():
                problem = "another entry has its document's \"doc_key\""
            if problem is not None:
                db.execute("INSERT INTO kept_aside (origin, name, content, reason) VALUES (?, ?, ?, ?)",
                           ("published.json", str(index), json.dumps(entry), problem))
                aside += 1
                continue
            removed = whole_seconds(entry.get("removed")) if entry.get("removed") else None
            db.execute("INSERT INTO published (doc_key, course, set_key, document, removed, seq) VALUES (?, ?, ?, ?, ?, ?)",
                       (entry["document"]["doc_key"], entry["course"], entry["set"], json.dumps(entry["document"]),
                        removed, index))
        return aside

    # Records.
    @staticmethod
    def insert_record(db, record_id, record):
        extra = {k: v for k, v in record.items() if k not in COLUMNS}
        values = [record.get(c) for c in COLUMNS]
        for i, column in enumerate(COLUMNS):
            if column in GRADE_FIELDS and values[i] is None:
                values[i] = ""
        graded = record.get("graded")
        values[COLUMNS.index("graded")] = None if graded is None else int(bool(graded))
        db.execute(f"INSERT INTO records (id, {', '.join(COLUMNS)}, extra) VALUES ({', '.join('?' * (len(COLUMNS) + 2))})",
                   [record_id] + values + [json.dumps(extra)])

    @staticmethod
    def record_of_row(row):
        """The record of a row. One damaged value hides nothing: a text that is no text (bytes
        that are no UTF-8 are read replaced) is shown replaced, a time that is no whole number
        as 0, an "extra" that is no object as none, and the record's "replaced" names each."""
        replaced = []
        try:
            extra = json.loads(row[-1])
        except (TypeError, ValueError, RecursionError):
            extra = None
        if not isinstance(extra, dict):
            extra, replaced = {}, ["extra"]
        # What a record of an earlier version held besides the columns never replaces them.
        record = {**extra, **dict(zip(("id",) + COLUMNS, row[:-1]))}
        for field in ("id",) + TEXT_FIELDS + GRADE_FIELDS:
            value = record[field]
            if isinstance(value, (bytes, bytearray)):
                value = salvage.lenient_text(bytes(value))
            elif not isinstance(value, str):
                value = "" if value is None else str(value)
            if value is not record[field] or "\ufffd" in value:
                record[field] = value
                replaced.append(field)
        if whole_number(record["submissiontimestamp"]) is None:
            record["submissiontimestamp"] = 0
            replaced.append("submissiontimestamp")
        if record["graded"] is None:
            del record["graded"]
        else:
            record["graded"] = bool(record["graded"])
        for optional in ("size", "sha256"):
            if record[optional] is None:
                del record[optional]
        if replaced:
            record["replaced"] = replaced
        return record

    SELECT_RECORD = f"SELECT id, {', '.join(COLUMNS)}, extra FROM records"

    def add_record(self, record_id, record):
        """Records one upload in a transaction of its own; durable when it returns."""
        with self.changing() as db:
            self.insert_record(db, record_id, record)

    def record(self, record_id):
        rows = self.query(self.SELECT_RECORD + " WHERE id = ?", (record_id,))
        return self.record_of_row(rows[0]) if rows else None

    def records_of(self, key, user=None):
        """The records of an assignment key, oldest first; of one account only when user is given."""
        if user is None:
            rows = self.query(self.SELECT_RECORD + " WHERE key = ? ORDER BY submissiontimestamp, rowid", (key,))
        else:
            rows = self.query(self.SELECT_RECORD + " WHERE user = ? AND key = ? ORDER BY submissiontimestamp, rowid",
                              (user, key))
        return [self.record_of_row(r) for r in rows]

    def keys_under(self, prefix):
        """The assignment keys that records name and that start with prefix, in order: one
        step of the index a key (the cost grows with the keys, not with the records)."""
        keys, after = [], prefix
        while True:
            rows = self.query("SELECT key FROM records INDEXED BY records_by_key WHERE key > ? AND key < ? "
                              "ORDER BY key LIMIT 1", (after, prefix + "\U0010ffff"))
            if not rows or not isinstance(rows[0][0], str):
                return keys
            after = rows[0][0]
            if after.startswith(prefix):
                keys.append(after)

    def count_of(self, user, key):
        return self.query("SELECT count(*) FROM records WHERE user = ? AND key = ?", (user, key))[0][0]

    def usage_of(self, user):
        """(uploads, bytes) that the account's records hold."""
        count, size = self.query("SELECT count(*), coalesce(sum(size), 0) FROM records WHERE user = ?", (user,))[0]
        return count, size

    def assignments_with_uploads(self, least):
        """[(user, key, uploads)] of each account and assignment key with at least least uploads."""
        return self.query("SELECT user, key, count(*) FROM records INDEXED BY records_by_user GROUP BY user, key "
                          "HAVING count(*) >= ? ORDER BY user, key", (least,))

    def usage_by_user(self):
        """{user: (uploads, bytes)} of every account with records."""
        return {u: (c, b) for u, c, b in self.query("SELECT user, count(*), coalesce(sum(size), 0) FROM records "
                                                    "GROUP BY user")}

    def remember_digest(self, record_id, digest):
        """Keeps the digest of a record of an earlier version that had none."""
        with self.changing() as db:
            db.execute("UPDATE records SET sha256 = ? WHERE id = ? AND sha256 IS NULL", (digest, record_id))

    # Published assignments.
    def published(self):
        """Every published entry, {"course", "set", "document", "removed"}, in the order published."""
        rows = self.query("SELECT course, set_key, document, removed FROM published ORDER BY seq, rowid")
        return [{"course": c, "set": s, "document": json.loads(d), "removed": r} for c, s, d, r in rows]

    def add_published(self, entry):
        with self.changing() as db:
            seq = db.execute("SELECT coalesce(max(seq), -1) + 1 FROM published").fetchone()[0]
            db.execute("INSERT INTO published (doc_key, course, set_key, document, removed, seq) VALUES (?, ?, ?, ?, NULL, ?)",
                       (entry["document"]["doc_key"], entry["course"], entry["set"], json.dumps(entry["document"]), seq))

    def remove_published(self, doc_key, when):
        """Marks a published entry removed; True when it was listed."""
        with self.changing() as db:
            return db.execute("UPDATE published SET removed = ? WHERE doc_key = ? AND removed IS NULL",
                              (when, doc_key)).rowcount == 1

    def names_course(self, course_uuid):
        """Whether a record or a published assignment of the store belongs to the course (what
        tells the course of a data folder that an earlier version wrote without naming it)."""
        return bool(self.query("SELECT 1 FROM records WHERE key > ? AND key < ? LIMIT 1",
                               (course_uuid + "|", course_uuid + "}"))
                    or self.query("SELECT 1 FROM published WHERE course = ? LIMIT 1", (course_uuid,)))

    def state(self, name):
        """The text of a piece of the service's durable state, or None."""
        rows = self.query("SELECT value FROM state WHERE name = ?", (name,))
        return rows[0][0] if rows else None

    def set_state(self, name, value):
        with self.changing() as db:
            db.execute("INSERT OR REPLACE INTO state (name, value) VALUES (?, ?)", (name, value))

    # Sign-ins: the tokens handed out, kept so that they outlive the service's process.
    def tokens_kept(self):
        """[(digest, account, sign-in, expiry)] of the tokens kept, in the order they were handed
        out; none when the database holds none that it can read. A token removed while the
        database could not take it (revocations.py) is not among them."""
        return self.sign_ins_kept("tokens", "SELECT digest, account, sign_in, expiry FROM tokens ORDER BY rowid")

    def keep_tokens(self, added, removed, every=False):
        """Adds the tokens [(digest, account, sign-in, expiry)] and removes those of the digests
        removed (every one in the database when every is set); True when it was kept (see
        keep_sign_ins). A token is written without waiting for the disk (the system keeps it
        across a kill of the service, not across a crash of the machine): one lost so only
        makes its client sign in again."""
        return self.keep_sign_ins("tokens", added, removed, every)

    def sessions_kept(self):
        """[(digest, account, expiry)] of the teacher's page's sessions kept, oldest first;
        none when the database holds none that it can read, nor one signed out while the
        database could not take it."""
        return self.sign_ins_kept("teacher_sessions",
                                  "SELECT digest, account, expiry FROM teacher_sessions ORDER BY rowid")

    def keep_sessions(self, added, removed):
        """Adds the teacher's page's sessions [(digest, account, expiry)] and removes those of
        the digests removed, as keep_tokens does."""
        return self.keep_sign_ins("teacher_sessions", added, removed)

    def sign_ins_kept(self, table, sql):
        try:
            rows = self.query(sql)
        except sqlite3.Error:
            return []
        revoked = self.revocations.held[table] if self.revocations is not None else ()
        return [row for row in rows if row[0] not in revoked]

    def keep_sign_ins(self, table, added, removed, every=False):
        """Adds and removes sign-ins of the table in one transaction. True when the removals
        (a sign-out, a token dropped) are kept, so that no restart brings them back: in the
        database, or, while it cannot take them (read-only for want of room, its write lock
        held by another program), in the file of revocations, flushed to the disk before this
        returns (taken into the database as soon as it can). False when they could be kept
        nowhere: the caller must not answer them as done. Additions the database cannot take
        are not kept (they end with the process; their clients sign in again); with no
        removals the result says whether the additions were kept."""
        if not (added or removed or every):
            return True
        columns = SIGN_IN_TABLES[table]
        with self.lock:
            if self.read_only is None:
                try:
                    self.db.execute("PRAGMA synchronous=NORMAL")
                    try:
                        self.db.execute("BEGIN IMMEDIATE")
                        try:
                            taken = self.revocations.pending() if self.revocations is not None else []
                            for revoked_table, digest in taken:
                                self.db.execute(f"DELETE FROM {revoked_table} WHERE digest = ?", (digest,))
                            if every:
                                self.db.execute(f"DELETE FROM {table}")
                            self.db.executemany(f"DELETE FROM {table} WHERE digest = ?", [(d,) for d in removed])
                            self.db.executemany(f"INSERT OR REPLACE INTO {table} ({', '.join(columns)}) "
                                                f"VALUES ({', '.join('?' * len(columns))})", added)
                            self.db.execute("COMMIT")
                        except BaseException:
                            self.db.execute("ROLLBACK")
                            raise
                    finally:
                        self.db.execute("PRAGMA synchronous=FULL")
                    if taken:
                        self.revocations.clear()
                    self.unstored[table].difference_update(removed)
                    self.copy_waiting_mark()
                    return True
                except sqlite3.Error:
                    pass
            unstored = self.unstored[table]
            unstored.update(row[0] for row in added)
            lasting = [d for d in removed if d not in unstored]
            unstored.difference_update(removed)
            if every:
                unstored.clear()
            if lasting:
                return self.revocations is not None and self.revocations.add(table, lasting)
            # Removals of sign-ins the database never took need no keeping; "every" reaches the
            # database's rows only.
            return not every and (bool(removed) or not added)

    def take_revocations(self, locked=False):
        """Takes the sign-outs that the file of revocations holds into the database and empties
        the file (a start with a writable database, a store given room again)."""
        if self.revocations is None or not self.revocations.pending():
            return
        if not locked:
            with self.lock:
                return self.take_revocations(locked=True)
        self.db.execute("BEGIN IMMEDIATE")
        try:
            for table, digest in self.revocations.pending():
                self.db.execute(f"DELETE FROM {table} WHERE digest = ?", (digest,))
            self.db.execute("COMMIT")
        except BaseException:
            self.db.execute("ROLLBACK")
            raise
        self.revocations.clear()

    def kept_aside(self):
        """The entries of earlier files kept for their shape: (origin, name, content, reason)."""
        return self.query("SELECT origin, name, content, reason FROM kept_aside ORDER BY rowid")

    # Files.
    def named_files(self):
        """{folder name: the file names that rows name}, those of entries kept aside too."""
        named = {"uploads": {r[0] for r in self.query("SELECT stored FROM records INDEXED BY records_by_file")},
                 "published": set()}
        for (document,) in self.query("SELECT document FROM published"):
            named["published"].add(json.loads(document).get("stored", ""))
        for origin, _, content, _ in self.kept_aside():
            try:
                entry = json.loads(content)
            except ValueError:
                continue
            if origin == DATABASE and isinstance(entry, dict):
                # A row of a damaged database that could not be recovered: its file stays.
                if entry.get("table") == "records" and isinstance(entry.get("stored"), str):
                    named["uploads"].add(entry["stored"])
                elif entry.get("table") == "published" and isinstance(entry.get("document"), str):
                    try:
                        document = json.loads(entry["document"])
                        if isinstance(document, dict) and isinstance(document.get("stored"), str):
                            named["published"].add(document["stored"])
                    except (ValueError, RecursionError):
                        pass
            elif origin == "records.json" and isinstance(entry, dict) and isinstance(entry.get("stored"), str):
                named["uploads"].add(entry["stored"])
            elif origin == "published.json" and isinstance(entry, dict) and isinstance(entry.get("document"), dict) \
                    and isinstance(entry["document"].get("stored"), str):
                named["published"].add(entry["document"]["stored"])
        return named

    def tidy_files(self):
        """Removes the service's own temporary files (by their suffix) and moves each finished
        file that no row names into "set-aside/"; (removed, moved, the folder moved into or
        None). A file that cannot be moved stays where it is. After a clean stop the folders of
        files hold nothing of the kind, and are not read. Every folder is reached through the
        data folder's descriptor, following no link."""
        removed = moved = 0
        target = None
        named = self.named_files() if not self.was_clean else None
        for folder_name in FILE_FOLDERS if not self.was_clean else ():
            folder = os.path.join(self.data, folder_name)
            with FolderAt(self.fd, folder_name) as source:
                with os.scandir(source) as entries:
                    # Only the names: a folder of a whole class is read at the cost of its listing.
                    unnamed = sorted((e.name, e.is_file(follow_symlinks=False)) for e in entries
                                     if e.name not in named[folder_name])
                for name, is_file in unnamed:
                    if not is_file:
                        continue
                    if name.endswith(PART_SUFFIX):
                        try:
                            os.remove(name, dir_fd=source)
                            removed += 1
                        except OSError:
                            pass
                        continue
                    if target is None:
                        target = new_set_aside_folder(self.data, "unrecorded", self.fd)
                    try:
                        with FolderAt(self.fd, SET_ASIDE, os.path.basename(target), folder_name, make=True) as into:
                            os.rename(name, name, src_dir_fd=source, dst_dir_fd=into)
                        moved += 1
                    except OSError as error:
                        self.say(f"classroom service: {os.path.join(folder, name)}, which no record names, cannot be "
                                 f"set aside and stays: {error.strerror or error}")
                if unnamed:
                    fsync_folder(source)
        for name in OWN_TEMPORARY_FILES:
            if regular_file_at(self.fd, name):
                try:
                    os.remove(name, dir_fd=self.fd)
                    removed += 1
                except OSError:
                    pass
        if target is not None:
            with set_aside_at(self.fd, target) as aside:
                present = [n for n in FILE_FOLDERS if lexists_at(aside, n)]
                for folder_name in present:
                    with FolderAt(aside, folder_name) as into:
                        fsync_folder(into)
                if not moved:
                    try:
                        for folder_name in present:
                            os.rmdir(folder_name, dir_fd=aside)
                        with FolderAt(self.fd, SET_ASIDE) as parent:
                            os.rmdir(os.path.basename(target), dir_fd=parent)
                        target = None
                    except OSError:
                        pass
        return removed, moved, target


def read_records(data_folder):
    """{record id: record} of the data folder's database, read only (for the checks and tools)."""
    db = sqlite3.connect(f"file:{os.path.join(data_folder, DATABASE)}?mode=ro", uri=True)
    db.text_factory = salvage.lenient_text
    try:
        rows = db.execute(Store.SELECT_RECORD).fetchall()
    finally:
        db.close()
    return {row[0]: {k: v for k, v in Store.record_of_row(row).items() if k != "id"} for row in rows}


def read_published(data_folder):
    """The published entries of the data folder's database, read only."""
    db = sqlite3.connect(f"file:{os.path.join(data_folder, DATABASE)}?mode=ro", uri=True)
    db.text_factory = salvage.lenient_text
    try:
        rows = db.execute("SELECT course, set_key, document, removed FROM published ORDER BY seq, rowid").fetchall()
    finally:
        db.close()
    return [{"course": c, "set": s, "document": json.loads(d), "removed": r} for c, s, d, r in rows]


def owner_name(owner):
    """True for an account's id that a file's name may begin with (letters, digits, "-")."""
    return isinstance(owner, str) and 0 < len(owner) <= 64 and all(c.isascii() and (c.isalnum() or c == "-")
                                                                    for c in owner)


def owner_of(name):
    """The id of the account whose file name is (PartFile names a file with it), or None for a
    name without one (those of earlier versions)."""
    if not isinstance(name, str) or not name.endswith(".vlt") or len(name) < 4 + 32 + 2:
        return None
    owner, unique = name[:-4 - 32 - 1], name[-4 - 32:-4]
    if name[-4 - 32 - 1] != "-" or not all(c in "0123456789abcdef" for c in unique) or not owner_name(owner):
        return None
    return owner


class PartFile:
    """A file being written into a folder of files under a name of the service's own with the
    temporary suffix; its size, its digest and its first bytes are known as it is written.
    keep() flushes it to the disk and renames it to its final name; discard() removes it. The
    folder is reached from the data folder's descriptor, following no link, and the file is
    made, renamed and removed through the folder's own descriptor: a link that replaces the
    folder or a name meanwhile is never written through."""

    FIRST_BYTES = 16
    # The paths of the files being written now, of every PartFile.
    live = set()
    live_lock = threading.Lock()

    @classmethod
    def writing(cls):
        with cls.live_lock:
            return bool(cls.live)

    def __init__(self, data_fd, folder_name, folder, owner=""):
        """A new file in the folder named folder_name of the data folder of data_fd (folder is
        its path, for messages and readers); OSError when it cannot be made there. owner: the
        id of the account that sends it, which its name begins with (see owner_of), so that a
        file that no record names any more is still known as that account's."""
        self.folder = folder
        self.name = (owner + "-" if owner_name(owner) else "") + secrets.token_hex(16) + ".vlt"
        self.current = self.name + PART_SUFFIX
        self.path = os.path.join(folder, self.current)
        self.folder_fd = FolderAt(data_fd, folder_name)
        try:
            self.file = os.fdopen(create_in(self.folder_fd.fd, self.current, 0o666), "wb")
        except BaseException:
            self.folder_fd.close()
            raise
        self.written = self.path
        with self.live_lock:
            self.live.add(self.path)
        self.size = 0
        self.first = b""
        self.hash = hashlib.sha256()
        self.kept = False
        self.done = False

    def write(self, data):
        if len(self.first) < self.FIRST_BYTES:
            self.first += data[:self.FIRST_BYTES - len(self.first)]
        self.hash.update(data)
        self.size += len(data)
        self.file.write(data)

    def finish(self):
        """Flushes what was written to the disk (OSError when it cannot)."""
        self.file.flush()
        os.fsync(self.file.fileno())
        self.file.close()

    def digest(self):
        return self.hash.hexdigest()

    def keep(self):
        """Renames the finished file to its final name, durably; the final path."""
        os.replace(self.current, self.name, src_dir_fd=self.folder_fd.fd, dst_dir_fd=self.folder_fd.fd)
        fsync_folder(self.folder_fd.fd)
        self.kept = True
        self.current = self.name
        self.path = os.path.join(self.folder, self.name)
        return self.path

    def unkeep(self):
        """Removes the kept file again (no row names it: it is the service's own)."""
        if self.kept:
            try:
                os.remove(self.current, dir_fd=self.folder_fd.fd)
                self.kept = False
            except OSError:
                pass

    def discard(self):
        """Removes the file unless it was kept; either way the file is done with (called once
        its row is committed, or it was refused). Called again, it does nothing."""
        if self.done:
            return
        self.done = True
        with self.live_lock:
            self.live.discard(self.written)
        try:
            if not self.kept:
                try:
                    self.file.close()
                except OSError:
                    pass
                try:
                    os.remove(self.current, dir_fd=self.folder_fd.fd)
                except OSError:
                    pass
        finally:
            self.folder_fd.close()
