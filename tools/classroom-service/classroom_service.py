#!/usr/bin/env python3
"""A local classroom service for trying and testing the cloud client.

Serves the request API ("/api/v3/index.php"), signed document downloads ("/files/..."),
file uploads and the media-player page over plain HTTP on 127.0.0.1 only (the client accepts
plain http for a literal loopback address and for nothing else). It changes nothing outside
its data folder: a symbolic link or a mount point where it writes stops its start, and it
creates its files without following links.

Every request but "authenticate" needs a token the service handed out (an upload carries it
as the form part "access_token" before the file, checked before the upload waits for a slot,
and nothing more is read without a good one); an account reaches the courses it belongs to, a
student only their own submissions, a teacher those of their courses. Each upload is stored under a name and an instance id of the
service's own, its grade read by the grade-fields tool (--grade-tool) into its record; a
second submission of a single-submission assignment is refused with 1402, as is the same
attempt sent again with other bytes, a late one where late submissions are not accepted with
1403. The guest is a student of the demonstration course (the sample course) whose uploads
are refused with 1404 as soon as the token names the guest, before the document is read.

One service serves a data folder (a lock on the folder itself and on ".service.lock" in it,
which may be removed without letting a second one in): a second refuses to
start, or with --join hands its program to the running one, which stops when the last
program it serves has ended.

Records and published assignments live in the store (store.py: one SQLite database of the data
folder, into which the data files of earlier versions are imported once); nothing the service
was given is deleted. An upload goes to disk as it arrives and is acknowledged only once its
file is durable under its final name and its record committed (the same attempt sent again
meanwhile waits for the first copy's outcome); a stop records or refuses the uploads in flight
before it ends, and refuses (1303) those that arrive meanwhile. The HTTP handling is
http_handling.py, the teacher's page teacher_page.py, the accounts and courses courses.py.

Test switches, only when started with --test-switches (scripts/run.sh never passes it): POST
"/control" with a JSON object (content type application/json) that holds "key", the key the
service printed as CLASSROOM_CONTROL_KEY=...; each switch applies to the next request only:
"status" (answer with this HTTP status and an HTML page), "fail_code" (the service refuses
with this code), "no_json" (an HTML page with status 200), "length" ("none" or "wrong": a
download without or with a false "Content-Length"), "cut" (a download that breaks off
halfway), "redirect" (answer 302 to this address), "delay" (seconds, at most 30, to wait
first). "expire_tokens": true makes every token given so far invalid at once; "shutdown":
true stops; "clock" (seconds) moves the clock that due dates are held against, until set
again; "hold_upload" (a file name) holds each upload of that name after its file part's head,
as if the service were busy between two reads of its body, until "release_uploads": true (at
most a minute); "hold_uploads": true holds each upload whose document has arrived in its slot,
until set false; "hold_clock": true makes the clock that the HTTP handling's deadlines, paces and
waits count by stand still from then on (for good), and "advance_clock" (seconds) moves it on,
cutting off before it answers each request whose deadline it passes. The answer of "/control"
says how many uploads are held: "held", how many requests were cut off so far by each rule:
"cuts", e.g. {"pace": 3, "room": 1, "busy": 2} ("busy": answered 503 for want of a slot,
"full": connections refused for want of room), and what the service waits for from its
clients now: "waiting", the connections whose heads it waits for ("heads"), the bytes each
body it waits for has brought ("bodies") and the requests of each kind waiting for a slot
("queued", {"requests": n, "uploads": n}), and whether it has begun to stop taking uploads:
"stopping".

Python's standard library only.
"""

import argparse
import base64
import collections
import errno
import fcntl
import hashlib
import hmac
import json
import os
import secrets
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

# The service's own modules are read from its folder, which it does not write to.
sys.dont_write_bytecode = True
from courses import ACCOUNTS, ASSIGNMENTS, COURSES, GUEST, MEDIA, ROLE_NAMES, SAMPLE_COURSE, SETS, TEST_COURSE, \
    find_document, hash_password, known_value, make_account, missing_document, role_in, sample_course_problem, \
    title_of, use_sample_course
from http_handling import MAX_FORM_BODY, MAX_TOKEN_PART, MAX_UPLOAD_BODY, READ_DEADLINE, Malformed, \
    MultipartReader, Refusal, Server, decimal, fail
from store import PartFile, Store, StoreError, check_folders, for_want_of_room
from folder_safety import FolderAt, create_file, lock_folder, open_folder, open_lock_file, open_regular, \
    unsafe_place
from teacher_page import TeacherPage, grading_time

API_PATH = "/api/v3/index.php"
# A token lasts a working session: a timed assignment and its upload fit in it.
TOKEN_LIFETIME = 4 * 3600
URL_LIFETIME = 300
# The lasting refusal of an upload while the service's disk has no room: the client tells the
# student once and does not send the document again until it is graded again.
NO_ROOM_CODE = 1420
# What one account may keep, sized for a term of practice graded as it goes (an upload at
# every Grade; bench_service.py measures a term of 600 uploads per student): the attempts of
# one assignment, and the uploads and bytes of all its assignments. Nothing kept is ever
# removed to make room. A limit reached is a lasting refusal that says which limit it is,
# never the 1303 that the client sends again: the attempts of one assignment (1405), the
# account's room (1406). Reaching one assignment's limit leaves the others open.
UPLOADS_PER_ASSIGNMENT = 2000
UPLOADS_PER_USER = 10000
BYTES_PER_USER = 1024 * 1024 * 1024
ASSIGNMENT_LIMIT_CODE = 1405
ACCOUNT_LIMIT_CODE = 1406
# The seconds a stopping service gives the uploads it is receiving, storing and grading to be
# recorded; those still being graded then are refused, never acknowledged.
STOP_GRACE = 3.0
# Tokens: each reply hands out the next token of the sign-in it continues; a sign-in keeps its
# last few (jobs queued together hold the same copy), an account its last sign-ins.
TOKENS_PER_SIGN_IN = 32
SIGN_INS_PER_ACCOUNT = 16
# Signed download addresses live for URL_LIFETIME; each account keeps its last ones (its
# oldest go first, never another account's), so that all of them together stay within the
# accounts' number times this.
GRANTS_PER_ACCOUNT = 4096
HERE = os.path.dirname(os.path.abspath(__file__))
# Where make-sample-course writes the sample course in the source tree's build folder (what
# scripts/run.sh serves): a start without --course on a data folder of the sample course looks
# there when the folder the course was last served from is gone.
DEFAULT_SAMPLE_FOLDER = os.path.normpath(os.path.join(HERE, "..", "..", "build", "classroom", "sample-course"))
# The most of "service.json" that is read (what the running service says of itself is far less).
MAX_INFO_FILE = 64 * 1024


FUNCTIONS = {
    "authenticate": ["email", "password"],
    "fetch_notifications": [], "fetch_media": [], "fetch_courses": [],
    "fetch_assignment_sets": ["course_uuid", "user_course_role"],
    "fetch_assignments": ["course_uuid", "set_key", "user_course_role"],
    "fetch_records": ["course_uuid", "set_key", "doc_key", "user_course_role"],
    "get_signed_url_of_new_document": ["course_uuid", "set_key", "doc_key"],
    "get_signed_url_of_submitted_document": ["course_uuid", "set_key", "doc_key", "instance_id"],
}

# The test switches and the values each may take.
SWITCHES = {
    "status": lambda v: isinstance(v, int) and not isinstance(v, bool) and 100 <= v <= 599,
    "fail_code": lambda v: isinstance(v, (str, int)) and not isinstance(v, bool) and 0 < len(str(v)) <= 10,
    "no_json": lambda v: isinstance(v, bool),
    "length": lambda v: v in ("none", "wrong"),
    "cut": lambda v: isinstance(v, bool),
    "redirect": lambda v: isinstance(v, str) and v.startswith(("http://", "https://")) and len(v) <= 2048
    and not any(c in v for c in "\r\n\0"),
    "delay": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool) and 0 <= v <= 30,
    "expire_tokens": lambda v: isinstance(v, bool),
    "shutdown": lambda v: isinstance(v, bool),
    "clock": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool) and abs(v) <= 20 * 365 * 86400,
    "hold_upload": lambda v: isinstance(v, str) and 0 < len(v) <= 256,
    "release_uploads": lambda v: isinstance(v, bool),
    "hold_uploads": lambda v: isinstance(v, bool),
    "hold_clock": lambda v: v is True,
    "advance_clock": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool) and 0 < v <= 3600,
}
# The longest an upload held by the switch "hold_upload" waits for "release_uploads".
HOLD_MOST = 60.0

