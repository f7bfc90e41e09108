#!/usr/bin/env python3
"""A local classroom service for trying and testing the cloud client.

Serves the request API ("/api/v3/index.php"), signed document downloads ("/files/..."),
file uploads and the media-player page over plain HTTP on 127.0.0.1 only (the client accepts
plain http for a literal loopback address and for nothing else). It changes nothing outside
its data folder.

Every request but "authenticate" needs a token the service handed out (an upload carries it
as the form part "access_token"); an account reaches the courses it belongs to, a student
only their own submissions, a teacher those of their courses. Each upload is stored under a
name of the service's own, its grade read by the grade-fields tool (--grade-tool) into its
record; a second submission of a single-submission assignment is refused with 1402, a late
one where late submissions are not accepted with 1403.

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
import errno
import hashlib
import hmac
import html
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
HERE = os.path.dirname(os.path.abspath(__file__))


def hash_password(password, salt):
    # One keyed hash: the sample accounts' passwords are printed at every start, and a slow
    # key derivation for each of them would only delay the start.
    return hmac.new(salt, password.encode(), hashlib.sha256).hexdigest()


def make_account(uuid, mail, password, first, last, roles):
    salt = secrets.token_bytes(16)
    return {"uuid": uuid, "mail": mail, "salt": salt, "hash": hash_password(password, salt),
            "firstName": first, "middleName": "", "lastName": last, "roles": roles}


ACCOUNTS = [
    ("teacher@classroom.test", "teacher-pass", "6b1f0c2e-teacher", "Clara", "Lehrer", ["6", "7"]),
    ("student@classroom.test", "student-pass", "9d4e7a10-student", "Sam", "Schueler", ["7"]),
    ("guest@classroom.test", "guest", "00000000-guest", "Guest", "", []),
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


def read_grade(tool, path):
    """The grade fields of the document at path as grade-fields prints them, and a problem
    text (empty when graded)."""
    fields = {"lettergrade": "", "percentcorrect": "", "pointsachieved": ""}
    if not tool:
        return fields, "no grade reader (the service was started without --grade-tool)"
    try:
        done = subprocess.run([tool, path], capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.SubprocessError) as error:
        return fields, f"the grade reader did not run: {error}"
    if done.returncode != 0:
        problem = (done.stderr.strip().splitlines() or ["the document cannot be read"])[0]
        return fields, problem.replace(path, os.path.basename(path))
    printed = dict(line.split(": ", 1) for line in done.stdout.splitlines() if ": " in line)
    if printed.get("graded") != "yes":
        return fields, "the document carries no grade"
    for name in fields:
        fields[name] = printed.get(name, "")
    return fields, ""


class Service:
    def __init__(self, data_folder, grade_tool=None, test_switches=False):
        self.lock = threading.Lock()
        self.upload_lock = threading.Lock()
        self.data = data_folder
        self.uploads = os.path.join(data_folder, "uploads")
        os.makedirs(self.uploads, exist_ok=True)
        self.records_file = os.path.join(data_folder, "records.json")
        self.records = {}
        if os.path.exists(self.records_file):
            with open(self.records_file) as f:
                stored = json.load(f)
            if not isinstance(stored, dict):
                raise ValueError("records.json holds no object")
            # Records of earlier versions name no owner: nobody may reach them.
            self.records = {k: r for k, r in stored.items() if isinstance(r, dict)
                            and all(isinstance(r.get(f), str) and r[f] for f in ("user", "stored", "key", "instanceid", "filename"))
                            and isinstance(r.get("submissiontimestamp"), int)}
        self.accounts = {mail: make_account(uuid, mail, pw, first, last, roles)
                         for mail, pw, uuid, first, last, roles in ACCOUNTS}
        self.tokens = {}
        self.switches = {}
        self.grants = {}
        self.secret = secrets.token_bytes(32)
        self.control_key = secrets.token_urlsafe(24) if test_switches else None
        self.grade_tool = grade_tool
        self.clock_offset = 0
        self.origin = ""
        self.port = 0
        self.stop = None
        self.course = None
        self.teacher_page = TeacherPage(self)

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
            stop = command.pop("shutdown", False)
            self.clock_offset = command.pop("clock", self.clock_offset)
            self.switches.update(command)
        return stop

    def new_token(self, mail):
        token = secrets.token_urlsafe(24)
        now = time.time()
        with self.lock:
            if len(self.tokens) > 10000:
                self.tokens = {t: e for t, e in self.tokens.items() if e[1] >= now}
            self.tokens[token] = (mail, now + TOKEN_LIFETIME)
        return token

    def user_of(self, token):
        if not isinstance(token, str) or not token:
            return None
        with self.lock:
            entry = self.tokens.get(token)
        if entry is None or entry[1] < time.time():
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
            # The guest's demonstration course: read, never submitted to.
            return "guest"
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
            if len(self.grants) > 1000:
                self.grants = {g: e for g, e in self.grants.items() if e[1] >= now}
            self.grants[grant] = (file_path, expires)
        return f"{self.origin}{path}?expires={expires}&id={grant}&sig={self.sign(path, expires, grant)}"

    def granted_file(self, path, expires, grant, signature):
        if not (expires.isdigit() and len(expires) <= 12) or int(expires) < time.time() or len(grant) > 64:
            return None
        if not hmac.compare_digest(signature.encode(), self.sign(path, int(expires), grant).encode()):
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
        return 200, {"response": response, "access_token": self.new_token(mail)}

    def store_upload(self, mail, filename, content):
        """Stores one uploaded document of the account under a name of the service's own and
        records its grade; the reply object."""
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
        if self.role_in(mail, course_uuid) in (None, "guest"):
            raise Refusal(403, "not a course this account submits to")
        if not content.startswith(b"Q3s1"):
            raise fail(1301)
        key = "|".join((course_uuid, set_key, doc_key))
        record_id = hashlib.sha256(f"{mail}|{key}|{unique}".encode()).hexdigest()[:32]
        with self.upload_lock:
            with self.lock:
                if record_id in self.records:
                    # The same attempt sent again (its first answer was lost): nothing new.
                    return {"response": {"uploaded": name}}
                mine = [r for r in self.records.values() if r["user"] == mail]
                earlier = sum(1 for r in mine if r["key"] == key)
            if earlier and not document.get("allowmultisubmission", False):
                raise fail(1402)
            if time.time() + self.clock_offset > document.get("duedate", 0) and not document.get("acceptsubmitafterdue", False):
                raise fail(1403)
            if len(mine) >= UPLOADS_PER_USER or sum(r.get("size", 0) for r in mine) + len(content) > BYTES_PER_USER:
                raise fail(1303)
            stored = secrets.token_hex(16) + ".vlt"
            path = os.path.join(self.uploads, stored)
            try:
                with open(path + ".part", "wb") as f:
                    f.write(content)
                os.replace(path + ".part", path)
            except OSError as error:
                sys.stderr.write(f"classroom service: cannot store {name}: {error.strerror or error}\n")
                for leftover in (path + ".part", path):
                    if os.path.exists(leftover):
                        os.remove(leftover)
                raise fail(1303)
            grade, problem = read_grade(self.grade_tool, path)
            record = {"instanceid": name[:-4], "filename": name, "stored": stored, "user": mail, "key": key,
                      "size": len(content), "submissiontimestamp": int(time.time()), **grade,
                      "graded": not problem, "gradeproblem": problem}
            with self.lock:
                self.records[record_id] = record
                try:
                    self.save_records()
                except OSError as error:
                    del self.records[record_id]
                    os.remove(path)
                    sys.stderr.write(f"classroom service: cannot record {name}: {error.strerror or error}\n")
                    raise fail(1303)
        return {"response": {"uploaded": name}}

    def save_records(self):
        """Writes the records beside their file and renames it over: a full disk or a kill
        midway leaves the previous records whole."""
        temporary = self.records_file + ".new"
        with open(temporary, "w") as f:
            json.dump(self.records, f)
        os.replace(temporary, self.records_file)


RECORD_FIELDS = ("instanceid", "lettergrade", "percentcorrect", "pointsachieved", "submissiontimestamp")


def parse_multipart(content_type, body):
    """The parts of a multipart form: {name: (filename or None, content)}; None when it is
    not one."""
    boundary = None
    for part in content_type.split(";"):
        part = part.strip()
        if part.startswith("boundary="):
            boundary = part[len("boundary="):].strip('"')
    if not boundary or len(boundary) > 200:
        return None
    delimiter = b"--" + boundary.encode("latin-1", "replace")
    parts = {}
    for chunk in body.split(delimiter)[1:]:
        if chunk.startswith(b"--"):
            break
        head, separator, content = chunk.partition(b"\r\n\r\n")
        if not separator:
            return None
        if content.endswith(b"\r\n"):
            content = content[:-2]
        head = head.decode("utf-8", "replace")
        disposition = next((line for line in head.split("\r\n") if line.lower().startswith("content-disposition:")), "")
        fields = {}
        for item in disposition.split(";")[1:]:
            field, _, value = item.strip().partition("=")
            fields[field.lower()] = value.strip().strip('"')
        if "name" in fields and fields["name"] not in parts:
            parts[fields["name"]] = (fields.get("filename"), content)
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


class TeacherPage:
    def __init__(self, service):
        self.service = service
        self.sessions = {}
        self.published_file = os.path.join(service.data, "published.json")
        self.published_folder = os.path.join(service.data, "published")
        self.published = []
        if os.path.exists(self.published_file):
            with open(self.published_file) as f:
                stored = json.load(f)
            if not isinstance(stored, list):
                raise ValueError("published.json holds no list")
            # All are kept; those of the courses served now are listed.
            self.published = [e for e in stored if isinstance(e, dict) and isinstance(e.get("document"), dict)
                              and all(isinstance(e["document"].get(k), str) for k in ("doc_key", "title", "stored"))]
            for entry in self.published:
                if (entry.get("course"), entry.get("set")) in ASSIGNMENTS:
                    ASSIGNMENTS[(entry["course"], entry["set"])].append(entry["document"])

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

    def taught_courses(self, mail):
        return [c for c in COURSES if self.service.role_in(mail, c["uuid"]) == "teacher"]

    # Answers.
    def show(self, handler, title, body, status=200, headers=None):
        handler.send(status, page_html(title, body), "text/html; charset=utf-8",
                     dict({"Cache-Control": "no-store", "X-Frame-Options": "DENY",
                           "Content-Security-Policy": "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'"},
                          **(headers or {})))

    def sign_in_page(self, handler, problem="", status=200):
        body = (f'<p class="problem">{html.escape(problem)}</p>' if problem else "") + (
            '<form method="post" action="/teacher/sign-in">'
            '<label>Email <input name="email" type="email" id="email" required></label>'
            '<label>Password <input name="password" type="password" id="password" required></label>'
            '<button type="submit" id="sign-in">Sign In</button></form>')
        self.show(handler, "Teacher sign-in", body, status)

    def main_page(self, handler, session, note="", problem="", status=200):
        mail, token = session["mail"], session["token"]
        options = "".join(
            f'<option value="{html.escape(c["uuid"] + "|" + s["set_key"])}">{html.escape(c["title"] + " / " + s["title"])}</option>'
            for c in self.taught_courses(mail) for s in SETS.get(c["uuid"], []))
        types = "".join(f'<option value="{k}">{v}</option>' for k, v in TYPES.items())
        body = (f'<p>Signed in as {html.escape(mail)}.</p>'
                + (f'<p class="note" id="note">{html.escape(note)}</p>' if note else "")
                + (f'<p class="problem" id="problem">{html.escape(problem)}</p>' if problem else "")
                + '<h2>Publish an assignment</h2>'
                '<form method="post" action="/teacher/publish" enctype="multipart/form-data" id="publish">'
                f'<input type="hidden" name="form_token" value="{html.escape(token)}">'
                '<label>Saved document (.vlt) <input type="file" name="document" id="document" accept=".vlt" required></label>'
                f'<label>Course and set <select name="target" id="target">{options}</select></label>'
                '<label>Title <input name="title" id="title" maxlength="200" required></label>'
                '<label>Instructions <input name="instructions" id="instructions" maxlength="2000"></label>'
                f'<label>Type <select name="type" id="type">{types}</select></label>'
                '<label>Minutes (timed assignments) <input name="minutes" id="minutes" type="number" min="1" max="600"></label>'
                '<label>Due <input name="due" id="due" type="datetime-local" required></label>'
                '<label><input type="checkbox" name="late" id="late"> Late submissions are accepted</label>'
                '<label><input type="checkbox" name="repeat" id="repeat"> Repeated submissions are accepted</label>'
                '<button type="submit" id="publish-button">Publish</button></form>'
                + self.submissions_html(mail, token)
                + '<form method="post" action="/teacher/sign-out">'
                f'<input type="hidden" name="form_token" value="{html.escape(token)}">'
                '<button type="submit">Sign Out</button></form>')
        self.show(handler, "Teacher", body, status)

    def submissions_html(self, mail, token):
        service = self.service
        names = {a["mail"]: (a["firstName"] + " " + a["lastName"]).strip() for a in service.accounts.values()}
        parts = ['<h2>Submissions</h2>']
        with service.lock:
            records = list(service.records.items())
        for course in self.taught_courses(mail):
            for assignment_set in SETS.get(course["uuid"], []):
                for document in ASSIGNMENTS.get((course["uuid"], assignment_set["set_key"]), []):
                    key = "|".join((course["uuid"], assignment_set["set_key"], document["doc_key"]))
                    rows = sorted(((rid, r) for rid, r in records if r["key"] == key),
                                  key=lambda item: item[1]["submissiontimestamp"])
                    parts.append(f'<h3>{html.escape(course["title"] + " / " + assignment_set["title"] + " / " + document["title"])}</h3>')
                    if not rows:
                        parts.append("<p>No submissions yet.</p>")
                        continue
                    parts.append('<table class="submissions"><tr><th>Student</th><th>Submitted</th><th>Grade</th>'
                                 '<th>Percent</th><th>Points</th><th>Document</th></tr>')
                    for rid, r in rows:
                        when = time.strftime("%Y-%m-%d %H:%M", time.localtime(r["submissiontimestamp"]))
                        grade = html.escape(r.get("lettergrade") or "no grade: " + r.get("gradeproblem", ""))
                        link = f'/teacher/download?record={rid}&form_token={urllib.parse.quote(token)}'
                        parts.append(f'<tr><td>{html.escape(names.get(r["user"], r["user"]))}</td><td>{when}</td>'
                                     f'<td class="grade">{grade}</td><td>{html.escape(r.get("percentcorrect", ""))}</td>'
                                     f'<td>{html.escape(r.get("pointsachieved", ""))}</td>'
                                     f'<td><a href="{html.escape(link)}">{html.escape(r["filename"])}</a></td></tr>')
                    parts.append("</table>")
        return "".join(parts)

    # Requests.
    def get(self, handler, url):
        session = self.session_of(handler)
        if url.path == "/teacher":
            if session is None:
                self.sign_in_page(handler)
            else:
                self.main_page(handler, session)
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
            sid, token = secrets.token_urlsafe(24), secrets.token_urlsafe(24)
            with self.service.lock:
                now = time.time()
                self.sessions = {k: s for k, s in self.sessions.items() if s["expires"] >= now}
                self.sessions[sid] = {"mail": mail, "token": token, "expires": now + SESSION_LIFETIME}
            handler.send(303, "", "text/plain", {
                "Location": "/teacher",
                "Set-Cookie": f"{SESSION_COOKIE}={sid}; Path=/teacher; HttpOnly; SameSite=Strict; Max-Age={SESSION_LIFETIME}"})
            return
        session = self.session_of(handler)
        if session is None:
            raise Refusal(403, "Sign in on the teacher's page first.")
        if url.path == "/teacher/sign-out":
            form = urllib.parse.parse_qs(handler.read_body(MAX_FORM_BODY).decode("utf-8", "replace"))
            if not hmac.compare_digest(form.get("form_token", [""])[0].encode(), session["token"].encode()):
                raise Refusal(403, "This form is not of your session.")
            with self.service.lock:
                self.sessions = {k: s for k, s in self.sessions.items() if s is not session}
            handler.send(303, "", "text/plain", {"Location": "/teacher",
                                                 "Set-Cookie": f"{SESSION_COOKIE}=; Path=/teacher; HttpOnly; SameSite=Strict; Max-Age=0"})
            return
        if url.path != "/teacher/publish":
            raise Refusal(404, "not found")
        if not content_type.startswith("multipart/form-data"):
            raise Refusal(415, "The form comes as multipart/form-data.")
        with handler.server.big_bodies:
            body = handler.read_body(body_limit)
        parts = parse_multipart(content_type, body) or {}
        token = parts.get("form_token", (None, b""))[1].decode("utf-8", "replace")
        if not hmac.compare_digest(token.encode(), session["token"].encode()):
            raise Refusal(403, "This form is not of your session.")
        try:
            title = self.publish(session["mail"], parts)
        except ValueError as problem:
            self.main_page(handler, session, problem=str(problem), status=400)
            return
        self.main_page(handler, session, note=f"Published \u201c{title}\u201d.")

    def publish(self, mail, parts):
        """Checks the form and publishes the document; the title, or ValueError with what is
        wrong (nothing stored then)."""
        def field(name, limit=200):
            value = parts.get(name, (None, b""))[1]
            if len(value) > limit:
                raise ValueError(f"The field \u201c{name}\u201d is longer than {limit} characters.")
            return value.decode("utf-8", "replace")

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
            text = field("minutes", 3).strip()
            if not text.isdigit() or not 1 <= int(text) <= 600:
                raise ValueError("A timed assignment needs its minutes, 1 to 600.")
            minutes = int(text)
        due_text = field("due", 40).strip()
        try:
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
                    "filetype": "practice" if kind == "practice" else "assignment", "incrementalgrading": False,
                    "timedassignment": kind == "timed", "gradable": True, "timedassignmenttime": minutes * 60,
                    "stored": stored}
        os.makedirs(self.published_folder, exist_ok=True)
        path = os.path.join(self.published_folder, stored)
        entry = {"course": course_uuid, "set": set_key, "document": document}
        with self.service.lock:
            try:
                with open(path + ".part", "wb") as f:
                    f.write(content)
                os.replace(path + ".part", path)
                temporary = self.published_file + ".new"
                with open(temporary, "w") as f:
                    json.dump(self.published + [entry], f)
                os.replace(temporary, self.published_file)
            except OSError as error:
                for leftover in (path + ".part", path, self.published_file + ".new"):
                    if os.path.exists(leftover):
                        os.remove(leftover)
                raise ValueError(f"The document cannot be stored: {error.strerror or error}")
            self.published.append(entry)
            ASSIGNMENTS.setdefault((course_uuid, set_key), []).append(document)
        return title


class TimedOut(Exception):
    pass


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    service = None
    # The request line and each header line; longer ones are answered 414 and 431.
    max_line = 8192

    def setup(self):
        super().setup()
        self.answered = False
        self.timed_out = False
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
        except OSError:
            pass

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

    def read_body(self, limit):
        length_text = self.headers.get("Content-Length")
        if self.headers.get("Transfer-Encoding"):
            raise Refusal(411, "send the body with a Content-Length")
        if length_text is None:
            return b""
        if not length_text.isdigit() or len(length_text) > 12:
            raise Refusal(400, "bad Content-Length")
        length = int(length_text)
        if length > limit:
            raise Refusal(413, f"the body is larger than {limit} bytes")
        chunks, left = [], length
        while left > 0:
            try:
                chunk = self.rfile.read(min(left, 65536))
            except OSError:
                raise TimedOut()
            if not chunk:
                raise TimedOut() if self.timed_out else Refusal(400, "the body ended early")
            chunks.append(chunk)
            left -= len(chunk)
        self.deadline.cancel()
        return b"".join(chunks)

    def run(self, work):
        try:
            if self.timed_out:
                raise TimedOut()
            self.check_host()
            work()
        except Refusal as refusal:
            self.refuse(refusal)
        except TimedOut:
            self.page(408, "the request did not arrive in time")
        except (BrokenPipeError, ConnectionResetError):
            self.answered = True  # the client left: nobody to answer
        except Exception as error:
            sys.stderr.write(f"classroom service: {self.command} {self.path[:80]!r}: {error!r}\n")
            self.fail_safe()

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
            with self.server.big_bodies:
                body = self.read_body(MAX_UPLOAD_BODY)
            if self.apply_switches(service.take_switches()):
                return
            parts = parse_multipart(content_type, body)
            if parts is None or "file_object" not in parts or parts["file_object"][0] is None:
                raise fail(1300)
            token = parts.get("access_token", (None, b""))[1].decode("utf-8", "replace")
            mail = service.user_of(token)
            if mail is None:
                raise Refusal(401, "User authentication failed.")
            filename, content = parts["file_object"]
            self.send(200, json.dumps(service.store_upload(mail, filename, content)))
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
        probe = os.path.join(folder, ".write-check")
        with open(probe, "w") as f:
            f.write("ok")
        os.remove(probe)
    except OSError as error:
        return f"the data folder {folder} cannot be written: {error.strerror or error}"
    return None


def main():
    parser = argparse.ArgumentParser(
        prog="classroom_service.py", formatter_class=argparse.RawDescriptionHelpFormatter,
        description="Local classroom service for the cloud client, plain HTTP on the loopback interface only.\n"
                    "Once it listens it prints its accounts, its data folder and a last line\n"
                    "VELTRANA_CLOUD_URL=http://127.0.0.1:PORT, and serves until it is stopped.",
        epilog="Examples:\n"
               "  python3 -S classroom_service.py --port 8760\n"
               "  python3 -S classroom_service.py --data classroom --course build/classroom/sample-course \\\n"
               "      --grade-tool build/tools/grade-fields\n"
               "\n"
               "Exits 0 when stopped; 2 on bad arguments or a course folder without its documents\n"
               "(naming the folder and the missing files); 1 when the port is taken or the data folder\n"
               "cannot be written or read.")
    parser.add_argument("--data", metavar="DIR", help="folder for uploads and records (default: a temporary one, removed after)")
    parser.add_argument("--port", metavar="N", type=int, default=0, help="port on 127.0.0.1 (default 0: any free one)")
    parser.add_argument("--course", metavar="DIR", help="serve the sample course whose documents this folder holds "
                        "(written by make-sample-course) instead of the test course")
    parser.add_argument("--watch-parent", metavar="PID", type=int, default=0, help="stop when this process ends")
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
    data = args.data or os.path.join(scratch, "data")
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
            service = Service(data, os.path.abspath(args.grade_tool) if args.grade_tool else None,
                              args.test_switches)
            service.course = args.course
        except (OSError, ValueError) as error:
            print(f"classroom service: the data folder {data} cannot be read: {error}", file=sys.stderr)
            return 1
        Handler.service = service
        try:
            server = Server(("127.0.0.1", args.port), Handler)
        except OSError as error:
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
        service.port = port
        service.origin = f"http://127.0.0.1:{port}"
        service.stop = server.shutdown

        def terminate(signum, frame):
            threading.Thread(target=server.shutdown, daemon=True).start()
        signal.signal(signal.SIGTERM, terminate)
        signal.signal(signal.SIGINT, terminate)
        signal.signal(signal.SIGHUP, terminate)
        if args.watch_parent:
            def watch():
                while True:
                    time.sleep(0.2)
                    try:
                        os.kill(args.watch_parent, 0)
                    except OSError:
                        server.shutdown()
                        return
            threading.Thread(target=watch, daemon=True).start()

        print("Accounts:")
        for mail, password, _, _, _, roles in ACCOUNTS:
            print(f"  {mail}  password {password}  roles {roles}")
        print(f"Data folder: {data}")
        if service.control_key:
            print(f"CLASSROOM_CONTROL_KEY={service.control_key}")
        print(f"VELTRANA_CLOUD_URL={service.origin}", flush=True)
        server.serve_forever(poll_interval=0.1)
        server.server_close()
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
