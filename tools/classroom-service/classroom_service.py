#!/usr/bin/env python3
"""A local classroom service for trying and testing the cloud client.

Serves the request API ("/api/v3/index.php"), signed document downloads ("/files/..."),
file uploads and the media-player page over plain HTTP on 127.0.0.1 only (the client accepts
plain http for a literal loopback address and for nothing else). It changes nothing outside
its data folder.

Every request but "authenticate" needs a token the service handed out (an upload carries it
as the form part "access_token" before the file, and nothing more is read without a good
one); an account reaches the courses it belongs to, a student only their own submissions, a
teacher those of their courses. Each upload is stored under a name and an instance id of the
service's own, its grade read by the grade-fields tool (--grade-tool) into its record; a
second submission of a single-submission assignment is refused with 1402, as is the same
attempt sent again with other bytes, a late one where late submissions are not accepted with
1403. The guest is a student of the demonstration course (the sample course) whose uploads
are refused with 1404 as soon as the token names the guest, before the document is read.

One service serves a data folder (a lock on ".service.lock" in it): a second refuses to
start, or with --join hands its program to the running one, which stops when the last
program it serves has ended.

An upload is acknowledged only once recorded (the same attempt sent again meanwhile waits for
the first copy's outcome); a stop records or refuses the uploads in flight before it ends. A
records.json or published.json that cannot be read is set aside under "set-aside", named on
standard error, and the service starts without it.

Test switches, only when started with --test-switches (scripts/run.sh never passes it): POST
"/control" with a JSON object (content type application/json) that holds "key", the key the
service printed as CLASSROOM_CONTROL_KEY=...; each switch applies to the next request only:
"status" (answer with this HTTP status and an HTML page), "fail_code" (the service refuses
with this code), "no_json" (an HTML page with status 200), "length" ("none" or "wrong": a
download without or with a false "Content-Length"), "cut" (a download that breaks off
halfway), "redirect" (answer 302 to this address), "delay" (seconds, at most 30, to wait
first). "expire_tokens": true makes every token given so far invalid at once; "shutdown":
true stops; "clock" (seconds) moves the clock that due dates are held against, until set
again.

Python's standard library only.
"""

import argparse
import base64
import collections
import errno
import fcntl
import hashlib
import hmac
import html
import http.client
import http.server
import json
import os
import secrets
import shutil
import signal
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

API_PATH = "/api/v3/index.php"
# A token lasts a working session: a timed assignment and its upload fit in it.
TOKEN_LIFETIME = 4 * 3600
URL_LIFETIME = 300
# Limits that keep the service whole under hostile requests: the body of a request and of an
# upload, the time a request may take to arrive, the requests served at once (and of them
# the uploads, which hold their bodies), and what one account may upload.
MAX_FORM_BODY = 64 * 1024
MAX_UPLOAD_BODY = 32 * 1024 * 1024
READ_DEADLINE = 10.0
MAX_REQUESTS = 32
MAX_BIG_BODIES = 2
UPLOADS_PER_USER = 500
BYTES_PER_USER = 256 * 1024 * 1024
# A multipart form: the parts one may hold, the bytes of a part's head, of a text part, and
# of the token part that comes before the file (nothing more is read before it is checked).
MAX_PARTS = 16
MAX_PART_HEAD = 8192
MAX_TEXT_PART = 64 * 1024
MAX_TOKEN_PART = 1024
# A request's line and each of its header lines (longer ones are answered 414 and 431), and
# its whole head.
MAX_LINE = 8192
MAX_HEAD = 64 * 1024
# The seconds a stopping service gives the uploads it is storing and grading to be recorded;
# those still being graded then are refused, never acknowledged.
STOP_GRACE = 3.0
# Tokens: each reply hands out the next token of the sign-in it continues; a sign-in keeps its
# last few (jobs queued together hold the same copy), an account its last sign-ins.
TOKENS_PER_SIGN_IN = 32
SIGN_INS_PER_ACCOUNT = 16
MAX_GRANTS = 4096
HERE = os.path.dirname(os.path.abspath(__file__))


def hash_password(password, salt):
    # One keyed hash: the sample accounts' passwords are printed at every start, and a slow
    # key derivation for each of them would only delay the start.
    return hmac.new(salt, password.encode(), hashlib.sha256).hexdigest()


def make_account(uuid, mail, password, first, last, roles):
    salt = secrets.token_bytes(16)
    return {"uuid": uuid, "mail": mail, "salt": salt, "hash": hash_password(password, salt),
            "firstName": first, "middleName": "", "lastName": last, "roles": roles}


# The names of the server's role ids, as the client reads them.
ROLE_NAMES = {"3": "developer", "5": "developer", "6": "teacher", "7": "student", "8": "student"}

ACCOUNTS = [
    ("teacher@classroom.test", "teacher-pass", "6b1f0c2e-teacher", "Clara", "Lehrer", ["6", "7"]),
    ("student@classroom.test", "student-pass", "9d4e7a10-student", "Sam", "Schueler", ["7"]),
    # The guest is a student of the demonstration course, whose work is never submitted.
    ("guest@classroom.test", "guest", "00000000-guest", "Guest", "", ["7"]),
]

COURSES = [{
    "uuid": "course-harmony-1", "title": "Harmony I", "school": "Conservatory", "academicTerm": "Fall",
    "year": "2026", "user_course_role": "student",
    "instructors": [{"name": "Clara Lehrer", "mail": "teacher@classroom.test"}],
    "tas": [], "cadential64Label": True, "neapolitan6Label": False, "students": ["student@classroom.test"],
}]

SETS = {"course-harmony-1": [{"set_key": "set-cadences", "title": "Cadences"},
                              {"set_key": "set-chorales", "title": "Chorales"}]}

ASSIGNMENTS = {
    ("course-harmony-1", "set-cadences"): [
        {"doc_key": "doc-authentic", "title": "[HW3] - Cadences", "instructions": "Analyse every cadence.",
         "fileuuid": "f-0001", "filename": "cadences.vlt", "assigndate": 1767225600, "duedate": 1798761600,
         "acceptsubmitafterdue": False, "allowmultisubmission": False, "delayshowinggrade": False,
         "dateofshowinggrade": "", "assignmentgroupkey": "g1", "downloadcount": 0, "submissioncount": 0,
         "collectfile": True, "filetype": "assignment", "incrementalgrading": True, "timedassignment": True,
         "gradable": True, "timedassignmenttime": 600},
        {"doc_key": "doc-practice", "title": "Practice cadences", "instructions": "Try as often as you like.",
         "fileuuid": "f-0002", "filename": "practice.vlt", "assigndate": 1767225600, "duedate": 1798761600,
         "allowmultisubmission": True, "filetype": "practice", "gradable": True, "incrementalgrading": False},
    ],
    ("course-harmony-1", "set-chorales"): [
        {"doc_key": "doc-chorale", "title": "[HW4]", "filename": "chorale.vlt", "gradable": False},
    ],
}

MEDIA = [{"collectionName": "Listening", "files": [{"mediaID": "m-1", "title": "Chorale 1"},
                                                    {"mediaID": "m-2", "title": "Chorale 2"}]},
         {"collectionName": "Ear training", "files": [{"mediaID": "m-3", "title": "Intervals"}]}]

GUEST = "guest@classroom.test"
SAMPLE_COURSE = "course-sample"
SAMPLE_SET = "set-sample"
# The sample course: the documents that make-sample-course writes at build time.
SAMPLE_DOCUMENTS = [
    {"doc_key": "doc-roman-analysis", "title": "Roman numeral analysis (timed)",
     "instructions": "Write the roman numeral of every chord; you have 15 minutes.",
     "fileuuid": "sample-0001", "filename": "roman-analysis.vlt", "assigndate": 1767225600, "duedate": 1893456000,
     "acceptsubmitafterdue": True, "allowmultisubmission": True, "delayshowinggrade": False,
     "dateofshowinggrade": "", "assignmentgroupkey": "sample", "downloadcount": 0, "submissioncount": 0,
     "collectfile": True, "filetype": "assignment", "incrementalgrading": False, "timedassignment": True,
     "gradable": True, "timedassignmenttime": 900},
    {"doc_key": "doc-four-part-practice", "title": "Four-part writing practice",
     "instructions": "Write the upper voices over the bass; try as often as you like.",
     "fileuuid": "sample-0002", "filename": "four-part-practice.vlt", "assigndate": 1767225600, "duedate": 1893456000,
     "acceptsubmitafterdue": True, "allowmultisubmission": True, "filetype": "practice", "gradable": True,
     "incrementalgrading": True, "collectfile": True},
    {"doc_key": "doc-quiz", "title": "Theory quiz", "instructions": "Choose one answer for each question.",
     "fileuuid": "sample-0003", "filename": "quiz.vlt", "assigndate": 1767225600, "duedate": 1893456000,
     "acceptsubmitafterdue": True, "allowmultisubmission": True, "filetype": "assignment", "gradable": True,
     "incrementalgrading": False, "collectfile": True},
]