# A client's name of an upload: "COURSE_SET_DOCUMENT_UNIQUE.vlt" of plain characters.
PLAIN = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.")


def token_digest(token):
    """What is kept of a token, in memory and in the store: its SHA-256, so that the database
    hands out no token that works."""
    return hashlib.sha256(token.encode("utf-8", "replace")).hexdigest()


def text_argument(data, name):
    value = data.get(name, "")
    if not isinstance(value, str) or len(value) > 256 or "\0" in value:
        raise fail(1001)
    return value


def parse_upload_name(name):
    """The (course, set, document, unique) of a client's upload name, or None."""
    if not name.endswith(".vlt") or len(name) > 240:
        return None
    parts = name[:-4].split("_")
    if len(parts) != 4 or not all(p and set(p) <= PLAIN and p not in (".", "..") for p in parts):
        return None
    return tuple(parts)


def no_grade():
    return {"lettergrade": "", "percentcorrect": "", "pointsachieved": "", "pointspossible": ""}


# The longest a document's grade is read for: an upload is answered after it, and the program's
# client gives an exchange up after 30 s without progress (the upload is then recorded while
# the student is told it failed), so the reading ends well before that.
GRADE_SECONDS = 20


def read_grade(tool, document, shown, started=None, ended=None):
    """The grade fields of the open document (a file opened without following a link) as
    grade-fields prints them, and a problem text (empty when graded) that calls it shown. The
    reader is handed the open file itself, never a name that could be replaced meanwhile.
    started and ended are told of the reader's process, which a stopping service may end
    early."""
    fields = no_grade()
    if not tool:
        return fields, "no grade reader (the service was started without --grade-tool)"
    handle = document.fileno()
    path = f"/dev/fd/{handle}"
    try:
        reader = subprocess.Popen([tool, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  errors="replace", pass_fds=(handle,))
    except OSError as error:
        return fields, f"the grade reader did not run: {error}"
    try:
        if started:
            started(reader)
        try:
            out, err = reader.communicate(timeout=GRADE_SECONDS)
        except subprocess.TimeoutExpired:
            reader.kill()
            reader.communicate()
            return fields, f"the grade reader did not finish within {GRADE_SECONDS} seconds"
    finally:
        if ended:
            ended(reader)
    if reader.returncode != 0:
        problem = (err.strip().splitlines() or ["the document cannot be read"])[0]
        return fields, problem.replace(path, shown)
    printed = dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)
    if printed.get("graded") != "yes":
        return fields, "the document carries no grade"
    for name in fields:
        fields[name] = printed.get(name, "")
    # The time of grading, when the report holds one the reader could read.
    graded_at = grading_time(printed.get("gradedate"))
    if graded_at is not None:
        fields["gradedtimestamp"] = graded_at
    return fields, ""


RECORD_FIELDS = ("instanceid", "lettergrade", "percentcorrect", "pointsachieved", "submissiontimestamp")