def use_sample_course(folder):
    """Serves the sample course from the folder instead of the test course; an error text
    when a document of it is missing."""
    missing = [d["filename"] for d in SAMPLE_DOCUMENTS if not os.path.isfile(os.path.join(folder, d["filename"]))]
    if missing:
        return f"the course folder {folder} lacks " + ", ".join(missing) + " (build the target veltrana_sample_course)"
    COURSES[:] = [{
        "uuid": SAMPLE_COURSE, "title": "Sample course", "school": "Veltrana", "academicTerm": "",
        "year": "2026", "user_course_role": "student",
        "instructors": [{"name": "Clara Lehrer", "mail": "teacher@classroom.test"}],
        "tas": [], "cadential64Label": True, "neapolitan6Label": False, "students": ["student@classroom.test"],
    }]
    SETS.clear()
    SETS[SAMPLE_COURSE] = [{"set_key": SAMPLE_SET, "title": "Getting started"}]
    ASSIGNMENTS.clear()
    ASSIGNMENTS[(SAMPLE_COURSE, SAMPLE_SET)] = SAMPLE_DOCUMENTS
    return None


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
}

# A client's name of an upload: "COURSE_SET_DOCUMENT_UNIQUE.vlt" of plain characters.
PLAIN = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.")


class Refusal(Exception):
    """A request the service refuses: an HTTP status with a page, or (status 200) a fail code."""

    def __init__(self, status, text="", fail_code=None):
        super().__init__(text)
        self.status, self.text, self.fail_code = status, text, fail_code


def fail(code):
    return Refusal(200, fail_code=str(code))


def decimal(text, max_digits):
    """The number that text of ASCII digits writes, or None (other digits, such as \u00b2 or
    \u0663, are no number here)."""
    if not isinstance(text, str) or not 0 < len(text) <= max_digits or any(c not in "0123456789" for c in text):
        return None
    return int(text)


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


def read_grade(tool, path, started=None, ended=None):
    """The grade fields of the document at path as grade-fields prints them, and a problem
    text (empty when graded). started and ended are told of the reader's process, which a
    stopping service may end early."""
    fields = {"lettergrade": "", "percentcorrect": "", "pointsachieved": "", "pointspossible": ""}
    if not tool:
        return fields, "no grade reader (the service was started without --grade-tool)"
    try:
        reader = subprocess.Popen([tool, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  errors="replace")
    except OSError as error:
        return fields, f"the grade reader did not run: {error}"
    try:
        if started:
            started(reader)
        try:
            out, err = reader.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            reader.kill()
            reader.communicate()
            return fields, "the grade reader did not finish within 60 seconds"
    finally:
        if ended:
            ended(reader)
    if reader.returncode != 0:
        problem = (err.strip().splitlines() or ["the document cannot be read"])[0]
        return fields, problem.replace(path, os.path.basename(path))
    printed = dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)
    if printed.get("graded") != "yes":
        return fields, "the document carries no grade"
    for name in fields:
        fields[name] = printed.get(name, "")
    return fields, ""


def write_durably(path, content, suffix=".new"):
    """Writes content (bytes) beside path, flushes it to the disk and renames it over path: a
    kill, a power cut or a full disk midway leaves the previous file whole. OSError when it
    cannot; nothing is left beside path then."""
    temporary = path + suffix
    try:
        with open(temporary, "wb") as f:
            f.write(content)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, path)
    except OSError:
        try:
            os.remove(temporary)
        except OSError:
            pass
        raise
    try:
        folder = os.open(os.path.dirname(path) or ".", os.O_RDONLY)
        try:
            os.fsync(folder)
        finally:
            os.close(folder)
    except OSError:
        pass


def read_kept(path, kind, check):
    """The JSON that the data file at path holds (None when there is none), or Damaged when it
    cannot be read as kind (check tells whether the value is of that kind)."""
    try:
        with open(path, "rb") as f:
            content = f.read()
        if not content.strip():
            raise Damaged(path, "it is empty")
        stored = json.loads(content.decode("utf-8"))
    except FileNotFoundError:
        return None
    except (OSError, ValueError, RecursionError) as error:
        reason = error.strerror if isinstance(error, OSError) and error.strerror else str(error) or type(error).__name__
        raise Damaged(path, reason)
    if not check(stored):
        raise Damaged(path, f"it holds no {kind}")
    return stored


class Damaged(Exception):
    """A data file that cannot be read: its path and why."""

    def __init__(self, path, reason):
        super().__init__(f"{path}: {reason}")
        self.path, self.reason = path, reason


def set_aside(data_folder, path, reason, companions=()):
    """Moves the damaged file at path, and the files of companions (a folder and the names in
    it that belong to what the file recorded), into a folder of its own under "set-aside" of
    the data folder, so that nothing a teacher may need is lost, and says so on standard
    error. The new place of the file; OSError when it cannot be moved."""
    stamp = time.strftime("%Y%m%d-%H%M%S") + "-" + secrets.token_hex(3)
    aside = os.path.join(data_folder, "set-aside", stamp)
    os.makedirs(aside)
    kept = os.path.join(aside, os.path.basename(path))
    os.rename(path, kept)
    with_files = ""
    for folder, names in companions:
        moved = 0
        for name in names:
            os.makedirs(os.path.join(aside, os.path.basename(folder)), exist_ok=True)
            try:
                os.rename(os.path.join(folder, name), os.path.join(aside, os.path.basename(folder), name))
                moved += 1
            except OSError:
                pass
        if moved:
            with_files += f", with the {moved} file{'s' if moved != 1 else ''} of {os.path.basename(folder)}/ that it named"
    sys.stderr.write(f"classroom service: {path} cannot be read ({reason}); it was set aside as {kept}{with_files}, "
                     "and the service starts without what it held.\n")
    return kept


class Service:
    def __init__(self, data_folder, grade_tool=None, test_switches=False):
        self.lock = threading.Lock()
        self.data = data_folder
        self.uploads = os.path.join(data_folder, "uploads")
        os.makedirs(self.uploads, exist_ok=True)
        self.records_file = os.path.join(data_folder, "records.json")
        self.records = {}
        # A damaged records file is set aside, with the uploads (which no record names then).
        try:
            stored = read_kept(self.records_file, "object of records", lambda v: isinstance(v, dict))
        except Damaged as damage:
            stored = None
            set_aside(data_folder, self.records_file, damage.reason, [
                (self.uploads, [n for n in os.listdir(self.uploads) if not n.endswith(".part")])])
        if stored is not None:
            # Records of earlier versions name no owner: nobody may reach them.
            self.records = {k: r for k, r in stored.items() if isinstance(r, dict)
                            and all(isinstance(r.get(f), str) and r[f] for f in ("user", "stored", "key", "instanceid", "filename"))
                            and isinstance(r.get("submissiontimestamp"), int)}
            # Records of earlier versions named an upload by the client's name, which two
            # accounts may share: those that collide take their record's own id.
            seen = collections.Counter((r["key"], r["instanceid"]) for r in self.records.values())
            for record_id, record in self.records.items():
                if seen[(record["key"], record["instanceid"])] > 1:
                    record["instanceid"] = record_id
        self.removed_leftovers = self.remove_leftovers()
        self.accounts = {mail: make_account(uuid, mail, pw, first, last, roles)
                         for mail, pw, uuid, first, last, roles in ACCOUNTS}
        # token -> (account, sign-in, expiry), oldest first: all live equally long, so the
        # expired ones are always at the front.
        self.tokens = collections.OrderedDict()
        # account -> {sign-in -> deque of its tokens}, oldest sign-in first.
        self.sign_ins = {}
        self.switches = {}
        self.grants = collections.OrderedDict()
        # Uploads being stored and graded: record id -> their account, assignment key, size,
        # digest and, once known, their outcome ("done" is set then).
        self.pending = {}
        # Upload requests between the end of their body and their answer; a stopping service
        # waits for them (idle is told when one ends). Once stopping, no upload is taken; once
        # closed, none is recorded, and the grade readers still running are ended.
        self.in_flight = 0
        self.idle = threading.Condition(self.lock)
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
        self.course = None
        self.teacher_page = TeacherPage(self)

    def remove_leftovers(self):
        """Removes what a service that was stopped midway left: files being written
        (".part", ".new") and uploads that no record names. The number removed."""
        removed = 0
        recorded = {r["stored"] for r in self.records.values()}
        for name in os.listdir(self.uploads):
            if name.endswith(".part") or name not in recorded:
                try:
                    os.remove(os.path.join(self.uploads, name))
                    removed += 1
                except OSError:
                    pass
        for name in ("records.json.new", "published.json.new", "service.json.new"):
            if os.path.exists(os.path.join(self.data, name)):
                os.remove(os.path.join(self.data, name))
                removed += 1
        return removed

    def take_switches(self):
        with self.lock:
            taken, self.switches = self.switches, {}
        return taken

    def control(self, command):
        """Applies a test switch command (a dict already checked); True when it stops the service."""
        for name, value in command.items():
            if name not in SWITCHES or not SWITCHES[name](value):
                raise Refusal(400, f"switch {name!r} is unknown or has a value of the wrong kind")
        with self.lock:
            if command.pop("expire_tokens", False):
                self.tokens.clear()
                self.sign_ins.clear()
            stop = command.pop("shutdown", False)
            self.clock_offset = command.pop("clock", self.clock_offset)
            self.switches.update(command)
        return stop

    def forget_token(self, token):
        """Removes a token from its sign-in (the caller holds the lock)."""
        mail, sign_in, _ = self.tokens.pop(token)
        held = self.sign_ins.get(mail, {}).get(sign_in)
        if held is not None:
            held.remove(token)
            if not held:
                del self.sign_ins[mail][sign_in]

    def new_token(self, mail, previous=""):
        """A new token of the account: the next of the sign-in that the previous token belongs
        to, or of a new sign-in. Each sign-in keeps its last TOKENS_PER_SIGN_IN tokens, each
        account its last SIGN_INS_PER_ACCOUNT sign-ins; the work is the same however many came
        before."""
        token = secrets.token_urlsafe(24)
        now = time.time()
        with self.lock:
            while self.tokens:
                oldest = next(iter(self.tokens))
                if self.tokens[oldest][2] >= now:
                    break
                self.forget_token(oldest)
            entry = self.tokens.get(previous) if previous else None
            sign_ins = self.sign_ins.setdefault(mail, collections.OrderedDict())
            if entry is not None and entry[0] == mail and entry[1] in sign_ins:
                sign_in = entry[1]
            else:
                sign_in = secrets.token_hex(8)
                sign_ins[sign_in] = collections.deque()
                while len(sign_ins) > SIGN_INS_PER_ACCOUNT:
                    for old in list(next(iter(sign_ins.values()))):
                        self.forget_token(old)
            held = sign_ins[sign_in]
            held.append(token)
            self.tokens[token] = (mail, sign_in, now + TOKEN_LIFETIME)
            while len(held) > TOKENS_PER_SIGN_IN:
                self.forget_token(held[0])
        return token

    def user_of(self, token):
        if not isinstance(token, str) or not token:
            return None
        with self.lock:
            entry = self.tokens.get(token)
        if entry is None or entry[2] < time.time():
            return None
        return entry[0]

    # What each account may reach.
    def role_in(self, mail, course_uuid):
        """"teacher", "student" or None: the account's place in the course."""
        course = next((c for c in COURSES if c["uuid"] == course_uuid), None)
        if course is None:
            return None
        if any(i.get("mail") == mail for i in course.get("instructors", [])):
            return "teacher"
        if mail in course.get("students", []):
            return "student"
        if mail == GUEST and course_uuid == SAMPLE_COURSE:
            # The guest's demonstration course: done as a student does, never submitted to.
            return "student"
        return None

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
        documents = ASSIGNMENTS.get((course_uuid, set_key), [])
        return next((d for d in documents if d["doc_key"] == doc_key), None)

    def records_of(self, mail, key):
        """The records of the assignment key that the account may see: a student's own, all of
        them for the course's teacher. The caller holds the lock."""
        teacher = self.role_in(mail, key.split("|", 1)[0]) == "teacher"
        return [r for r in self.records.values() if r["key"] == key and (teacher or r["user"] == mail)]

    def sign(self, path, expires, grant):
        return hmac.new(self.secret, f"{path}|{expires}|{grant}".encode(), hashlib.sha256).hexdigest()

    def signed_url(self, set_key, name, file_path):
        """A signed address, valid for a while, that downloads the file at file_path under the
        shown name."""
        path = "/files/" + urllib.parse.quote(set_key, safe="") + "/" + urllib.parse.quote(name, safe="")
        expires = int(time.time()) + URL_LIFETIME
        grant = secrets.token_urlsafe(12)
        now = time.time()
        with self.lock:
            # All live equally long: the expired ones are at the front.
            while self.grants and (next(iter(self.grants.values()))[1] < now or len(self.grants) >= MAX_GRANTS):
                self.grants.popitem(last=False)
            self.grants[grant] = (file_path, expires)
        return f"{self.origin}{path}?expires={expires}&id={grant}&sig={self.sign(path, expires, grant)}"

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
        return entry[0] if entry else None

    def new_document_file(self, document):
        """The file the service hands out for the assignment: a published one's stored file,
        else the file of its name in the documents folders, else the empty document."""
        if document.get("stored"):
            return os.path.join(self.data, "published", os.path.basename(document["stored"]))
        name = os.path.basename(document.get("filename", "") or document["doc_key"] + ".vlt")
        for folder in (os.path.join(self.data, "documents"),) + ((self.course,) if self.course else ()):
            candidate = os.path.join(folder, name)
            if name not in ("", ".", "..") and os.path.isfile(candidate):
                return candidate
        return os.path.join(HERE, "documents", "assignment.vlt")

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
                    shown["submissioncount"] = sum(1 for r in self.records.values()
                                                   if r["key"] == key and r["user"] == mail)
                    listed.append(shown)
            response["assignments"] = listed
        elif function == "fetch_records":
            key = "|".join(arguments[k] for k in ("course_uuid", "set_key", "doc_key"))
            with self.lock:
                response["records"] = [{k: r[k] for k in RECORD_FIELDS if k in r} for r in self.records_of(mail, key)]
        else:
            set_key, doc_key = arguments["set_key"], arguments["doc_key"]
            document = self.find_document(course_uuid, set_key, doc_key)
            if document is None:
                raise fail(1200)
            if function == "get_signed_url_of_submitted_document":
                key = "|".join((course_uuid, set_key, doc_key))
                with self.lock:
                    record = next((r for r in self.records_of(mail, key)
                                   if r["instanceid"] == arguments["instance_id"]), None)
                if record is None:
                    raise fail(1201)
                response["signed_url"] = self.signed_url(set_key, record["filename"],
                                                         os.path.join(self.uploads, record["stored"]))
            else:
                name = os.path.basename(document.get("filename", "") or doc_key + ".vlt")
                response["signed_url"] = self.signed_url(set_key, name, self.new_document_file(document))
        return 200, {"response": response, "access_token": self.new_token(mail, token)}

    def store_upload(self, mail, filename, content):
        """Stores one uploaded document of the account under a name of the service's own and
        records its grade; the reply object. The grade is read outside the lock: other
        requests go on meanwhile, and the upload is counted as pending until recorded. It is
        acknowledged only once recorded: the same attempt sent again meanwhile waits for the
        first copy's outcome and gets that."""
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
        if not content.startswith(b"Q3s1"):
            raise fail(1301)
        key = "|".join((course_uuid, set_key, doc_key))
        # One record per account, assignment and attempt name; its id is also the instance
        # id, so that two accounts' uploads of the same name stay apart.
        record_id = hashlib.sha256(f"{mail}|{key}|{unique}".encode()).hexdigest()[:32]
        digest = hashlib.sha256(content).hexdigest()
        with self.lock:
            if self.stopping:
                # Refused, not acknowledged: the client keeps it and sends it again.
                raise fail(1303)
            known = self.records.get(record_id)
            if known is not None and "sha256" not in known:
                # A record of an earlier version: the bytes of its file tell.
                try:
                    with open(os.path.join(self.uploads, known["stored"]), "rb") as f:
                        known["sha256"] = hashlib.sha256(f.read()).hexdigest()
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
                mine = [r for r in list(self.records.values()) + list(self.pending.values()) if r["user"] == mail]
                earlier = sum(1 for r in mine if r["key"] == key)
                if earlier and not document.get("allowmultisubmission", False):
                    raise fail(1402)
                if time.time() + self.clock_offset > document.get("duedate", 0) and not document.get("acceptsubmitafterdue", False):
                    raise fail(1403)
                if len(mine) >= UPLOADS_PER_USER or sum(r.get("size", 0) for r in mine) + len(content) > BYTES_PER_USER:
                    raise fail(1303)
                self.pending[record_id] = {"user": mail, "key": key, "size": len(content), "sha256": digest,
                                           "done": threading.Event(), "outcome": None}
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
            outcome = self.store_new_upload(mail, name, key, record_id, content, digest)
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

    def store_new_upload(self, mail, name, key, record_id, content, digest):
        """Writes, grades and records one new upload (pending already); its reply object, or
        Refusal (nothing of it kept then)."""
        stored = secrets.token_hex(16) + ".vlt"
        path = os.path.join(self.uploads, stored)
        try:
            write_durably(path, content, ".part")
        except OSError as error:
            sys.stderr.write(f"classroom service: cannot store {name}: {error.strerror or error}\n")
            raise fail(1303)

        def started(reader):
            with self.lock:
                self.graders.add(reader)
                closed = self.closed
            if closed:
                reader.kill()

        def ended(reader):
            with self.lock:
                self.graders.discard(reader)
        grade, problem = read_grade(self.grade_tool, path, started, ended)
        record = {"instanceid": record_id, "filename": name, "stored": stored, "user": mail, "key": key,
                  "size": len(content), "sha256": digest, "submissiontimestamp": int(time.time()), **grade,
                  "graded": not problem, "gradeproblem": problem}
        with self.lock:
            if not self.closed:
                self.records[record_id] = record
                try:
                    self.save_records()
                    return {"response": {"uploaded": name}}
                except OSError as error:
                    del self.records[record_id]
                    sys.stderr.write(f"classroom service: cannot record {name}: {error.strerror or error}\n")
        # Not recorded (the service stops, or the records cannot be written): refused, and
        # its file goes.
        try:
            os.remove(path)
        except OSError:
            pass
        raise fail(1303)

    def save_records(self):
        """Writes the records beside their file, flushes them to the disk and renames them
        over it: a full disk, a kill or a power cut midway leaves the previous records whole."""
        write_durably(self.records_file, json.dumps(self.records).encode())

    def upload_in_flight(self):
        """A context that counts an upload request from its stored body to its answer; a
        stopping service waits for those counted."""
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

    def finish_uploads(self, grace=STOP_GRACE):
        """At a stop: takes no more uploads and gives those being stored and graded grace
        seconds to be recorded and answered; those still being graded then are refused (their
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


RECORD_FIELDS = ("instanceid", "lettergrade", "percentcorrect", "pointsachieved", "submissiontimestamp")


class Malformed(Exception):
    """A multipart form that is not one, or a part larger than its bound."""

    def __init__(self, text, part=None):
        super().__init__(text)
        self.part = part


class MultipartReader:
    """Reads a multipart form from the request's stream part by part, as far as it is asked
    to: what a form holds before its token is all that is read before the token is checked.
    Each part's head is at most MAX_PART_HEAD bytes and its content at most the bound the
    caller gives; a form holds at most MAX_PARTS parts. The work per byte is bounded: each
    byte is searched for the delimiter once."""

    def __init__(self, handler, content_type):
        boundary = None
        for item in content_type.split(";")[1:8]:
            name, _, value = item.strip().partition("=")
            if name.lower() == "boundary":
                boundary = value.strip().strip('"')
        if not boundary or len(boundary) > 70 or any(ord(c) < 32 or ord(c) > 126 for c in boundary):
            raise Malformed("the form has no boundary")
        self.handler = handler
        self.delimiter = b"\r\n--" + boundary.encode("ascii")
        # The first delimiter has no line end before it: the buffer starts with one.
        self.buffer = bytearray(b"\r\n")
        self.parts = 0
        self.done = False
        self.started = False

    def more(self):
        chunk = self.handler.read_some(65536)
        if not chunk:
            raise Malformed("the form ends early")
        self.buffer += chunk

    def find(self, what, limit, start=0):
        """The position of what in the buffer, reading on as needed; Malformed when it does
        not come within limit bytes."""
        searched = start
        while True:
            at = self.buffer.find(what, searched)
            if at >= 0:
                if at - start > limit:
                    raise Malformed("too long")
                return at
            searched = max(start, len(self.buffer) - len(what) + 1)
            if searched - start > limit:
                raise Malformed("too long")
            self.more()

    def next_part(self, limit, only=None):
        """(name, file name or None, content) of the next part, or None after the last.
        Malformed names the part when only its content is beyond limit. With only, a part of
        another name (or a file) ends the reading at its head: its content is None."""
        if self.done:
            return None
        if not self.started:
            # Nothing but the delimiter may come first (a short preamble at most).
            at = self.find(self.delimiter, 1024)
            del self.buffer[:at + len(self.delimiter)]
            self.started = True
        while len(self.buffer) < 2:
            self.more()
        if self.buffer[:2] == b"--":
            self.done = True
            return None
        if self.buffer[:2] != b"\r\n":
            raise Malformed("no line end after the delimiter")
        self.parts += 1
        if self.parts > MAX_PARTS:
            raise Malformed(f"more than {MAX_PARTS} parts")
        try:
            end_of_head = self.find(b"\r\n\r\n", MAX_PART_HEAD)
        except Malformed:
            raise Malformed(f"a part's head is longer than {MAX_PART_HEAD} bytes")
        head = bytes(self.buffer[2:end_of_head]).decode("utf-8", "replace")
        del self.buffer[:end_of_head + 4]
        disposition = next((line for line in head.split("\r\n") if line.lower().startswith("content-disposition:")), "")
        fields = {}
        for item in disposition.split(";")[1:]:
            field, _, value = item.strip().partition("=")
            fields.setdefault(field.lower(), value.strip().strip('"'))
        name = fields.get("name")
        if name is None:
            raise Malformed("a part without a name")
        if only is not None and (name != only or "filename" in fields):
            self.done = True
            return name, fields.get("filename"), None
        try:
            at = self.find(self.delimiter, limit)
        except Malformed:
            raise Malformed(f"the part {name!r} is longer than {limit} bytes", part=name)
        content = bytes(self.buffer[:at])
        del self.buffer[:at + len(self.delimiter)]
        return name, fields.get("filename"), content

    def rest(self, limit=MAX_TEXT_PART):
        """The remaining parts, {name: (file name or None, content)} (the first of a name
        counts), each at most limit bytes."""
        parts = {}
        while (part := self.next_part(limit)) is not None:
            parts.setdefault(part[0], part[1:])
        return parts


# The teacher's page: publishing a saved document as an assignment, and the submissions with
# their grades. Signed in with the account's password; the session lives in a cookie that is
# HttpOnly and SameSite=Strict, and every form and download carries the session's own token,
# so that no page of another site can publish or read through it.
SESSION_COOKIE = "classroom_session"
SESSION_LIFETIME = 8 * 3600
TYPES = {"practice": "Practice", "assignment": "Assignment", "timed": "Timed assignment"}
PAGE_STYLE = ("body{font-family:sans-serif;margin:2em;max-width:60em}label{display:block;margin:.6em 0}"
              "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:.2em .6em;text-align:left}"
              "td.points{white-space:nowrap}"
              ".note{background:#eef6ee;padding:.5em}.problem{background:#fbeaea;padding:.5em}form{margin-top:1em}")


def page_html(title, body):
    return (f"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{html.escape(title)}</title>"
            f"<style>{PAGE_STYLE}</style></head><body><h1>{html.escape(title)}</h1>{body}</body></html>")


def plain_text(value, limit):
    """A single-line text of at most limit characters, or None."""
    value = value.strip()
    if not value or len(value) > limit or any(ord(c) < 32 or ord(c) == 127 for c in value):
        return None
    return value


SESSIONS_PER_TEACHER = 16
PUBLISH_FORMS_PER_SESSION = 32


def type_of(document):
    """The key in TYPES of an assignment's kind."""
    if document.get("timedassignment"):
        return "timed"
    return "practice" if document.get("filetype") == "practice" else "assignment"