class Service:
    """The request API, downloads and uploads of the classroom service (the application that
    the HTTP handling serves), with its store and its teacher's page."""

    api_path = API_PATH

    def __init__(self, data_folder, grade_tool=None, test_switches=False, say=None, course=None):
        """Opens the store of the data folder (importing the data files of earlier versions
        once), serves the data folder's course (course: the folder of the sample course's
        documents asked for, see course_of_folder) and tidies its folders. say(text) is told
        what was found and done. StoreError or OSError when the data folder cannot be used,
        CourseProblem when the course asked for is not the data folder's."""
        self.lock = threading.Lock()
        self.data = data_folder
        self.uploads = os.path.join(data_folder, "uploads")
        self.store = Store(data_folder, say, known_value)
        try:
            # On a disk without room nothing is imported or moved: the next start does it.
            self.kept_aside = self.store.import_earlier_files() if self.store.writable() else 0
            # The sample course's folder, or None for the test course (told by the records,
            # those imported just now too, when the folder names no course yet).
            self.course = course_of_folder(self.store, course, data_folder, say or (lambda text: None))
        except BaseException:
            self.store.close()
            raise
        self.removed_leftovers, self.moved_aside, self.moved_to = \
            self.store.tidy_files() if self.store.writable() else (0, 0, None)
        self.accounts = {mail: make_account(uuid, mail, pw, first, last, roles)
                         for mail, pw, uuid, first, last, roles in ACCOUNTS}
        # The digest of a token -> (account, sign-in, expiry), oldest first: all live equally
        # long, so the expired ones are always at the front. The store keeps them as well, so
        # that a sign-in outlives the service's process as it outlives a connection.
        self.tokens = collections.OrderedDict()
        # account -> {sign-in -> deque of its tokens' digests}, oldest sign-in first.
        self.sign_ins = {}
        self.switches = {}
        # Uploads that the test switch holds after their file's head, by file name, until released.
        self.held_uploads = {}
        # grant -> (account, file, expiry), oldest first (all live equally long, so the expired
        # ones are at the front); account -> its grants, oldest first.
        self.grants = collections.OrderedDict()
        self.grants_of = {}
        # Uploads being stored and graded: record id -> their account, assignment key, size,
        # digest and, once known, their outcome ("done" is set then).
        self.pending = {}
        self.upload_limits = (UPLOADS_PER_ASSIGNMENT, UPLOADS_PER_USER, BYTES_PER_USER)
        # Accounts refused for want of room since the start, for the teacher's page.
        self.refused_for_room = set()
        # Upload requests from the head of their file part to their answer, and publishes of
        # the teacher's page; a stopping service waits for them (idle is told when one ends).
        # Once stopping, no upload or publish is taken; once
        # closed, none is recorded, and the grade readers still running are ended.
        self.in_flight = 0
        self.idle = threading.Condition(self.lock)
        # The test switch "hold_uploads": whether uploads whose documents have arrived wait in
        # their slots, and how many do.
        self.holding = False
        self.held = 0
        self.hold_changed = threading.Condition(self.lock)
        self.stopping = False
        self.closed = False
        self.graders = set()
        self.secret = secrets.token_bytes(32)
        self.control_key = secrets.token_urlsafe(24) if test_switches else None
        self.grade_tool = grade_tool
        self.clock_offset = 0
        self.origin = ""
        self.port = 0
        self.stop = None
        self.teacher_page = TeacherPage(self)
        self.restore_tokens()

    def take_switches(self):
        with self.lock:
            taken, self.switches = self.switches, {}
        return taken

    def control(self, command, clock):
        """Applies a test switch command (a dict already checked) to the service and the clock
        of its HTTP handling; True when it stops the service."""
        for name, value in command.items():
            if name not in SWITCHES or not SWITCHES[name](value):
                raise Refusal(400, f"switch {name!r} is unknown or has a value of the wrong kind")
        if command.pop("hold_clock", False):
            clock.hold()
        if "advance_clock" in command:
            if not clock.held():
                raise Refusal(409, "the clock moves only once held (\"hold_clock\")")
            clock.advance(command.pop("advance_clock"))
        with self.lock:
            if command.pop("expire_tokens", False):
                self.store.keep_tokens([], list(self.tokens), every=True)
                self.tokens.clear()
                self.sign_ins.clear()
            stop = command.pop("shutdown", False)
            self.clock_offset = command.pop("clock", self.clock_offset)
            if "hold_upload" in command:
                self.held_uploads[command.pop("hold_upload")] = threading.Event()
            if command.pop("release_uploads", False):
                for release in self.held_uploads.values():
                    release.set()
                self.held_uploads.clear()
            self.holding = command.pop("hold_uploads", self.holding)
            self.hold_changed.notify_all()
            self.switches.update(command)
        return stop

    def restore_tokens(self):
        """Takes up the sign-ins that the store kept from earlier starts: their tokens that have
        not expired, within the bounds of a sign-in and of an account; the others go."""
        now = time.time()
        removed = []
        with self.lock:
            for digest, mail, sign_in, expiry in sorted(self.store.tokens_kept(), key=lambda row: row[3]):
                if expiry < now or mail not in self.accounts or digest in self.tokens:
                    removed.append(digest)
                    continue
                self.add_token(digest, mail, sign_in, expiry, removed)
            self.store.keep_tokens([], removed)

    def add_token(self, digest, mail, sign_in, expiry, removed):
        """Adds a token to its sign-in, a new sign-in to the account when it has none by that
        name; the tokens that go to keep within the bounds join removed (the caller holds the
        lock)."""
        sign_ins = self.sign_ins.setdefault(mail, collections.OrderedDict())
        if sign_in not in sign_ins:
            sign_ins[sign_in] = collections.deque()
            while len(sign_ins) > SIGN_INS_PER_ACCOUNT:
                for old in list(next(iter(sign_ins.values()))):
                    self.forget_token(old, removed)
        held = sign_ins[sign_in]
        held.append(digest)
        self.tokens[digest] = (mail, sign_in, expiry)
        while len(held) > TOKENS_PER_SIGN_IN:
            self.forget_token(held[0], removed)

    def forget_token(self, digest, removed):
        """Removes a token from its sign-in; its digest joins removed (the caller holds the lock)."""
        mail, sign_in, _ = self.tokens.pop(digest)
        removed.append(digest)
        held = self.sign_ins.get(mail, {}).get(sign_in)
        if held is not None:
            held.remove(digest)
            if not held:
                del self.sign_ins[mail][sign_in]

    def new_token(self, mail, previous=""):
        """A new token of the account: the next of the sign-in that the previous token belongs
        to, or of a new sign-in. Each sign-in keeps its last TOKENS_PER_SIGN_IN tokens, each
        account its last SIGN_INS_PER_ACCOUNT sign-ins; the work is the same however many came
        before. The store keeps the change before the token is handed out."""
        token = secrets.token_urlsafe(24)
        digest = token_digest(token)
        now = time.time()
        removed = []
        with self.lock:
            while self.tokens:
                oldest = next(iter(self.tokens))
                if self.tokens[oldest][2] >= now:
                    break
                self.forget_token(oldest, removed)
            entry = self.tokens.get(token_digest(previous)) if previous else None
            sign_ins = self.sign_ins.get(mail, {})
            if entry is not None and entry[0] == mail and entry[1] in sign_ins:
                sign_in = entry[1]
            else:
                sign_in = secrets.token_hex(8)
            expiry = now + TOKEN_LIFETIME
            self.add_token(digest, mail, sign_in, expiry, removed)
            self.store.keep_tokens([(digest, mail, sign_in, expiry)], [d for d in removed if d != digest])
        return token

    def user_of(self, token):
        if not isinstance(token, str) or not token:
            return None
        with self.lock:
            entry = self.tokens.get(token_digest(token))
        if entry is None or entry[2] < time.time():
            return None
        return entry[0]

    # What each account may reach.
    def role_in(self, mail, course_uuid):
        return role_in(mail, course_uuid)

    def courses_of(self, mail):
        reply = []
        for course in COURSES:
            role = self.role_in(mail, course["uuid"])
            if role:
                shown = {k: v for k, v in course.items() if k != "students"}
                shown["user_course_role"] = role
                reply.append(shown)
        return reply

    def find_document(self, course_uuid, set_key, doc_key):
        return find_document(course_uuid, set_key, doc_key)

    def records_of(self, mail, key):
        """The records of the assignment key that the account may see: a student's own, all of
        them for the course's teacher."""
        teacher = self.role_in(mail, key.split("|", 1)[0]) == "teacher"
        return self.store.records_of(key, None if teacher else mail)

    def limits_reached(self, course_uuids):
        """What the students of the courses have reached of their upload limits, for the
        teacher: [(mail, course uuid or "", key or "", uploads, bytes)], the key empty for the
        account's own limit (which spans all its courses)."""
        students = {mail: uuid for uuid in course_uuids for mail in self.accounts
                    if self.role_in(mail, uuid) == "student"}
        reached = [(user, key.split("|", 1)[0], key, uploads, 0)
                   for user, key, uploads in self.store.assignments_with_uploads(UPLOADS_PER_ASSIGNMENT)
                   if key.split("|", 1)[0] in course_uuids and self.role_in(user, key.split("|", 1)[0]) == "student"]
        with self.lock:
            refused = set(self.refused_for_room)
        for user, (uploads, size) in sorted(self.store.usage_by_user().items()):
            if user in students and (uploads >= UPLOADS_PER_USER or size >= BYTES_PER_USER or user in refused):
                reached.append((user, "", "", uploads, size))
        return reached

    def sign(self, path, expires, grant):
        return hmac.new(self.secret, f"{path}|{expires}|{grant}".encode(), hashlib.sha256).hexdigest()

    def signed_url(self, mail, set_key, name, place):
        """A signed address of the account, valid for a while, that downloads the file of the
        place (see new_document_file) under the shown name. The account's oldest address goes when it holds
        GRANTS_PER_ACCOUNT; another account's never does."""
        path = "/files/" + urllib.parse.quote(set_key, safe="") + "/" + urllib.parse.quote(name, safe="")
        expires = int(time.time()) + URL_LIFETIME
        grant = secrets.token_urlsafe(12)
        now = time.time()
        with self.lock:
            # All live equally long: the expired ones are at the front.
            while self.grants and next(iter(self.grants.values()))[2] < now:
                old, (owner, _, _) = self.grants.popitem(last=False)
                self.forget_grant(owner, old)
            own = self.grants_of.setdefault(mail, collections.OrderedDict())
            while len(own) >= GRANTS_PER_ACCOUNT:
                old, _ = own.popitem(last=False)
                del self.grants[old]
            self.grants[grant] = (mail, place, expires)
            own[grant] = None
        return f"{self.origin}{path}?expires={expires}&id={grant}&sig={self.sign(path, expires, grant)}"

    def forget_grant(self, mail, grant):
        """Removes a grant from its account's (the caller holds the lock)."""
        own = self.grants_of.get(mail)
        if own is not None:
            own.pop(grant, None)
            if not own:
                del self.grants_of[mail]

    def granted_file(self, path, expires, grant, signature):
        seconds = decimal(expires, 12)
        if seconds is None:
            if len(expires) <= 12 and expires and all(c.isdigit() for c in expires):
                raise Refusal(400, "the expiry is no number of ASCII digits")
            return None
        if seconds < time.time() or len(grant) > 64:
            return None
        if not hmac.compare_digest(signature.encode(), self.sign(path, seconds, grant).encode()):
            return None
        with self.lock:
            entry = self.grants.get(grant)
        return entry[1] if entry else None

    def new_document_file(self, document):
        """Where the file the service hands out for the assignment is: a published one's stored
        file, else the file of its name in the data folder's documents or in the course's
        folder, else the empty document. A file of the data folder is given as its names
        there (opened from the folder's descriptor, following no link), one outside it as its
        path."""
        if document.get("stored"):
            return ("published", os.path.basename(document["stored"]))
        name = os.path.basename(document.get("filename", "") or document["doc_key"] + ".vlt")
        if name not in ("", ".", ".."):
            try:
                with open_regular(self.store.fd, "documents", name):
                    return ("documents", name)
            except OSError:
                pass
            if self.course and os.path.isfile(os.path.join(self.course, name)):
                return os.path.join(self.course, name)
        return os.path.join(HERE, "documents", "assignment.vlt")

    def open_handed_out(self, place):
        """The open file of a place that new_document_file gives (or names under the data
        folder): a file of the data folder is reached from its descriptor without following a
        link, and is never anything but a regular file. OSError when it cannot be opened."""
        if isinstance(place, tuple):
            return open_regular(self.store.fd, *place)
        return open(place, "rb")

    def call(self, function, data, token):
        """Returns (http status, reply object or None for an HTML page)."""
        if function not in FUNCTIONS:
            raise fail(1001)
        if function == "authenticate":
            account = self.accounts.get(text_argument(data, "email"))
            password = text_argument(data, "password")
            if account is None or not hmac.compare_digest(account["hash"], hash_password(password, account["salt"])):
                raise fail(1100)
            user = {k: account[k] for k in ("uuid", "mail", "firstName", "middleName", "lastName", "roles")}
            return 200, {"response": {"user": user}, "access_token": self.new_token(account["mail"])}

        mail = self.user_of(token)
        if mail is None:
            return 401, None
        arguments = {name: text_argument(data, name) for name in FUNCTIONS[function]}
        course_uuid = arguments.get("course_uuid", "")
        if "course_uuid" in arguments and self.role_in(mail, course_uuid) is None:
            raise Refusal(403, "not a course of this account")
        response = {}
        if function == "fetch_notifications":
            response["notification"] = "Welcome to the classroom service."
        elif function == "fetch_media":
            response["media"] = MEDIA
        elif function == "fetch_courses":
            response["courses"] = self.courses_of(mail)
        elif function == "fetch_assignment_sets":
            response["assignment_sets"] = SETS.get(course_uuid, [])
        elif function == "fetch_assignments":
            set_key = arguments["set_key"]
            listed = []
            with self.lock:
                for document in ASSIGNMENTS.get((course_uuid, set_key), []):
                    shown = {k: v for k, v in document.items() if k != "stored"}
                    key = "|".join((course_uuid, set_key, document["doc_key"]))
                    shown["submissioncount"] = self.store.count_of(mail, key)
                    listed.append(shown)
            # Submissions whose assignment is lost (a damaged store) stay listed to the
            # course's teacher and to the student who made them.
            teacher = self.role_in(mail, course_uuid) == "teacher"
            for doc_key in self.teacher_page.lost_assignments(course_uuid, set_key):
                count = self.store.count_of(mail, "|".join((course_uuid, set_key, doc_key)))
                if teacher or count:
                    listed.append(dict(missing_document(doc_key), submissioncount=count))
            response["assignments"] = listed
        elif function == "fetch_records":
            key = "|".join(arguments[k] for k in ("course_uuid", "set_key", "doc_key"))
            response["records"] = [{k: r[k] for k in RECORD_FIELDS if k in r} for r in self.records_of(mail, key)]
        else:
            set_key, doc_key = arguments["set_key"], arguments["doc_key"]
            document = self.find_document(course_uuid, set_key, doc_key)
            if document is None and function == "get_signed_url_of_submitted_document" \
                    and doc_key in self.teacher_page.lost_assignments(course_uuid, set_key):
                # The submission of an assignment that is lost is still handed out.
                document = missing_document(doc_key)
            if document is None:
                raise fail(1200)
            if function == "get_signed_url_of_submitted_document":
                key = "|".join((course_uuid, set_key, doc_key))
                record = next((r for r in self.records_of(mail, key) if r["instanceid"] == arguments["instance_id"]),
                              None)
                if record is None:
                    raise fail(1201)
                response["signed_url"] = self.signed_url(mail, set_key, record["filename"],
                                                          ("uploads", record["stored"]))
            else:
                name = os.path.basename(document.get("filename", "") or doc_key + ".vlt")
                response["signed_url"] = self.signed_url(mail, set_key, name, self.new_document_file(document))
        return 200, {"response": response, "access_token": self.new_token(mail, token)}

    def store_upload(self, mail, filename, file):
        """Records one uploaded document of the account, received into file (a PartFile of
        "uploads/", written to the disk), under a name of the service's own with its grade;
        the reply object. The grade is read outside the lock: other requests go on meanwhile,
        and the upload is counted as pending until recorded. It is acknowledged only once its
        file is durable under its final name and its record committed: the same attempt sent
        again meanwhile waits for the first copy's outcome and gets that. The file is the
        caller's to discard when it was not kept."""
        name = os.path.basename(filename.replace("\\", "/"))
        if not name or name in (".", "..") or "\0" in name:
            raise fail(1301)
        parts = parse_upload_name(name)
        if parts is None:
            raise fail(1302)
        course_uuid, set_key, doc_key, unique = parts
        document = self.find_document(course_uuid, set_key, doc_key)
        if document is None:
            raise fail(1401)
        if mail == GUEST:
            raise fail(1404)
        if self.role_in(mail, course_uuid) is None:
            raise Refusal(403, "not a course this account submits to")
        if not file.first.startswith(b"Q3s1"):
            raise fail(1301)
        key = "|".join((course_uuid, set_key, doc_key))
        # One record per account, assignment and attempt name; its id is also the instance
        # id, so that two accounts' uploads of the same name stay apart.
        record_id = hashlib.sha256(f"{mail}|{key}|{unique}".encode()).hexdigest()[:32]
        digest = file.digest()
        with self.lock:
            if self.stopping:
                # Refused, not acknowledged: the client keeps it and sends it again.
                raise fail(1303)
            try:
                known = self.store.record(record_id)
                if known is not None and "sha256" not in known:
                    # A record of an earlier version: the bytes of its file tell.
                    try:
                        with open_regular(self.store.fd, "uploads", known["stored"]) as f:
                            known["sha256"] = hashlib.file_digest(f, "sha256").hexdigest()
                        self.store.remember_digest(record_id, known["sha256"])
                    except OSError:
                        pass
                if known is not None:
                    # The same attempt sent again (its first answer was lost): nothing new. The
                    # same name with other bytes is refused: the first stays as it was.
                    if known.get("sha256") == digest:
                        return {"response": {"uploaded": name}}
                    raise fail(1402)
                first = self.pending.get(record_id)
                if first is not None and first["sha256"] != digest:
                    raise fail(1402)
                if first is None:
                    pending = [p for p in self.pending.values() if p["user"] == mail]
                    earlier = self.store.count_of(mail, key) + sum(1 for p in pending if p["key"] == key)
                    if earlier and not document.get("allowmultisubmission", False):
                        raise fail(1402)
                    if time.time() + self.clock_offset > document.get("duedate", 0) \
                            and not document.get("acceptsubmitafterdue", False):
                        raise fail(1403)
                    if earlier >= UPLOADS_PER_ASSIGNMENT:
                        raise fail(ASSIGNMENT_LIMIT_CODE)
                    count, size = self.store.usage_of(mail)
                    count += len(pending)
                    size += sum(p["size"] for p in pending) + file.size
                    if count >= UPLOADS_PER_USER or size > BYTES_PER_USER:
                        # The page shows the account at its limit also when the room left is
                        # smaller than the document refused.
                        self.refused_for_room.add(mail)
                        raise fail(ACCOUNT_LIMIT_CODE)
                    self.pending[record_id] = {"user": mail, "key": key, "size": file.size, "sha256": digest,
                                               "done": threading.Event(), "outcome": None}
            except sqlite3.Error as error:
                sys.stderr.write(f"classroom service: the store cannot be read for {name}: {error}\n")
                raise fail(1303)
        if first is not None:
            # The same attempt while its first copy is being stored and graded: its outcome,
            # recorded or refused, is this one's too.
            if not first["done"].wait(120):
                raise fail(1303)
            if isinstance(first["outcome"], Refusal):
                raise first["outcome"]
            return first["outcome"]
        outcome = fail(1303)
        try:
            outcome = self.store_new_upload(mail, name, key, record_id, file)
            return outcome
        except Refusal as refusal:
            outcome = refusal
            raise
        finally:
            with self.lock:
                entry = self.pending.pop(record_id, None)
            if entry is not None:
                entry["outcome"] = outcome
                entry["done"].set()

    def store_new_upload(self, mail, name, key, record_id, file):
        """Grades, keeps and records one new upload (pending already); its reply object, or
        Refusal (nothing of it kept then)."""
        def started(reader):
            with self.lock:
                self.graders.add(reader)
                closed = self.closed
            if closed:
                reader.kill()

        def ended(reader):
            with self.lock:
                self.graders.discard(reader)
        try:
            with open_regular(file.folder_fd.fd, file.current) as document:
                grade, problem = read_grade(self.grade_tool, document, file.current, started, ended)
        except OSError as error:
            # Its file is no longer the one the service wrote (a link or another kind of file
            # took its name): not recorded, and the client sends it again.
            sys.stderr.write(f"classroom service: cannot read {name} back: {error.strerror or error}\n")
            raise fail(1303)
        record = {"instanceid": record_id, "filename": name, "stored": file.name, "user": mail, "key": key,
                  "size": file.size, "sha256": file.digest(), "submissiontimestamp": int(time.time()), **grade,
                  "graded": not problem, "gradeproblem": problem}
        with self.lock:
            if not self.closed:
                # Durable under its final name first, then its record in one transaction: a
                # kill between the two leaves a file that no record names, which the next start
                # sets aside; the upload was not acknowledged, and the client sends it again.
                try:
                    file.keep()
                    self.store.add_record(record_id, record)
                    return {"response": {"uploaded": name}}
                except (OSError, sqlite3.Error) as error:
                    sys.stderr.write(f"classroom service: cannot record {name}: {error}\n")
                    # Named by no record: the service's own file, which goes again.
                    file.unkeep()
                    if for_want_of_room(error, self.store.fd):
                        self.store.lost_room(error)
                        raise fail(NO_ROOM_CODE)
        # Not recorded (the service stops, or the store cannot be written): refused.
        raise fail(1303)

    def grade_of(self, document, shown):
        """(grade fields, problem text) of the open document, as the grade reader reads it."""
        return read_grade(self.grade_tool, document, shown)

    def cannot_store(self, what, error):
        """The refusal of an upload whose file cannot be written, said on standard error: on a
        disk without room (a full disk, a quota) the store goes read-only and the upload is
        refused for good (1420), as on a disk that had no room at the start; otherwise with
        1303, which the client sends again later."""
        sys.stderr.write(f"classroom service: cannot store {what}: {error.strerror or error}\n")
        if for_want_of_room(error, self.store.fd):
            self.store.lost_room(error)
            return fail(NO_ROOM_CODE)
        return fail(1303)

    def upload_in_flight(self):
        """A context that counts an upload request from the head of its file part to its
        answer; a stopping service waits for those counted."""
        service = self

        class InFlight:
            def __enter__(self):
                with service.lock:
                    service.in_flight += 1

            def __exit__(self, *exc):
                with service.lock:
                    service.in_flight -= 1
                    service.idle.notify_all()
        return InFlight()

    def wait_while_held(self):
        """While the test switch "hold_uploads" is on, an upload whose document has arrived
        waits here, in its slot, until the switch is off or the service stops."""
        with self.lock:
            if not self.holding:
                return
            self.held += 1
            try:
                while self.holding and not self.stopping:
                    self.hold_changed.wait(0.1)
            finally:
                self.held -= 1

    def finish_uploads(self, grace=STOP_GRACE):
        """At a stop: takes no more uploads (those that arrive are read and refused) and gives
        those being received, stored and graded grace seconds to be recorded and answered; those still being graded then are refused (their
        grade readers ended) and answered so. True when every upload was answered."""
        with self.lock:
            self.stopping = True
            until = time.monotonic() + grace
            while self.in_flight and (left := until - time.monotonic()) > 0:
                self.idle.wait(left)
            if not self.in_flight:
                return True
            self.closed = True
            graders = list(self.graders)
        for reader in graders:
            try:
                reader.kill()
            except OSError:
                pass
        with self.lock:
            until = time.monotonic() + 5
            while self.in_flight and (left := until - time.monotonic()) > 0:
                self.idle.wait(left)
            return not self.in_flight

    def serve_get(self, handler):
        """Answers a GET: the teacher's page, the media player, a signed download."""
        service = self
        handler.deadline.cancel()
        url = urllib.parse.urlsplit(handler.path)
        if url.path == "/teacher" or url.path.startswith("/teacher/"):
            service.teacher_page.get(handler, url)
            return
        if url.path.startswith("/media-player/"):
            if not self.apply_switches(handler, service.take_switches()):
                handler.send(200, "<html><body><audio controls></audio><p>Media player</p></body></html>", "text/html")
            return
        if not url.path.startswith("/files/"):
            handler.page(404, "not found")
            return
        switches = service.take_switches()
        if self.apply_switches(handler, switches, download=True):
            return
        query = urllib.parse.parse_qs(url.query)
        place = service.granted_file(url.path, query.get("expires", [""])[0], query.get("id", [""])[0],
                                     query.get("sig", [""])[0])
        if place is None:
            handler.page(403, "expired or not signed")
            return
        try:
            document = service.open_handed_out(place)
        except OSError:
            handler.page(404, "the document is gone")
            return
        with document:
            handler.send_file(document, length=switches.get("length"), cut=bool(switches.get("cut")))

    def apply_switches(self, handler, switches, download=False):
        """Answers the request from the switches; True when it did."""
        if switches.get("delay"):
            time.sleep(float(switches["delay"]))
        if "redirect" in switches:
            handler.send(302, "", "text/plain", {"Location": switches["redirect"]})
            return True
        if "status" in switches:
            handler.page(int(switches["status"]), "switched status")
            return True
        if switches.get("no_json"):
            handler.page(200, "not json")
            return True
        if "fail_code" in switches and not download:
            handler.send(200, json.dumps({"response": {"fail_code": str(switches["fail_code"])}, "access_token": "unused"}))
            return True
        return False

    def admit_upload(self, handler):
        """Checks the sender of a form that carries a file before it waits for an upload slot,
        while its connection may still be closed to make room for others: an upload's token
        (its first part, nothing more is read when it is missing or not one of the service's),
        a form of the teacher's page its session. Refuses (or answers) what no signed-in user
        sends; an upload's form and account are kept in handler.admitted for serve_post."""
        service = self
        url = urllib.parse.urlsplit(handler.path)
        content_type = handler.headers.get("Content-Type", "")
        if url.path.startswith("/teacher/"):
            if service.teacher_page.session_of(handler) is None:
                def refuse():
                    raise Refusal(403, "Sign in on the teacher's page first.")
                service.teacher_page.answer(handler, refuse)
            return
        if url.path == "/control":
            if service.control_key is None:
                raise Refusal(404, "not found")
            raise Refusal(415, "switches come as application/json")
        if url.path != API_PATH:
            raise Refusal(404, "not found")
        handler.body_length(MAX_UPLOAD_BODY)
        if self.apply_switches(handler, service.take_switches()):
            return
        # The token comes first, before the file.
        form = MultipartReader(handler, content_type)
        first = form.next_part(MAX_TOKEN_PART, only="access_token")
        if first is None:
            raise fail(1300)
        token = first[2]
        mail = service.user_of(token.decode("utf-8", "replace")) if token is not None else None
        if mail is None:
            raise Refusal(401, "User authentication failed.")
        if mail == GUEST:
            # The guest submits to no course: refused before the document is read.
            raise fail(1404)
        if not service.store.writable():
            # Refused before the document is read, for good: the client does not send it
            # again on its own, which would refill a disk that just found room.
            raise fail(NO_ROOM_CODE)
        handler.admitted = (form, mail, token)

    def serve_post(self, handler):
        """Answers a POST: the teacher's page's forms, the test switches, a request, an upload."""
        service = self
        url = urllib.parse.urlsplit(handler.path)
        content_type = handler.headers.get("Content-Type", "")
        if url.path.startswith("/teacher/"):
            service.teacher_page.post(handler, url, MAX_UPLOAD_BODY)
            return
        if url.path == "/control":
            # Only for the tests, which started the service with the switches and read its
            # key; a page of another site can neither send JSON without asking first nor
            # know the key.
            if service.control_key is None:
                raise Refusal(404, "not found")
            if content_type.split(";")[0].strip().lower() != "application/json":
                raise Refusal(415, "switches come as application/json")
            command = json.loads(handler.read_body(MAX_FORM_BODY) or b"{}")
            if not isinstance(command, dict) or not hmac.compare_digest(
                    str(command.pop("key", "")).encode(), service.control_key.encode()):
                raise Refusal(403, "no switches without the key")
            stop = service.control(command, handler.server.clock)
            with service.lock:
                held, stopping = service.held, service.stopping
            handler.send(200, json.dumps({"ok": True, "held": held, "cuts": handler.server.cuts_counted(),
                                          "waiting": handler.server.waiting_for_clients(), "stopping": stopping}))
            if stop:
                threading.Thread(target=service.stop, daemon=True).start()
            return
        if url.path != API_PATH:
            raise Refusal(404, "not found")
        if content_type.startswith("multipart/form-data"):
            # Its sender was checked before it took its slot (admit_upload); a token that ended
            # while it waited for the slot no longer counts.
            form, mail, token = handler.admitted
            if service.user_of(token.decode("utf-8", "replace")) != mail:
                raise Refusal(401, "User authentication failed.")
            head = form.next_head()
            if head is None or head[0] != "file_object" or head[1] is None:
                raise fail(1300)
            with service.lock:
                held = service.held_uploads.get(head[1])
            if held is not None:
                # The service's own work between two reads of the body, as long as the test wants.
                held.wait(HOLD_MOST)
            with service.upload_in_flight():
                # Answered before it stops being counted: a stopping service waits for it, and
                # one that arrives while it stops is read and refused (1303), not cut off.
                file = None
                try:
                    if service.stopping:
                        raise fail(1303)
                    # The body goes to disk as it arrives, beside its final name.
                    try:
                        file = PartFile(service.store.fd, "uploads", service.uploads,
                                        service.accounts[mail]["uuid"])
                    except OSError as error:
                        raise service.cannot_store("an upload", error)
                    form.copy_content(head[0], stored_as_it_arrives(service, file, head[1]), MAX_UPLOAD_BODY)
                    form.rest()
                    handler.deadline.cancel()
                    try:
                        file.finish()
                    except OSError as error:
                        raise service.cannot_store(repr(head[1][:80]), error)
                    service.wait_while_held()
                    handler.send(200, json.dumps(service.store_upload(mail, head[1], file)))
                except (Refusal, Malformed) as refused:
                    # What was written of a refused upload goes before it is answered.
                    if file is not None:
                        file.discard()
                    handler.refuse(refused if isinstance(refused, Refusal) else fail(1300))
                finally:
                    if file is not None:
                        file.discard()
                handler.discard_rest()
                handler.wfile.flush()
            return
        body = handler.read_body(MAX_FORM_BODY)
        if self.apply_switches(handler, service.take_switches()):
            return
        form = urllib.parse.parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True)
        post_data = form.get("post_data", [""])[0]
        if not post_data:
            raise fail(1000)
        try:
            request = json.loads(base64.b64decode(post_data, validate=True))
        except (ValueError, RecursionError):
            raise fail(1001)
        if not isinstance(request, dict) or not isinstance(request.get("function"), str):
            raise fail(1001)
        data = request.get("data", {})
        if not isinstance(data, dict):
            raise fail(1001)
        status, reply = service.call(request["function"], data, form.get("access_token", [""])[0])
        if reply is None:
            handler.page(status, "User authentication failed.")
        else:
            handler.send(status, json.dumps(reply))


class CourseProblem(Exception):
    """The course asked for is not the one the data folder serves, or the documents of the
    data folder's course cannot be found: the text says which and what to do."""


def course_of_folder(store, requested, data_folder, say):
    """Serves the course of the data folder, which the store keeps ("course": its id, and for
    the sample course the folder of its documents), so that every way to start the service on
    a data folder serves the same course and records: the folder of the sample course's
    documents, or None for the test course. A data folder that an earlier version wrote names
    no course: the course its records and published assignments belong to is taken (the sample
    course when it cannot tell and one is asked for, or when both appear and the sample
    course's documents are found; else the test course), and kept from then on. requested is
    the folder of --course (the sample course's documents), None without it. CourseProblem
    when --course asks for the sample course on a data folder of the test course, or when the
    sample course's documents cannot be found; nothing is switched silently."""
    try:
        kept = json.loads(store.state("course") or "null")
    except (ValueError, sqlite3.Error):
        kept = None
    if not (isinstance(kept, dict) and kept.get("uuid") in (SAMPLE_COURSE, TEST_COURSE)):
        kept = None
    if kept is not None:
        course = kept["uuid"]
    else:
        try:
            named = [c for c in (SAMPLE_COURSE, TEST_COURSE) if store.names_course(c)]
        except sqlite3.Error:
            named = []
        if len(named) == 1:
            course = named[0]
        elif requested or (named and sample_course_problem(DEFAULT_SAMPLE_FOLDER) is None):
            course = SAMPLE_COURSE
        else:
            course = TEST_COURSE
        if named:
            say(f"classroom service: the data folder {data_folder} names no course of its own (an earlier version "
                f"wrote it); it holds records of {' and '.join(map(title_of, named))} and serves {title_of(course)} "
                "from now on.")
    if requested and course != SAMPLE_COURSE:
        raise CourseProblem(f"the data folder {data_folder} serves {title_of(course)} (its records and published "
                            "assignments are of that course), not the sample course of --course; start it without "
                            "--course, or choose another --data")
    folder = None
    if course == SAMPLE_COURSE:
        candidates = [requested] if requested else \
            list(dict.fromkeys(f for f in ((kept or {}).get("folder"), DEFAULT_SAMPLE_FOLDER) if isinstance(f, str)))
        problems = []
        for candidate in candidates:
            problem = use_sample_course(candidate)
            if problem is None:
                folder = os.path.abspath(candidate)
                break
            problems.append(problem)
        if folder is None:
            raise CourseProblem("; ".join(problems) + f"; the data folder {data_folder} serves the sample course: "
                                "name the folder of its documents with --course")
    identity = {"uuid": course, **({"folder": folder} if folder else {})}
    if identity != kept and store.writable():
        try:
            store.set_state("course", json.dumps(identity))
        except sqlite3.Error as error:
            say(f"classroom service: the course of the data folder {data_folder} cannot be kept: {error}")
    return folder