def local_time(seconds):
    return time.strftime("%Y-%m-%d %H:%M", time.localtime(seconds))


class TeacherPage:
    def __init__(self, service):
        self.service = service
        # session id -> session, oldest first (all live equally long).
        self.sessions = collections.OrderedDict()
        # Told when a publish form's publish has ended.
        self.settled = threading.Condition(service.lock)
        self.published_file = os.path.join(service.data, "published.json")
        self.published_folder = os.path.join(service.data, "published")
        self.published = []
        # A damaged list is set aside, with the documents (which no entry names then).
        try:
            stored = read_kept(self.published_file, "list of published assignments", lambda v: isinstance(v, list))
        except Damaged as damage:
            stored = None
            documents = os.listdir(self.published_folder) if os.path.isdir(self.published_folder) else []
            set_aside(service.data, self.published_file, damage.reason,
                      [(self.published_folder, [n for n in documents if not n.endswith(".part")])])
        if stored is not None:
            # All are kept; those of the courses served now are listed, those removed are
            # kept for their submissions but listed to no student.
            self.published = [e for e in stored if isinstance(e, dict) and isinstance(e.get("document"), dict)
                              and all(isinstance(e["document"].get(k), str) for k in ("doc_key", "title", "stored"))]
            for entry in self.published:
                if (entry.get("course"), entry.get("set")) in ASSIGNMENTS and not entry.get("removed"):
                    ASSIGNMENTS[(entry["course"], entry["set"])].append(entry["document"])
        # Files a publish stopped midway left, and documents no entry names.
        if os.path.isdir(self.published_folder):
            named = {os.path.basename(e["document"]["stored"]) for e in self.published}
            for name in os.listdir(self.published_folder):
                if name.endswith(".part") or name not in named:
                    try:
                        os.remove(os.path.join(self.published_folder, name))
                        service.removed_leftovers += 1
                    except OSError:
                        pass

    def session_of(self, handler):
        cookies = {}
        for item in handler.headers.get("Cookie", "").split(";"):
            name, _, value = item.strip().partition("=")
            cookies[name] = value
        sid = cookies.get(SESSION_COOKIE, "")
        with self.service.lock:
            session = self.sessions.get(sid) if sid else None
        if session is None or session["expires"] < time.time():
            return None
        return session

    def new_session(self, mail):
        sid, token = secrets.token_urlsafe(24), secrets.token_urlsafe(24)
        now = time.time()
        with self.service.lock:
            while self.sessions and next(iter(self.sessions.values()))["expires"] < now:
                self.sessions.popitem(last=False)
            mine = [k for k, s in self.sessions.items() if s["mail"] == mail]
            for old in mine[:max(0, len(mine) - SESSIONS_PER_TEACHER + 1)]:
                del self.sessions[old]
            self.sessions[sid] = {"mail": mail, "token": token, "expires": now + SESSION_LIFETIME,
                                  "publish": collections.OrderedDict(), "used": collections.OrderedDict(), "busy": {},
                                  "flash": {}}
        return sid

    def publish_token(self, session):
        """A new token for one publish form: it publishes once."""
        token = secrets.token_urlsafe(24)
        with self.service.lock:
            session["publish"][token] = True
            while len(session["publish"]) > PUBLISH_FORMS_PER_SESSION:
                session["publish"].popitem(last=False)
        return token

    def take_publish_token(self, session, token):
        """"fresh" (now taken), "used" (it published already) or "foreign". The same form sent
        again while it is being published (a double click) waits for that publish: "used"
        when it published, "fresh" when it was refused (and so is sent as it was)."""
        until = time.monotonic() + 60
        with self.service.lock:
            while True:
                if session["publish"].pop(token, None):
                    session["busy"][token] = True
                    return "fresh"
                if token in session["used"]:
                    return "used"
                if token not in session["busy"]:
                    return "foreign"
                left = until - time.monotonic()
                if left <= 0:
                    raise Refusal(503, "This form is still being published; load the page again in a moment.")
                self.settled.wait(left)

    def settle_publish_token(self, session, token, published):
        with self.service.lock:
            session["busy"].pop(token, None)
            if published:
                session["used"][token] = True
                while len(session["used"]) > PUBLISH_FORMS_PER_SESSION:
                    session["used"].popitem(last=False)
            else:
                session["publish"][token] = True
            self.settled.notify_all()

    def taught_courses(self, mail):
        return [c for c in COURSES if self.service.role_in(mail, c["uuid"]) == "teacher"]

    # Answers.
    def show(self, handler, title, body, status=200, headers=None):
        handler.send(status, page_html(title, body), "text/html; charset=utf-8",
                     dict({"Cache-Control": "no-store", "X-Frame-Options": "DENY",
                           "Content-Security-Policy": "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'"},
                          **(headers or {})))

    def back_to_page(self, handler, session, note="", problem=""):
        """Answers a form that changed something with a redirect to the page (which a reload
        then asks for again, changing nothing); the page shows the note once."""
        with self.service.lock:
            session["flash"] = {"note": note, "problem": problem}
        handler.send(303, "", "text/plain", {"Location": "/teacher", "Cache-Control": "no-store"})

    def sign_in_page(self, handler, problem="", status=200):
        body = (f'<p class="problem">{html.escape(problem)}</p>' if problem else "") + (
            '<form method="post" action="/teacher/sign-in">'
            '<label>Email <input name="email" type="email" id="email" required></label>'
            '<label>Password <input name="password" type="password" id="password" required></label>'
            '<button type="submit" id="sign-in">Sign In</button></form>')
        self.show(handler, "Teacher sign-in", body, status)

    def main_page(self, handler, session, note="", problem="", status=200, values=None):
        """The page; values are the fields of a refused form, shown again as they were sent
        (the file must be chosen again: a browser fills no file field)."""
        mail, token = session["mail"], session["token"]
        values = values or {}
        if not note and not problem:
            with self.service.lock:
                flash, session["flash"] = session["flash"], {}
            note, problem = flash.get("note", ""), flash.get("problem", "")

        def value(name):
            return f' value="{html.escape(values[name])}"' if values.get(name) else ""

        def selected(name, option):
            return " selected" if values.get(name) == option else ""

        options = "".join(
            f'<option value="{html.escape(c["uuid"] + "|" + s["set_key"])}"'
            f'{selected("target", c["uuid"] + "|" + s["set_key"])}>{html.escape(c["title"] + " / " + s["title"])}</option>'
            for c in self.taught_courses(mail) for s in SETS.get(c["uuid"], []))
        types = "".join(f'<option value="{k}"{selected("type", k)}>{v}</option>' for k, v in TYPES.items())
        checked = {name: " checked" if values.get(name) else "" for name in ("late", "repeat", "incremental")}
        body = (f'<p>Signed in as {html.escape(mail)}.</p>'
                + (f'<p class="note" id="note">{html.escape(note)}</p>' if note else "")
                + (f'<p class="problem" id="problem">{html.escape(problem)}</p>' if problem else "")
                + '<h2>Publish an assignment</h2>'
                '<form method="post" action="/teacher/publish" enctype="multipart/form-data" id="publish">'
                f'<input type="hidden" name="form_token" value="{html.escape(self.publish_token(session))}">'
                f'<label>Course and set <select name="target" id="target">{options}</select></label>'
                f'<label>Title <input name="title" id="title" maxlength="200" required{value("title")}></label>'
                f'<label>Instructions <input name="instructions" id="instructions" maxlength="2000"{value("instructions")}></label>'
                f'<label>Type <select name="type" id="type">{types}</select></label>'
                f'<label>Minutes (timed assignments) <input name="minutes" id="minutes" type="number" min="1" max="600"{value("minutes")}></label>'
                f'<label>Due <input name="due" id="due" type="datetime-local" required{value("due")}></label>'
                f'<label><input type="checkbox" name="late" id="late"{checked["late"]}> Late submissions are accepted</label>'
                f'<label><input type="checkbox" name="repeat" id="repeat"{checked["repeat"]}> Repeated submissions are accepted</label>'
                f'<label><input type="checkbox" name="incremental" id="incremental"{checked["incremental"]}> Graded '
                'incrementally: the student may continue after a Grade (practice and assignments, not timed ones; '
                'a practice is also graded as the student goes)</label>'
                # The file comes last: the fields before it are read first.
                '<label>Saved document (.vlt) <input type="file" name="document" id="document" accept=".vlt" required></label>'
                '<button type="submit" id="publish-button">Publish</button></form>'
                + self.submissions_html(mail, token)
                + '<form method="post" action="/teacher/sign-out">'
                f'<input type="hidden" name="form_token" value="{html.escape(token)}">'
                '<button type="submit">Sign Out</button></form>')
        self.show(handler, "Teacher", body, status)

    def published_entry(self, doc_key):
        return next((e for e in self.published if e["document"]["doc_key"] == doc_key), None)

    def submissions_html(self, mail, token):
        service = self.service
        names = {a["mail"]: (a["firstName"] + " " + a["lastName"]).strip() for a in service.accounts.values()}
        parts = ['<h2>Assignments and submissions</h2>']
        with service.lock:
            records = list(service.records.items())
        for course in self.taught_courses(mail):
            for assignment_set in SETS.get(course["uuid"], []):
                listed = list(ASSIGNMENTS.get((course["uuid"], assignment_set["set_key"]), []))
                removed = [e["document"] for e in self.published if e.get("removed")
                           and (e.get("course"), e.get("set")) == (course["uuid"], assignment_set["set_key"])]
                for document in listed + removed:
                    key = "|".join((course["uuid"], assignment_set["set_key"], document["doc_key"]))
                    rows = sorted(((rid, r) for rid, r in records if r["key"] == key),
                                  key=lambda item: item[1]["submissiontimestamp"])
                    is_removed = document in removed
                    heading = course["title"] + " / " + assignment_set["title"] + " / " + document["title"]
                    parts.append(f'<div class="assignment{" removed" if is_removed else ""}">'
                                 f'<h3>{html.escape(heading)}{" (removed)" if is_removed else ""}</h3>')
                    kind = type_of(document)
                    facts = [TYPES[kind]]
                    if kind == "timed":
                        facts.append(f'{int(document.get("timedassignmenttime", 0)) // 60} minutes')
                    if document.get("incrementalgrading") and document.get("gradable", True):
                        facts.append("graded incrementally")
                    if isinstance(document.get("duedate"), int) and document["duedate"]:
                        facts.append("due " + local_time(document["duedate"]))
                    parts.append(f'<p class="facts">{html.escape(", ".join(facts))}</p>')
                    if document.get("stored") and not is_removed:
                        link = "/teacher/remove?" + urllib.parse.urlencode({"doc": document["doc_key"]})
                        parts.append(f'<p><a class="remove" href="{html.escape(link)}">Remove</a></p>')
                    if not rows:
                        parts.append("<p>No submissions yet.</p></div>")
                        continue
                    parts.append('<table class="submissions"><tr><th>Student</th><th>Submitted</th><th>Grade</th>'
                                 '<th>Percent</th><th>Points</th><th>Document</th></tr>')
                    for rid, r in rows:
                        grade = html.escape(r.get("lettergrade") or "no grade: " + r.get("gradeproblem", ""))
                        points = r.get("pointsachieved", "")
                        if points and r.get("pointspossible"):
                            points += " of " + r["pointspossible"]
                        link = f'/teacher/download?record={rid}&form_token={urllib.parse.quote(token)}'
                        parts.append(f'<tr><td>{html.escape(names.get(r["user"], r["user"]))}</td>'
                                     f'<td>{local_time(r["submissiontimestamp"])}</td>'
                                     f'<td class="grade">{grade}</td><td>{html.escape(r.get("percentcorrect", ""))}</td>'
                                     f'<td class="points">{html.escape(points)}</td>'
                                     f'<td><a href="{html.escape(link)}">{html.escape(r["filename"])}</a></td></tr>')
                    parts.append("</table></div>")
        return "".join(parts)

    def removable(self, session, doc_key):
        """The published entry the session's teacher may remove, or Refusal."""
        entry = self.published_entry(doc_key)
        if entry is None or entry.get("removed") or self.service.role_in(session["mail"], entry.get("course")) != "teacher":
            raise Refusal(404, "No such published assignment of your courses.")
        return entry

    # Requests.
    def get(self, handler, url):
        session = self.session_of(handler)
        if url.path == "/teacher":
            if session is None:
                self.sign_in_page(handler)
            else:
                self.main_page(handler, session)
            return
        if url.path == "/teacher/remove":
            if session is None:
                raise Refusal(403, "Sign in on the teacher's page first.")
            entry = self.removable(session, urllib.parse.parse_qs(url.query).get("doc", [""])[0])
            course = next((c["title"] for c in COURSES if c["uuid"] == entry["course"]), entry["course"])
            body = (f'<p id="question">Remove \u201c{html.escape(entry["document"]["title"])}\u201d of '
                    f'{html.escape(course)} from the students\u2019 list? The submissions and their grades stay, '
                    'and you can still see and download them here.</p>'
                    '<form method="post" action="/teacher/remove" id="remove">'
                    f'<input type="hidden" name="form_token" value="{html.escape(session["token"])}">'
                    f'<input type="hidden" name="doc" value="{html.escape(entry["document"]["doc_key"])}">'
                    '<button type="submit" id="confirm-remove">Remove</button> '
                    '<a href="/teacher" id="keep">Keep it</a></form>')
            self.show(handler, "Remove an assignment", body)
            return
        if url.path == "/teacher/download":
            query = urllib.parse.parse_qs(url.query)
            if session is None or not hmac.compare_digest(query.get("form_token", [""])[0].encode(),
                                                           session["token"].encode()):
                raise Refusal(403, "Sign in on the teacher's page first.")
            with self.service.lock:
                record = self.service.records.get(query.get("record", [""])[0])
            if record is None or self.service.role_in(session["mail"], record["key"].split("|", 1)[0]) != "teacher":
                raise Refusal(404, "No such submission of your courses.")
            with open(os.path.join(self.service.uploads, record["stored"]), "rb") as f:
                content = f.read()
            handler.send(200, content, "application/octet-stream",
                         {"Content-Disposition": f'attachment; filename="{record["filename"]}"', "Cache-Control": "no-store"})
            return
        raise Refusal(404, "not found")

    def post(self, handler, url, body_limit):
        # A form of another site: refused before anything is read.
        origin = handler.headers.get("Origin")
        if origin is not None and origin not in (self.service.origin, self.service.origin.replace("127.0.0.1", "localhost")):
            raise Refusal(403, "Forms of other sites are refused.")
        content_type = handler.headers.get("Content-Type", "")
        if url.path == "/teacher/sign-in":
            form = urllib.parse.parse_qs(handler.read_body(MAX_FORM_BODY).decode("utf-8", "replace"))
            mail = form.get("email", [""])[0].strip()
            account = self.service.accounts.get(mail)
            password = form.get("password", [""])[0]
            if account is None or not hmac.compare_digest(account["hash"], hash_password(password, account["salt"])):
                self.sign_in_page(handler, "Sign-in failed. Check the email and the password.", 403)
                return
            if not self.taught_courses(mail):
                self.sign_in_page(handler, "Only a course's teacher may publish assignments and see grades.", 403)
                return
            sid = self.new_session(mail)
            handler.send(303, "", "text/plain", {
                "Location": "/teacher",
                "Set-Cookie": f"{SESSION_COOKIE}={sid}; Path=/teacher; HttpOnly; SameSite=Strict; Max-Age={SESSION_LIFETIME}"})
            return
        session = self.session_of(handler)
        if session is None:
            raise Refusal(403, "Sign in on the teacher's page first.")
        if url.path in ("/teacher/sign-out", "/teacher/remove"):
            form = urllib.parse.parse_qs(handler.read_body(MAX_FORM_BODY).decode("utf-8", "replace"))
            if not hmac.compare_digest(form.get("form_token", [""])[0].encode(), session["token"].encode()):
                raise Refusal(403, "This form is not of your session.")
            if url.path == "/teacher/remove":
                title = self.remove(session, form.get("doc", [""])[0])
                self.back_to_page(handler, session, note=f"Removed \u201c{title}\u201d from the students\u2019 list; "
                                  "its submissions stay.")
                return
            with self.service.lock:
                self.sessions = collections.OrderedDict((k, s) for k, s in self.sessions.items() if s is not session)
            handler.send(303, "", "text/plain", {"Location": "/teacher",
                                                 "Set-Cookie": f"{SESSION_COOKIE}=; Path=/teacher; HttpOnly; SameSite=Strict; Max-Age=0"})
            return
        if url.path != "/teacher/publish":
            raise Refusal(404, "not found")
        if not content_type.startswith("multipart/form-data"):
            raise Refusal(415, "The form comes as multipart/form-data.")
        handler.body_length(body_limit)
        # The form's token comes first: nothing more is read when it is not the session's.
        try:
            form = MultipartReader(handler, content_type)
            first = form.next_part(MAX_TOKEN_PART, only="form_token")
        except Malformed:
            first = None
        token = first[2].decode("utf-8", "replace") if first and first[2] is not None else ""
        state = self.take_publish_token(session, token) if token else "foreign"
        if state == "used":
            # The note of the first, when the page has not shown it yet, stays.
            with self.service.lock:
                note = session["flash"].get("note", "")
            self.back_to_page(handler, session, note=note,
                              problem="This form was sent already: nothing was published again.")
            return
        if state == "foreign":
            raise Refusal(403, "This form is not of your session.")
        published = False
        parts = {}
        settled = False

        def settle():
            # Before any answer: the browser may send the form again as soon as it has one.
            nonlocal settled
            if not settled:
                settled = True
                self.settle_publish_token(session, token, published)
        try:
            try:
                with handler.server.big_bodies:
                    while (part := form.next_part(MAX_UPLOAD_BODY)) is not None:
                        if part[1] is None and len(part[2]) > MAX_TEXT_PART:
                            raise Malformed(f"the part {part[0]!r} is too long", part=part[0])
                        parts.setdefault(part[0], part[1:])
            except Malformed as problem:
                if problem.part is None:
                    raise Refusal(400, f"The form cannot be read: {problem}.")
                raise ValueError(f"The field \u201c{problem.part}\u201d is longer than {MAX_TEXT_PART} characters.")
            handler.deadline.cancel()
            title = self.publish(session["mail"], parts)
            published = True
        except ValueError as problem:
            values = {name: parts[name][1].decode("utf-8", "replace")[:2000]
                      for name in ("target", "title", "instructions", "type", "minutes", "due", "late", "repeat",
                                   "incremental")
                      if name in parts and parts[name][0] is None}
            settle()
            self.main_page(handler, session, problem=str(problem) + " The other fields are as you sent them; choose the "
                           "saved document again.", status=400, values=values)
            return
        finally:
            settle()
        self.back_to_page(handler, session, note=f"Published \u201c{title}\u201d.")

    def remove(self, session, doc_key):
        """Takes a published assignment off the students' lists; its submissions, records and
        document stay. The title."""
        service = self.service
        with service.lock:
            entry = self.removable(session, doc_key)
            changed = [dict(e, removed=int(time.time())) if e is entry else e for e in self.published]
            try:
                self.save_published(changed)
            except OSError as error:
                raise Refusal(500, f"The list of published assignments cannot be written: {error.strerror or error}")
            self.published = changed
            listed = ASSIGNMENTS.get((entry["course"], entry["set"]), [])
            listed[:] = [d for d in listed if d is not entry["document"]]
        return entry["document"]["title"]

    def save_published(self, entries):
        write_durably(self.published_file, json.dumps(entries).encode())

    def publish(self, mail, parts):
        """Checks the form and publishes the document; the title, or ValueError with what is
        wrong (nothing stored then)."""
        def field(name, limit=200):
            # Characters are counted, as the page's limits and the messages count them.
            value = parts.get(name, (None, b""))[1].decode("utf-8", "replace")
            if len(value) > limit:
                raise ValueError(f"The field \u201c{name}\u201d is longer than {limit} characters.")
            return value

        target = field("target", 600)
        course_uuid, _, set_key = target.partition("|")
        if self.service.role_in(mail, course_uuid) != "teacher" or not any(
                s["set_key"] == set_key for s in SETS.get(course_uuid, [])):
            raise ValueError("Choose a course and set of your own.")
        title = plain_text(field("title"), 200)
        if title is None:
            raise ValueError("Give a title of one line (at most 200 characters).")
        instructions = field("instructions", 2000).strip()
        kind = field("type")
        if kind not in TYPES:
            raise ValueError("Choose practice, assignment or timed assignment.")
        minutes = 0
        if kind == "timed":
            minutes = decimal(field("minutes", 3).strip(), 3)
            if minutes is None or not 1 <= minutes <= 600:
                raise ValueError("A timed assignment needs its minutes, 1 to 600.")
        incremental = "incremental" in parts
        if incremental and kind == "timed":
            raise ValueError("A timed assignment is not graded incrementally: choose practice or assignment.")
        due_text = field("due", 40).strip()
        try:
            if not (len(due_text) == 16 and all(c in "0123456789-T:" for c in due_text)):
                raise ValueError(due_text)
            due = int(time.mktime(time.strptime(due_text, "%Y-%m-%dT%H:%M")))
        except (ValueError, OverflowError):
            raise ValueError("Give the due date as a date and time.")
        if due <= time.time() + self.service.clock_offset:
            raise ValueError("The due date lies in the past.")
        filename, content = parts.get("document", (None, b""))
        name = os.path.basename((filename or "").replace("\\", "/"))
        if not filename:
            raise ValueError("Choose the saved document to publish.")
        if name != filename or name in (".", "..") or "\0" in name or not name.endswith(".vlt") or len(name) > 200:
            raise ValueError("The document's name must be a plain file name ending in .vlt.")
        if not content.startswith(b"Q3s1"):
            raise ValueError("The file is no saved Veltrana document.")

        doc_key = "pub-" + secrets.token_hex(6)
        stored = secrets.token_hex(16) + ".vlt"
        document = {"doc_key": doc_key, "title": title, "instructions": instructions, "fileuuid": doc_key,
                    "filename": name, "assigndate": int(time.time()), "duedate": due,
                    "acceptsubmitafterdue": "late" in parts, "allowmultisubmission": "repeat" in parts,
                    "delayshowinggrade": False, "dateofshowinggrade": "", "assignmentgroupkey": doc_key,
                    "downloadcount": 0, "submissioncount": 0, "collectfile": True,
                    "filetype": "practice" if kind == "practice" else "assignment", "incrementalgrading": incremental,
                    "timedassignment": kind == "timed", "gradable": True, "timedassignmenttime": minutes * 60,
                    "stored": stored}
        os.makedirs(self.published_folder, exist_ok=True)
        path = os.path.join(self.published_folder, stored)
        entry = {"course": course_uuid, "set": set_key, "document": document}
        try:
            write_durably(path, content, ".part")
        except OSError as error:
            raise ValueError(f"The document cannot be stored: {error.strerror or error}")
        with self.service.lock:
            try:
                self.save_published(self.published + [entry])
            except OSError as error:
                os.remove(path)
                raise ValueError(f"The document cannot be stored: {error.strerror or error}")
            self.published.append(entry)
            ASSIGNMENTS.setdefault((course_uuid, set_key), []).append(document)
        return title