def stored_as_it_arrives(service, file, name):
    """A writer of an upload's body into file that refuses the upload when the disk cannot take
    it (see Service.cannot_store)."""
    def write(data):
        try:
            file.write(data)
        except OSError as error:
            raise service.cannot_store(repr(name[:80]), error)
    return write


def prepare_data_folder(folder):
    """Makes the folder and checks that files can be written in it and that its folders of
    files are real folders of its own file system; an error text or None (nothing outside the
    folder is changed then)."""
    try:
        os.makedirs(folder, exist_ok=True)
    except OSError as error:
        return f"the data folder {folder} cannot be written: {error.strerror or error}"
    # "programs/" too: a start removes the files of the programs an earlier service waited for.
    problem = check_folders(folder, ("programs",)) or unsafe_place(folder)
    if problem:
        return problem
    try:
        os.makedirs(os.path.join(folder, "uploads"), exist_ok=True)
        os.makedirs(os.path.join(folder, "published"), exist_ok=True)
        os.makedirs(os.path.join(folder, "programs"), exist_ok=True)
        # A name of its own: services starting together on the folder check it at once.
        handle, probe = tempfile.mkstemp(prefix=".write-check-", dir=folder)
        os.close(handle)
        os.remove(probe)
    except OSError as error:
        return f"the data folder {folder} cannot be written: {error.strerror or error}"
    return None