class TimedOut(Exception):
    pass


class HeadLines:
    """The request's stream while its header lines are read: each line at most max_line
    bytes and all of them at most max_head (beyond either, LineTooLong, which is answered
    431), so that a request's head holds no more memory than that."""

    def __init__(self, stream, max_line, max_head):
        self.stream, self.max_line, self.left = stream, max_line, max_head

    def readline(self, limit=-1):
        line = self.stream.readline(min(self.max_line, self.left) + 1)
        self.left -= len(line)
        if len(line) > self.max_line or self.left < 0:
            raise http.client.LineTooLong("header line")
        return line


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    service = None
    # The request line and each header line; longer ones are answered 414 and 431.
    max_line = MAX_LINE

    def setup(self):
        super().setup()
        self.answered = False
        self.timed_out = False
        # What an answer needs of a request that never came (an idle connection answered
        # 408): the standard library sets these only when a request line arrives.
        self.requestline, self.command, self.path, self.request_version = "", "", "", "HTTP/1.1"
        # The bytes of the request's body not read yet.
        self.body_left = 0
        # A read blocks at most a moment past the deadline, which cuts it off first.
        self.connection.settimeout(self.server.read_deadline + 2)
        # The whole request (line, headers, body) must arrive within the deadline: reading
        # stops then, and the request is answered 408.
        self.deadline = threading.Timer(self.server.read_deadline, self.cut_off)
        self.deadline.daemon = True
        self.deadline.start()

    def cut_off(self):
        self.timed_out = True
        try:
            self.connection.shutdown(socket.SHUT_RD)
        except OSError:
            pass

    def finish(self):
        self.deadline.cancel()
        super().finish()

    def handle(self):
        try:
            super().handle()
        except Exception:
            self.fail_safe()
            return
        if not self.answered and (self.timed_out or getattr(self, "raw_requestline", b"")):
            self.fail_safe(408 if self.timed_out else 400)

    def fail_safe(self, status=500):
        """Answers a request that went wrong, if nothing was sent yet."""
        if self.answered:
            return
        try:
            self.page(status, "the request cannot be served")
        except Exception:
            pass

    def handle_one_request(self):
        """The standard library's, with the bounds of this service: a request line of at most
        max_line bytes (else 414) and a head of at most MAX_HEAD bytes, each header line at
        most max_line (else 431)."""
        try:
            self.raw_requestline = self.rfile.readline(self.max_line + 1)
            if len(self.raw_requestline) > self.max_line:
                self.requestline, self.request_version, self.command = "", "HTTP/1.1", ""
                self.send_error(414)
                return
            if not self.raw_requestline:
                self.close_connection = True
                return
            stream = self.rfile
            self.rfile = HeadLines(stream, self.max_line, MAX_HEAD)
            try:
                parsed = self.parse_request()
            finally:
                self.rfile = stream
            if not parsed:
                return
            method = getattr(self, "do_" + self.command, None)
            if method is None:
                self.send_error(501, f"Unsupported method ({self.command!r})")
                return
            method()
            self.wfile.flush()
        except TimeoutError:
            self.close_connection = True

    def parse_request(self):
        ok = super().parse_request()
        # A request of the oldest kind still gets a status line.
        if self.request_version == "HTTP/0.9":
            self.request_version = "HTTP/1.0"
        return ok

    def send_error(self, code, message=None, explain=None):
        # The standard library's own answers (a bad request line, 414, 431, 501...), always
        # with a status line.
        if self.request_version == "HTTP/0.9":
            self.request_version = "HTTP/1.0"
        self.answered = True
        super().send_error(code, message, explain)
        self.close_connection = True
        if code in (414, 431):
            self.drop_unread()

    def drop_unread(self):
        """Reads and drops what the client still sends of a refused head (at most 64 MiB, for
        at most two seconds, never more than a buffer held), so that it reads the answer
        rather than a reset connection."""
        until, most = time.monotonic() + 2, 64 * 1024 * 1024
        try:
            self.connection.settimeout(0.5)
            while most > 0 and time.monotonic() < until and not self.timed_out:
                chunk = self.connection.recv(65536)
                if not chunk:
                    break
                most -= len(chunk)
        except OSError:
            pass

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("classroom: " + fmt % args + "\n")

    def send(self, status, body, content_type="application/json", headers=None, length=None):
        if isinstance(body, str):
            body = body.encode()
        self.answered = True
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length != "none":
            self.send_header("Content-Length", str(len(body) + (7 if length == "wrong" else 0)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def page(self, status, text):
        self.send(status, f"<html><body><h1>{status}</h1><p>{html.escape(text)}</p></body></html>", "text/html")

    def refuse(self, refusal):
        if refusal.fail_code is not None:
            self.send(200, json.dumps({"response": {"fail_code": refusal.fail_code}}))
        else:
            self.page(refusal.status, refusal.text or "refused")

    def check_host(self):
        """Only requests addressed to this service by its loopback address: a page of another
        site that a name of its own points at 127.0.0.1 reaches nothing."""
        port = self.service.port
        allowed = {f"127.0.0.1:{port}", "127.0.0.1", f"localhost:{port}", "localhost", f"[::1]:{port}", "[::1]"}
        if self.headers.get("Host", "") not in allowed:
            raise Refusal(400, "unknown host")

    def body_length(self, limit):
        """The length of the request's body (0 without one), which read_some reads from then
        on: Refusal when it is not a number of ASCII digits or beyond limit."""
        length_text = self.headers.get("Content-Length")
        if self.headers.get("Transfer-Encoding"):
            raise Refusal(411, "send the body with a Content-Length")
        if length_text is None:
            return 0
        length = decimal(length_text.strip(), 12)
        if length is None:
            raise Refusal(400, "bad Content-Length")
        if length > limit:
            raise Refusal(413, f"the body is larger than {limit} bytes")
        self.body_left = length
        return length

    def read_some(self, most):
        """Up to most bytes of the body, what has arrived (b"" after its end)."""
        if self.body_left <= 0:
            return b""
        try:
            chunk = self.rfile.read1(min(most, self.body_left))
        except OSError:
            raise TimedOut()
        if not chunk:
            raise TimedOut() if self.timed_out else Refusal(400, "the body ended early")
        self.body_left -= len(chunk)
        return chunk

    def read_body(self, limit):
        chunks = []
        self.body_length(limit)
        while self.body_left > 0:
            chunks.append(self.read_some(65536))
        self.deadline.cancel()
        return b"".join(chunks)

    def discard_rest(self):
        """Reads and drops what is left of a refused request's body (within the read
        deadline and at most two seconds), so that the client reads the answer rather than
        a reset connection; nothing of it is kept."""
        if self.body_left <= 0 or self.timed_out:
            return
        until = time.monotonic() + 2
        try:
            self.connection.settimeout(1)
            while self.body_left > 0 and time.monotonic() < until and not self.timed_out:
                chunk = self.rfile.read1(min(65536, self.body_left))
                if not chunk:
                    break
                self.body_left -= len(chunk)
        except OSError:
            pass

    def run(self, work):
        try:
            if self.timed_out:
                raise TimedOut()
            self.check_host()
            work()
        except Refusal as refusal:
            self.refuse(refusal)
        except Malformed as problem:
            self.refuse(fail(1300) if self.path.startswith(API_PATH) else Refusal(400, str(problem)))
        except TimedOut:
            self.page(408, "the request did not arrive in time")
        except (BrokenPipeError, ConnectionResetError):
            self.answered = True  # the client left: nobody to answer
        except Exception as error:
            sys.stderr.write(f"classroom service: {self.command} {self.path[:80]!r}: {error!r}\n")
            self.fail_safe()
        self.discard_rest()

    def do_GET(self):
        self.run(self.serve_get)

    def do_POST(self):
        self.run(self.serve_post)

    def do_OPTIONS(self):
        # No other site's page may send what needs a preflight (JSON, own headers).
        self.run(lambda: self.page(405, "not allowed"))

    def serve_get(self):
        service = self.service
        self.deadline.cancel()
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/teacher" or url.path.startswith("/teacher/"):
            service.teacher_page.get(self, url)
            return
        if url.path.startswith("/media-player/"):
            if not self.apply_switches(service.take_switches()):
                self.send(200, "<html><body><audio controls></audio><p>Media player</p></body></html>", "text/html")
            return
        if not url.path.startswith("/files/"):
            self.page(404, "not found")
            return
        switches = service.take_switches()
        if self.apply_switches(switches, download=True):
            return
        query = urllib.parse.parse_qs(url.query)
        path = service.granted_file(url.path, query.get("expires", [""])[0], query.get("id", [""])[0],
                                    query.get("sig", [""])[0])
        if path is None:
            self.page(403, "expired or not signed")
            return
        try:
            with open(path, "rb") as f:
                content = f.read()
        except OSError:
            self.page(404, "the document is gone")
            return
        if switches.get("cut"):
            self.answered = True
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(content)))
            self.end_headers()
            self.wfile.write(content[: len(content) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.send(200, content, "application/octet-stream", length=switches.get("length"))

    def apply_switches(self, switches, download=False):
        """Answers the request from the switches; True when it did."""
        if switches.get("delay"):
            time.sleep(float(switches["delay"]))
        if "redirect" in switches:
            self.send(302, "", "text/plain", {"Location": switches["redirect"]})
            return True
        if "status" in switches:
            self.page(int(switches["status"]), "switched status")
            return True
        if switches.get("no_json"):
            self.page(200, "not json")
            return True
        if "fail_code" in switches and not download:
            self.send(200, json.dumps({"response": {"fail_code": str(switches["fail_code"])}, "access_token": "unused"}))
            return True
        return False

    def serve_post(self):
        service = self.service
        url = urllib.parse.urlsplit(self.path)
        content_type = self.headers.get("Content-Type", "")
        if url.path.startswith("/teacher/"):
            service.teacher_page.post(self, url, MAX_UPLOAD_BODY)
            return
        if url.path == "/control":
            # Only for the tests, which started the service with the switches and read its
            # key; a page of another site can neither send JSON without asking first nor
            # know the key.
            if service.control_key is None:
                raise Refusal(404, "not found")
            if content_type.split(";")[0].strip().lower() != "application/json":
                raise Refusal(415, "switches come as application/json")
            command = json.loads(self.read_body(MAX_FORM_BODY) or b"{}")
            if not isinstance(command, dict) or not hmac.compare_digest(
                    str(command.pop("key", "")).encode(), service.control_key.encode()):
                raise Refusal(403, "no switches without the key")
            stop = service.control(command)
            self.send(200, json.dumps({"ok": True}))
            if stop:
                threading.Thread(target=service.stop, daemon=True).start()
            return
        if url.path != API_PATH:
            raise Refusal(404, "not found")
        if content_type.startswith("multipart/form-data"):
            self.body_length(MAX_UPLOAD_BODY)
            if self.apply_switches(service.take_switches()):
                return
            # The token comes first, before the file: nothing more is read when it is
            # missing or not one of the service's.
            form = MultipartReader(self, content_type)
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
            with self.server.big_bodies:
                part = form.next_part(MAX_UPLOAD_BODY)
                if part is None or part[0] != "file_object" or part[1] is None:
                    raise fail(1300)
                form.rest()
            self.deadline.cancel()
            with service.upload_in_flight():
                # Answered before it stops being counted: a stopping service waits for it.
                try:
                    reply = service.store_upload(mail, part[1], part[2])
                except Refusal as refusal:
                    self.refuse(refusal)
                else:
                    self.send(200, json.dumps(reply))
            return
        body = self.read_body(MAX_FORM_BODY)
        if self.apply_switches(service.take_switches()):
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
            self.page(status, "User authentication failed.")
        else:
            self.send(status, json.dumps(reply))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    # Connections wait here to be taken (and answered 503 beyond the bound) rather than be
    # turned away by the system.
    request_queue_size = 128
    verbose = False
    read_deadline = READ_DEADLINE

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.slots = threading.BoundedSemaphore(MAX_REQUESTS)
        self.big_bodies = threading.BoundedSemaphore(MAX_BIG_BODIES)

    def process_request(self, request, client_address):
        # A bound on the requests served at once: the ones beyond it are answered 503 at once.
        if not self.slots.acquire(blocking=False):
            page = b"<html><body><h1>503</h1><p>too many requests at once</p></body></html>"
            try:
                # What the client sent already is read first, or closing would reset the
                # connection and lose the answer.
                request.setblocking(False)
                try:
                    request.recv(65536)
                except OSError:
                    pass
                request.settimeout(1)
                request.sendall(b"HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/html\r\nContent-Length: "
                                + str(len(page)).encode() + b"\r\nConnection: close\r\n\r\n" + page)
            except OSError:
                pass
            self.shutdown_request(request)
            return
        try:
            super().process_request(request, client_address)
        except Exception:
            self.slots.release()
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()


def prepare_data_folder(folder):
    """Makes the folder and checks that files can be written in it; an error text or None."""
    try:
        os.makedirs(os.path.join(folder, "uploads"), exist_ok=True)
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


class DataFolder:
    """One service per data folder: the service holds a lock on ".service.lock" while it runs
    (the system releases it when the process ends, however it ends) and names itself in
    "service.json". The programs that use it are files named by their process ids in
    "programs"; a service started for programs stops when the last of them has ended. Both
    files change only under the lock on ".programs.lock", so that a program that joins
    either finds the service before it decides to stop, or finds it gone."""

    def __init__(self, folder):
        self.folder = folder
        self.info_file = os.path.join(folder, "service.json")
        self.programs = os.path.join(folder, "programs")
        self.service_lock = os.open(os.path.join(folder, ".service.lock"), os.O_RDWR | os.O_CREAT, 0o600)
        self.programs_lock = os.open(os.path.join(folder, ".programs.lock"), os.O_RDWR | os.O_CREAT, 0o600)

    def take(self):
        """True when this process now holds the folder. What an earlier service that was
        killed left (its name, the programs it waited for, whose process ids the system
        may have given to others since) is forgotten then."""
        try:
            fcntl.flock(self.service_lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return False
        with self.programs_locked():
            self.withdraw()
            for name in os.listdir(self.programs):
                try:
                    os.remove(os.path.join(self.programs, name))
                except OSError:
                    pass
        return True

    def holder(self):
        """The running service's {"pid", "url", "stops_with_programs"}, or None (none runs, or
        it is starting or stopping). The caller holds the programs lock."""
        try:
            with open(self.info_file) as f:
                info = json.load(f)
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
        with open(os.path.join(self.programs, str(pid)), "w") as f:
            f.write(str(pid))

    def announce(self, url, stops_with_programs):
        with self.programs_locked():
            temporary = self.info_file + ".new"
            with open(temporary, "w") as f:
                json.dump({"pid": os.getpid(), "url": url, "stops_with_programs": stops_with_programs}, f)
            os.replace(temporary, self.info_file)

    def withdraw(self):
        try:
            os.remove(self.info_file)
        except OSError:
            pass

    def stop_when_unused(self):
        """Forgets the programs that ended; when none is left, withdraws the service (no
        program can join it any more) and returns True."""
        with self.programs_locked():
            alive = 0
            for name in os.listdir(self.programs):
                if name.isascii() and name.isdigit() and process_alive(int(name)):
                    alive += 1
                else:
                    try:
                        os.remove(os.path.join(self.programs, name))
                    except OSError:
                        pass
            if alive:
                return False
            self.withdraw()
            return True

    def last_port(self):
        try:
            with open(os.path.join(self.folder, "last-port")) as f:
                port = decimal(f.read().strip(), 5)
            return port if port and 1024 <= port <= 65535 else 0
        except OSError:
            return 0

    def keep_port(self, port):
        try:
            with open(os.path.join(self.folder, "last-port"), "w") as f:
                f.write(f"{port}\n")
        except OSError:
            pass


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
        try:
            service = Service(data, os.path.abspath(args.grade_tool) if args.grade_tool else None,
                              args.test_switches)
            service.course = args.course
        except OSError as error:
            where = f" ({error.filename})" if getattr(error, "filename", None) else ""
            print(f"classroom service: the data folder {data} cannot be read{where}: {error.strerror or error}",
                  file=sys.stderr)
            return 1
        Handler.service = service
        server = None
        last = folder.last_port() if args.port == 0 else 0
        for port in ([last] if last else []) + [args.port]:
            try:
                server = Server(("127.0.0.1", port), Handler)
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
        folder.keep_port(port)
        service.port = port
        service.origin = f"http://127.0.0.1:{port}"

        def stop():
            # Withdrawn first: a program that joins from now on starts a service of its own.
            with folder.programs_locked():
                folder.withdraw()
            server.shutdown()
        service.stop = stop

        def terminate(signum, frame):
            threading.Thread(target=stop, daemon=True).start()
        signal.signal(signal.SIGTERM, terminate)
        signal.signal(signal.SIGINT, terminate)
        signal.signal(signal.SIGHUP, terminate)
        if args.watch_parent:
            with folder.programs_locked():
                folder.add_program(args.watch_parent)

            def watch():
                while True:
                    time.sleep(0.2)
                    if folder.stop_when_unused():
                        server.shutdown()
                        return
            threading.Thread(target=watch, daemon=True).start()
        folder.announce(service.origin, bool(args.watch_parent))

        if service.removed_leftovers:
            print(f"Removed {service.removed_leftovers} unfinished or unrecorded files that an earlier service "
                  "left in the data folder.")
        print_accounts()
        print(f"Data folder: {data}")
        if service.control_key:
            print(f"CLASSROOM_CONTROL_KEY={service.control_key}")
        print(f"VELTRANA_CLOUD_URL={service.origin}", flush=True)
        server.serve_forever(poll_interval=0.1)
        # The uploads being stored are recorded or refused, and answered, before it ends.
        if not service.finish_uploads():
            print("classroom service: stopped before every upload being stored was answered", file=sys.stderr)
        server.server_close()
        with folder.programs_locked():
            folder.withdraw()
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