def process_alive(pid):
    """True while the process runs (a process that ended but was not waited for yet does not)."""
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except OSError:
        return True
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except (OSError, IndexError):
        return True


def process_start(pid):
    """When the process started (the system's clock ticks since its boot, as text), which
    tells it from a later process given the same id; None when it cannot be read."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[19]
    except (OSError, IndexError):
        return None


class DataFolder:
    """One service per data folder: the service holds a lock on the data folder itself and on
    ".service.lock" while it runs (the system releases both when the process ends, however it
    ends; removing the file does not let a second service in) and names itself in
    "service.json". The programs that use it are files named by their process ids in
    "programs", each holding when its process started; a service started for programs stops
    when the last of them has ended. Both files change only under the lock on
    ".programs.lock", so that a program that joins either finds the service before it decides
    to stop, or finds it gone. A service that starts where an earlier one ended without
    stopping (killed) serves the programs that still use that one's address too, and counts
    them."""

    def __init__(self, folder):
        self.folder = folder
        self.info_file = os.path.join(folder, "service.json")
        self.programs = os.path.join(folder, "programs")
        # Every name it writes is reached from this descriptor, following no link.
        self.fd = open_folder(folder)
        self.service_lock = open_lock_file(".service.lock", dir_fd=self.fd)
        self.programs_lock = open_lock_file(".programs.lock", dir_fd=self.fd)
        self.folder_lock = None
        # The programs still running that an earlier service, ended without stopping, served.
        self.earlier_programs = 0

    def take(self):
        """True when this process now holds the folder. What an earlier service that was
        killed left is forgotten then: its name, and the programs it waited for that have
        ended (a file naming no start time, of an earlier version or written on a full disk,
        too: the system may have given its process id to another since). The programs that
        still run stay: they use the address the new service takes when it is free (the port
        of the last start); forget_earlier_programs forgets them when it listens elsewhere."""
        # The folder itself first: a cleaner may remove ".service.lock" (and a second service
        # would then lock a new file of that name), never the folder it cleans.
        held = lock_folder(self.folder)
        if held is None:
            return False
        try:
            fcntl.flock(self.service_lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            # An earlier version of the service, which locks only the file, holds the folder.
            if held is not False:
                os.close(held)
            return False
        self.folder_lock = held
        with self.programs_locked():
            self.withdraw()
            self.earlier_programs = self.running_programs(known_start=True)
        return True

    def running_programs(self, known_start=False):
        """The number of programs of "programs" that still run, forgetting (removing) the
        others: a process id that runs no more, or whose process started at another time than
        its file says (the id was given to another process since); with known_start, also one
        whose file names no start time. The caller holds the programs lock."""
        alive = 0
        with FolderAt(self.fd, "programs") as programs:
            for name in os.listdir(programs):
                if self.program_runs(programs, name, known_start):
                    alive += 1
                    continue
                try:
                    os.remove(name, dir_fd=programs)
                except OSError:
                    pass
        return alive

    @staticmethod
    def program_runs(programs, name, known_start):
        if not (name.isascii() and name.isdigit() and process_alive(int(name))):
            return False
        try:
            with open_regular(programs, name) as f:
                started = f.read(64).decode("ascii", "replace").strip()
        except OSError:
            return False
        if not started:
            return not known_start
        return started == process_start(int(name))

    def forget_earlier_programs(self):
        """Forgets the programs an earlier service served (the new one listens at another
        address, which they do not know)."""
        with self.programs_locked(), FolderAt(self.fd, "programs") as programs:
            for name in os.listdir(programs):
                try:
                    os.remove(name, dir_fd=programs)
                except OSError:
                    pass
        self.earlier_programs = 0

    def holder(self):
        """The running service's {"pid", "url", "stops_with_programs"}, or None (none runs, or
        it is starting or stopping). The caller holds the programs lock."""
        try:
            # Read through the data folder's descriptor: a link in its place is never followed.
            with open_regular(self.fd, "service.json") as f:
                info = json.loads(f.read(MAX_INFO_FILE).decode("utf-8"))
            if isinstance(info, dict) and isinstance(info.get("pid"), int) and process_alive(info["pid"]) \
                    and isinstance(info.get("url"), str):
                return info
        except (OSError, ValueError):
            pass
        return None

    def programs_locked(self):
        folder = self

        class Held:
            def __enter__(self):
                fcntl.flock(folder.programs_lock, fcntl.LOCK_EX)

            def __exit__(self, *exc):
                fcntl.flock(folder.programs_lock, fcntl.LOCK_UN)
        return Held()

    def add_program(self, pid):
        # Its name and when its process started: a disk without room still takes the file,
        # empty then (it is counted while its process id runs).
        with FolderAt(self.fd, "programs") as programs, create_file(str(pid), replace=True, dir_fd=programs) as f:
            try:
                f.write(process_start(pid) or "")
                f.flush()
            except OSError:
                pass

    def announce(self, url, stops_with_programs):
        with self.programs_locked():
            try:
                with create_file("service.json.new", replace=True, dir_fd=self.fd) as f:
                    json.dump({"pid": os.getpid(), "url": url, "stops_with_programs": stops_with_programs}, f)
                os.replace("service.json.new", "service.json", src_dir_fd=self.fd, dst_dir_fd=self.fd)
            except OSError:
                # A disk without room: the temporary goes, not left half written.
                try:
                    os.remove("service.json.new", dir_fd=self.fd)
                except OSError:
                    pass
                raise

    def withdraw(self):
        try:
            os.remove("service.json", dir_fd=self.fd)
        except OSError:
            pass

    def stop_when_unused(self):
        """Forgets the programs that ended; when none is left, withdraws the service (no
        program can join it any more) and returns True."""
        with self.programs_locked():
            if self.running_programs():
                return False
            self.withdraw()
            return True

    def last_port(self, store):
        """The port of the last start, kept in the store (or in the file "last-port" of earlier
        versions); 0 when none is known."""
        text = store.state("last port")
        if text is None:
            try:
                with open_regular(self.fd, "last-port") as f:
                    text = f.read(64).decode("ascii", "replace").strip()
            except OSError:
                return 0
        port = decimal(text, 5)
        return port if port and 1024 <= port <= 65535 else 0


def whole_number(text):
    """An argument of ASCII digits (argparse's own int would read other scripts' digits)."""
    value = decimal(text, 9)
    if value is None:
        raise argparse.ArgumentTypeError(f"{text!r} is no whole number of the digits 0-9")
    return value


def print_accounts():
    print("Accounts:")
    for mail, password, _, _, _, roles in ACCOUNTS:
        print(f"  {mail}  password {password}  roles {', '.join(ROLE_NAMES.get(r, r) for r in roles) or 'none'}")


def main():
    parser = argparse.ArgumentParser(
        prog="classroom_service.py", formatter_class=argparse.RawDescriptionHelpFormatter,
        description="Local classroom service for the cloud client, plain HTTP on the loopback interface only.\n"
                    "Once it listens it prints its accounts, its data folder and a last line\n"
                    "VELTRANA_CLOUD_URL=http://127.0.0.1:PORT, and serves until it is stopped.\n"
                    "One service serves a data folder: a second one on it refuses to start.",
        epilog="Examples:\n"
               "  python3 -S classroom_service.py --port 8760\n"
               "  python3 -S classroom_service.py --data classroom --course build/classroom/sample-course \\\n"
               "      --grade-tool build/tools/grade-fields\n"
               "\n"
               "Exits 0 when stopped (or, with --join, when it leaves the program to the service already\n"
               "running); 2 on bad arguments or a course folder without its documents (naming the folder\n"
               "and the missing files); 1 when the port is taken, the data folder cannot be written or\n"
               "read, or another service serves it.")
    parser.add_argument("--data", metavar="DIR", help="folder for uploads and records (default: a temporary one, removed after)")
    parser.add_argument("--port", metavar="N", type=whole_number, default=0, help="port on 127.0.0.1 (default 0: the port of the "
                        "last start on this data folder when it is free, else any free one)")
    parser.add_argument("--course", metavar="DIR", help="serve the sample course whose documents this folder holds "
                        "(written by make-sample-course) instead of the test course")
    parser.add_argument("--watch-parent", metavar="PID", type=whole_number, default=0, help="stop when this process ends (and "
                        "every other program that joined)")
    parser.add_argument("--join", action="store_true", help="when a service already serves the data folder, use it: "
                        "it also waits for the --watch-parent process; print its address and exit 0")
    parser.add_argument("--grade-tool", metavar="PATH", help="the grade-fields tool, which reads the grade of every "
                        "uploaded document for its record (without it the records say that no grade was read)")
    parser.add_argument("--test-switches", action="store_true", help='for the tests only: accept switches on "/control" '
                        "(JSON with the key printed as CLASSROOM_CONTROL_KEY=...)")
    parser.add_argument("--read-deadline", metavar="S", type=float, default=READ_DEADLINE,
                        help=f"seconds a request may take to arrive (default {READ_DEADLINE:g})")
    parser.add_argument("--verbose", action="store_true", help="print a line per request on standard error")
    args = parser.parse_args()
    if not 0 <= args.port <= 65535:
        print(f"classroom service: --port {args.port} is not a port (0 to 65535)", file=sys.stderr)
        return 2
    if not 0.1 <= args.read_deadline <= 600:
        print(f"classroom service: --read-deadline {args.read_deadline:g} is not between 0.1 and 600 seconds",
              file=sys.stderr)
        return 2
    if args.grade_tool and not os.access(args.grade_tool, os.X_OK):
        print(f"classroom service: --grade-tool {args.grade_tool} is not a program (build the target grade-fields)",
              file=sys.stderr)
        return 2

    scratch = None if args.data else tempfile.mkdtemp(prefix="classroom-")
    data = os.path.abspath(args.data or os.path.join(scratch, "data"))
    folder = None
    try:
        problem = prepare_data_folder(data)
        if problem:
            print("classroom service: " + problem, file=sys.stderr)
            return 1
        if args.course:
            problem = use_sample_course(args.course)
            if problem:
                print("classroom service: " + problem, file=sys.stderr)
                return 2
        try:
            folder = DataFolder(data)
        except OSError as error:
            print(f"classroom service: the data folder {data} cannot be written: {error.strerror or error}",
                  file=sys.stderr)
            return 1
        # A service that is starting or stopping holds the folder for a moment without
        # naming itself: one that joins waits for it (at most ten seconds).
        until = time.monotonic() + 10
        while not folder.take():
            with folder.programs_locked():
                running = folder.holder()
                if running and args.join:
                    if args.watch_parent:
                        folder.add_program(args.watch_parent)
                    print_accounts()
                    print(f"Data folder: {data}")
                    print(f"The classroom service already running for this data folder (process {running['pid']}) "
                          "serves this program too; "
                          + ("it stops when the last program using it ends." if running.get("stops_with_programs")
                             else "it runs until it is stopped."))
                    print(f"VELTRANA_CLOUD_URL={running['url']}", flush=True)
                    return 0
            if not args.join:
                where = f" at {running['url']} (process {running['pid']})" if running else ""
                print(f"classroom service: another classroom service{where} serves the data folder {data}; "
                      "one service per data folder (use that one, stop it first, or choose another --data)",
                      file=sys.stderr)
                return 1
            if time.monotonic() > until:
                print(f"classroom service: the data folder {data} is held by a classroom service that does not "
                      "answer; stop it first", file=sys.stderr)
                return 1
            time.sleep(0.05)
        def say(text):
            print(text, file=sys.stderr if text.startswith("classroom service:") else sys.stdout, flush=True)
        try:
            service = Service(data, os.path.abspath(args.grade_tool) if args.grade_tool else None,
                              args.test_switches, say, args.course)
        except CourseProblem as problem:
            print(f"classroom service: {problem}", file=sys.stderr)
            return 2
        except OSError as error:
            where = f" ({error.filename})" if getattr(error, "filename", None) else ""
            print(f"classroom service: the data folder {data} cannot be read{where}: {error.strerror or error}",
                  file=sys.stderr)
            return 1
        except (StoreError, sqlite3.Error) as error:
            print(f"classroom service: the store of the data folder {data} cannot be used: {error}", file=sys.stderr)
            return 1
        server = None
        earlier_port = folder.last_port(service.store)
        last = earlier_port if args.port == 0 else 0
        for port in ([last] if last else []) + [args.port]:
            try:
                server = Server(("127.0.0.1", port), service)
                break
            except OSError as error:
                if port == last and port != args.port:
                    continue
                if error.errno == errno.EADDRINUSE:
                    print(f"classroom service: port {args.port} on 127.0.0.1 is already in use "
                          "(choose another with --port, or 0 for any free one)", file=sys.stderr)
                else:
                    print(f"classroom service: cannot listen on 127.0.0.1:{args.port}: {error.strerror}",
                          file=sys.stderr)
                return 1
        server.verbose = args.verbose
        server.read_deadline = args.read_deadline
        port = server.server_address[1]
        try:
            if service.store.writable():
                service.store.set_state("last port", str(port))
        except sqlite3.Error as error:
            print(f"classroom service: the port {port} cannot be kept for the next start: {error}", file=sys.stderr)
        service.port = port
        service.origin = f"http://127.0.0.1:{port}"
        if folder.earlier_programs and (port != earlier_port or not args.watch_parent):
            # They know the address of the earlier service only; and a service started by
            # hand runs until it is stopped.
            folder.forget_earlier_programs()

        stopping = threading.Lock()
        answered = []

        def stop():
            # Withdrawn first: a program that joins from now on starts a service of its own.
            # The uploads being received, stored and graded are recorded or refused, and
            # answered, while the service still answers: an upload that arrives meanwhile is
            # read and refused (1303).
            if not stopping.acquire(blocking=False):
                return
            with folder.programs_locked():
                folder.withdraw()
            answered.append(service.finish_uploads())
            server.shutdown()
        service.stop = stop

        def terminate(signum, frame):
            threading.Thread(target=stop, daemon=True).start()
        signal.signal(signal.SIGTERM, terminate)
        signal.signal(signal.SIGINT, terminate)
        signal.signal(signal.SIGHUP, terminate)
        if args.watch_parent:
            try:
                with folder.programs_locked():
                    folder.add_program(args.watch_parent)
            except OSError as error:
                print(f"classroom service: the program {args.watch_parent} cannot be named in {folder.programs}: "
                      f"{error.strerror or error}", file=sys.stderr)
                return 1

            def watch():
                while True:
                    time.sleep(0.2)
                    if folder.stop_when_unused():
                        stop()
                        return
            threading.Thread(target=watch, daemon=True).start()
        try:
            folder.announce(service.origin, bool(args.watch_parent))
        except OSError as error:
            # A disk without room: the service serves, but a program started on the folder
            # meanwhile cannot find it.
            print(f"classroom service: it cannot name itself in {folder.info_file}: {error.strerror or error}; "
                  "another program on this data folder cannot join it", file=sys.stderr, flush=True)

        if service.removed_leftovers:
            print(f"Removed {service.removed_leftovers} unfinished files that an earlier service left in the data "
                  "folder (its own temporary files).")
        if service.moved_aside:
            print(f"Set aside {service.moved_aside} finished file{'s' if service.moved_aside != 1 else ''} that no "
                  f"record names as {service.moved_to} (nothing was deleted).")
        if service.kept_aside:
            print(f"Kept {service.kept_aside} entr{'ies' if service.kept_aside != 1 else 'y'} of earlier data files "
                  "that the service cannot serve, with the reason (the teacher's page lists them).")
        if service.store.read_only:
            print(f"Read-only: {service.store.read_only}.")
        if folder.earlier_programs:
            count = folder.earlier_programs
            programs = f"{count} program{'s' if count != 1 else ''}"
            print(f"The classroom service that ended before this start served {programs} still running at this "
                  "address; this service serves them too and stops when the last program using it ends.")
        print_accounts()
        print(f"Data folder: {data}")
        if service.control_key:
            print(f"CLASSROOM_CONTROL_KEY={service.control_key}")
        print(f"VELTRANA_CLOUD_URL={service.origin}", flush=True)
        server.serve_forever(poll_interval=0.1)
        if answered and not answered[0]:
            print("classroom service: stopped before every upload being stored was answered", file=sys.stderr)
        server.server_close()
        service.store.close(cleanly=not answered or answered[0])
        with folder.programs_locked():
            folder.withdraw()
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
