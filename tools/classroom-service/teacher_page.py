"""The classroom service's teacher's page, "/teacher": a teacher signs in with the account's
password, publishes a saved document to a course and set, sees each assignment with its
students' submissions and grades, downloads them, and removes a published assignment from
the students' list (its submissions stay).

The session lives in a cookie that is HttpOnly and SameSite=Strict, and every form and
download carries the session's own token, so that no page of another site can publish or
read through it. Each publish form publishes once. A publish is one transaction of the store
(its document durable under its final name first); a remove is one too. A form that is
refused, and a publish or remove that fails, comes back as the page with its error and the
way back to the page.

Python's standard library only; readable with the store (store.py), the courses (courses.py)
and the HTTP handling (http_handling.py).
"""

import collections
import hashlib
import hmac
import html
import json
import os
import secrets
import sqlite3
import threading
import time
import urllib.parse
from http import HTTPStatus

from courses import ASSIGNMENTS, COURSES, SETS, hash_password, missing_document
from http_handling import MAX_FORM_BODY, MAX_TEXT_PART, MAX_TOKEN_PART, MAX_UPLOAD_BODY, Malformed, \
    MultipartReader, Refusal, decimal
from folder_safety import FolderAt, open_regular
from store import DATABASE, FILE_FOLDERS, SET_ASIDE, PartFile, for_want_of_room, owner_of, plain_name

SESSION_COOKIE = "classroom_session"
SESSION_LIFETIME = 8 * 3600
TYPES = {"practice": "Practice", "assignment": "Assignment", "timed": "Timed assignment"}
PAGE_STYLE = ("body{font-family:sans-serif;margin:2em;max-width:60em}label{display:block;margin:.6em 0}"
              "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:.2em .6em;text-align:left}"
              "td.points{white-space:nowrap}"
              ".hint{color:#555;font-size:.9em}.note{background:#eef6ee;padding:.5em}.problem{background:#fbeaea;padding:.5em}form{margin-top:1em}")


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


def session_digest(sid):
    """What is kept of a session id, in memory and in the store: its SHA-256."""
    return hashlib.sha256(sid.encode("utf-8", "replace")).hexdigest()


def form_token_of(sid):
    """The token that the session's forms and downloads carry: made from the session id (so
    that it outlives a restart of the service) and telling nothing of it."""
    return hmac.new(sid.encode("utf-8", "replace"), b"classroom form token", hashlib.sha256).hexdigest()


def publish_key_of(sid):
    """What the session's publish forms' tokens are signed with, made from the session id."""
    return hmac.new(sid.encode("utf-8", "replace"), b"classroom publish key", hashlib.sha256).digest()


def publish_signature(key, nonce):
    return hmac.new(key, b"publish form " + nonce.encode("utf-8", "replace"), hashlib.sha256).hexdigest()[:32]


def type_of(document):
    """The key in TYPES of an assignment's kind."""
    if document.get("timedassignment"):
        return "timed"
    return "practice" if document.get("filetype") == "practice" else "assignment"


def hashable_key(document):
    """The document's key when it is a text (as every served one is), else None."""
    key = document.get("doc_key") if isinstance(document, dict) else None
    return key if isinstance(key, str) else None


def local_time(seconds):
    """The local date and time of a time in seconds; a time that is no date (a damaged or far
    value) is shown as the number it is."""
    try:
        return time.strftime("%Y-%m-%d %H:%M", time.localtime(seconds))
    except (OverflowError, ValueError, OSError, TypeError):
        return f"{seconds} (no date)"


# The last second that the page shows as a date: 9999-12-31 23:59:59 UTC.
LAST_SHOWN_SECOND = 253402300799


def grading_time(value):
    """The time of grading in whole seconds since 1970 that a record or the grade reader holds
    (an int, or a text of decimal digits only), or None for anything else: missing, a bool, a
    sign, a fraction, 0, or beyond the year 9999."""
    if isinstance(value, str):
        if not (0 < len(value) <= 12 and value.isascii() and value.isdigit()):
            return None
        value = int(value)
    if isinstance(value, bool) or not isinstance(value, int):
        return None
    return value if 0 < value <= LAST_SHOWN_SECOND else None


def submission_row(record_id, record, names, token):
    """One row of the submissions table: the student, the time of arrival with the time of
    grading that the uploaded grade report holds beside it (nothing more when it holds none),
    the grade, percentage, points and the link that downloads the document."""
    r = record
    grade = html.escape(r.get("lettergrade") or "no grade: " + r.get("gradeproblem", ""))
    points = r.get("pointsachieved", "")
    if points and r.get("pointspossible"):
        points += " of " + r["pointspossible"]
    link = f'/teacher/download?record={urllib.parse.quote(record_id)}&form_token={urllib.parse.quote(token)}'
    replaced = (f' <span class="replaced">(damaged in the store, shown replaced: '
                f'{html.escape(", ".join(r["replaced"]))})</span>' if r.get("replaced") else "")
    graded_at = grading_time(r.get("gradedtimestamp"))
    graded = (f' <span class="graded">(graded {html.escape(local_time(graded_at))})</span>'
              if graded_at is not None else "")
    return (f'<tr><td>{html.escape(names.get(r["user"], r["user"]))}</td>'
            f'<td class="submitted">{html.escape(local_time(r["submissiontimestamp"]))}{graded}</td>'
            f'<td class="grade">{grade}</td><td>{html.escape(r.get("percentcorrect", ""))}</td>'
            f'<td class="points">{html.escape(points)}</td>'
            f'<td><a href="{html.escape(link)}">{html.escape(r["filename"])}</a>{replaced}</td></tr>')


# What a publish or remove is told while the service's disk has no room.
NO_ROOM_PROBLEM = ("Nothing can be {} now: the disk of the service\u2019s data folder has no room, and the service "
                   "only shows and hands out what it holds. Nothing was changed; send the form again once there is "
                   "room.")

# What a sign-out is told that the store can keep nowhere (its disk full, its database's write
# lock held by another program, and no room left for it beside the database).
NOT_SIGNED_OUT = ("You are still signed in: the service cannot keep the sign-out now (its data folder\u2019s disk "
                  "has no room, or another program holds its database), and a sign-out it cannot keep would come "
                  "back when the service starts again. Sign out again later.")


class StoreFailure(ValueError):
    """A publish or remove that the store could not take: shown as the page's own error."""
    status = 500


class TeacherPage:
    def __init__(self, service):
        self.service = service
        self.store = service.store
        # The digest of a session id -> session, oldest first (all live equally long). The
        # store keeps the digests with their accounts and expiries as well, so that a teacher
        # signed in stays signed in across a restart of the service; neither it nor the page's
        # memory holds a session id that works, and the store no form's token either.
        self.sessions = collections.OrderedDict()
        # Told when a publish form's publish has ended.
        self.settled = threading.Condition(service.lock)
        self.published_folder = os.path.join(service.data, "published")
        # What each file set aside says of itself, by (path, size, time written).
        self.file_facts = {}
        # Every entry published (those removed too, for their submissions); those of the
        # courses served now and not removed are listed to the students.
        self.published = self.store.published()
        for entry in self.published:
            if (entry["course"], entry["set"]) in ASSIGNMENTS and not entry.get("removed"):
                ASSIGNMENTS[(entry["course"], entry["set"])].append(entry["document"])
        self.restore_sessions()

    @staticmethod
    def new_session_state(mail, expires):
        return {"mail": mail, "token": None, "key": None, "expires": expires, "publish": collections.OrderedDict(),
                "used": collections.OrderedDict(), "busy": {}, "flash": {}}

    def restore_sessions(self):
        """Takes up the sessions that the store kept from earlier starts: those not expired, of
        accounts that still teach a course, the last SESSIONS_PER_TEACHER of each; the others
        go."""
        now = time.time()
        removed, kept = [], {}
        for digest, mail, expires in sorted(self.store.sessions_kept(), key=lambda row: row[2]):
            if expires < now or mail not in self.service.accounts or not self.taught_courses(mail) \
                    or digest in self.sessions:
                removed.append(digest)
                continue
            self.sessions[digest] = self.new_session_state(mail, expires)
            kept.setdefault(mail, []).append(digest)
        for digests in kept.values():
            for old in digests[:max(0, len(digests) - SESSIONS_PER_TEACHER)]:
                del self.sessions[old]
                removed.append(old)
        self.store.keep_sessions([], removed)

    def session_of(self, handler):
        cookies = {}
        for item in handler.headers.get("Cookie", "").split(";"):
            name, _, value = item.strip().partition("=")
            cookies[name] = value
        sid = cookies.get(SESSION_COOKIE, "")
        if not sid:
            return None
        with self.service.lock:
            session = self.sessions.get(session_digest(sid))
            if session is None or session["expires"] < time.time():
                return None
            if session["token"] is None:
                # The forms' token and the publish forms' key follow from the session id, which
                # only the teacher's browser holds.
                session["token"], session["key"] = form_token_of(sid), publish_key_of(sid)
        return session

    def new_session(self, mail):
        sid = secrets.token_urlsafe(24)
        now = time.time()
        removed = []
        with self.service.lock:
            while self.sessions and next(iter(self.sessions.values()))["expires"] < now:
                removed.append(self.sessions.popitem(last=False)[0])
            mine = [k for k, s in self.sessions.items() if s["mail"] == mail]
            for old in mine[:max(0, len(mine) - SESSIONS_PER_TEACHER + 1)]:
                del self.sessions[old]
                removed.append(old)
            digest = session_digest(sid)
            self.sessions[digest] = self.new_session_state(mail, now + SESSION_LIFETIME)
            self.store.keep_sessions([(digest, mail, now + SESSION_LIFETIME)], removed)
        return sid

    def end_session(self, session):
        """True when the sign-out is kept, so that no restart of the service undoes it; False
        (the session stays as it was) when the store can keep it nowhere."""
        with self.service.lock:
            gone = [k for k, s in self.sessions.items() if s is session]
            if not self.store.keep_sessions([], gone):
                return False
            for digest in gone:
                del self.sessions[digest]
        return True

    def publish_token(self, session):
        """A new token for one publish form: it publishes once. It is signed with the session's
        key, so that a form loaded before a restart of the service is told from a foreign one."""
        nonce = secrets.token_urlsafe(18)
        token = nonce + "." + publish_signature(session["key"], nonce)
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
                    nonce, _, signature = token.partition(".")
                    if signature and hmac.compare_digest(signature.encode("utf-8", "replace"),
                                                         publish_signature(session["key"], nonce).encode()):
                        # Of this session, but handed out before the service's last start (or
                        # before the forms kept since): whether it published is not known, so
                        # it publishes nothing.
                        return "earlier"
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

    def first_teacher(self):
        """The service's first teacher: the first of its accounts that teaches a course."""
        return next((mail for mail in self.service.accounts if self.taught_courses(mail)), None)

    def may_see(self, mail, user=None, course_uuid=None):
        """Whether the teacher mail may see what the store keeps of an account's work that no
        record of a course names: the teachers of the course when it is known, else those of
        the courses that the account (user, when known) belongs to, else the service's first
        teacher only."""
        if course_uuid is not None and any(c["uuid"] == course_uuid for c in COURSES):
            return self.service.role_in(mail, course_uuid) == "teacher"
        if user is not None and user in self.service.accounts:
            return any(self.service.role_in(user, c["uuid"]) is not None
                       and self.service.role_in(mail, c["uuid"]) == "teacher" for c in COURSES)
        return mail == self.first_teacher()

    def may_see_file(self, mail, relative):
        """Whether the teacher mail may see a file set aside (its path relative to the data
        folder): its name tells whose it is (an account's id), when it does."""
        owner = owner_of(relative.rsplit("/", 1)[-1])
        user = next((a["mail"] for a in self.service.accounts.values() if a["uuid"] == owner), None) \
            if owner is not None else None
        return self.may_see(mail, user)

    def may_see_entry(self, mail, content):
        """Whether the teacher mail may see an entry kept aside (its content as JSON): by the
        course its key or entry names, or its account."""
        try:
            known = json.loads(content)
        except (TypeError, ValueError, RecursionError):
            known = None
        known = known if isinstance(known, dict) else {}
        key, course = known.get("key"), known.get("course")
        course = course if isinstance(course, str) else key.split("|", 1)[0] if isinstance(key, str) else None
        user = known.get("user") if isinstance(known.get("user"), str) else None
        if user is None and isinstance(known.get("stored"), str):
            owner = owner_of(known["stored"])
            user = next((a["mail"] for a in self.service.accounts.values() if a["uuid"] == owner), None)
        return self.may_see(mail, user, course)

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
        # The store looks for room again; while it has none, the page says so above all else.
        read_only = "" if self.store.writable() else self.store.read_only
        not_recovered = sum(1 for entry in self.store.kept_aside()
                            if entry[0] == DATABASE and self.may_see_entry(mail, entry[2]))
        body = (f'<p>Signed in as {html.escape(mail)}.</p>'
                + (f'<p class="problem" id="read-only">Read-only: {html.escape(read_only)}. Make room on that disk; '
                   'the service notices it by itself within seconds.</p>' if read_only else "")
                + (f'<p class="problem" id="damaged">{not_recovered} entr{"ies" if not_recovered != 1 else "y"} of '
                   'a damaged database could not be recovered: see <a href="#not-recovered">the list below</a>.</p>'
                   if not_recovered else "")
                + (f'<p class="note" id="note">{html.escape(note)}</p>' if note else "")
                + (f'<p class="problem" id="problem">{html.escape(problem)}</p>' if problem else "")
                + '<h2>Publish an assignment</h2>'
                '<form method="post" action="/teacher/publish" enctype="multipart/form-data" id="publish">'
                f'<input type="hidden" name="form_token" value="{html.escape(self.publish_token(session))}">'
                f'<label>Course and set <select name="target" id="target">{options}</select></label>'
                f'<label>Title <input name="title" id="title" maxlength="200" required{value("title")}></label>'
                f'<label>Instructions <input name="instructions" id="instructions" maxlength="2000"{value("instructions")}> '
                '<span class="hint" id="instructions-hint">Kept with the assignment and shown on this page only: '
                'the students\u2019 program does not show them.</span></label>'
                f'<label>Type <select name="type" id="type">{types}</select></label>'
                f'<label>Minutes (timed assignments) <input name="minutes" id="minutes" type="number" min="1" max="600"{value("minutes")}></label>'
                f'<label>Due <input name="due" id="due" type="datetime-local" required{value("due")}></label>'
                f'<label><input type="checkbox" name="late" id="late"{checked["late"]}> Late submissions are accepted</label>'
                f'<label><input type="checkbox" name="repeat" id="repeat"{checked["repeat"]}> Repeated submissions are accepted '
                '<span class="hint" id="repeat-hint">(always for a practice and for an assignment graded incrementally. '
                'After a Grade, work graded incrementally goes on with the student\u2019s Continue Practice, which '
                'makes a new attempt; a practice or assignment not graded incrementally is taken again with its Try '
                'or Do in the student\u2019s assignment browser)</span></label>'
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

    def lost_assignments(self, course_uuid, set_key):
        """The document keys of the set that records name but that neither the course's list
        nor the published entries (those removed too) know: their assignment was lost (a
        damaged store), their submissions are not."""
        prefix = f"{course_uuid}|{set_key}|"
        with self.service.lock:
            known = {d["doc_key"] for d in ASSIGNMENTS.get((course_uuid, set_key), [])}
            known |= {e["document"]["doc_key"] for e in self.published if (e["course"], e["set"]) == (course_uuid, set_key)}
        return [key[len(prefix):] for key in self.store.keys_under(prefix)
                if key[len(prefix):] not in known and "|" not in key[len(prefix):]]

    def submissions_html(self, mail, token):
        service = self.service
        names = {a["mail"]: (a["firstName"] + " " + a["lastName"]).strip() for a in service.accounts.values()}
        parts = [self.limits_html(mail, names), '<h2>Assignments and submissions</h2>']
        for course in self.taught_courses(mail):
            sets = list(SETS.get(course["uuid"], []))
            # Sets that submissions name but the course no longer lists: shown under their key.
            served = {s["set_key"] for s in sets}
            for key in self.store.keys_under(course["uuid"] + "|"):
                set_key = key.split("|")[1] if key.count("|") == 2 else None
                if set_key is not None and set_key not in served:
                    served.add(set_key)
                    sets.append({"set_key": set_key, "title": set_key})
            for assignment_set in sets:
                listed = list(ASSIGNMENTS.get((course["uuid"], assignment_set["set_key"]), []))
                removed = [e["document"] for e in self.published if e.get("removed")
                           and (e.get("course"), e.get("set")) == (course["uuid"], assignment_set["set_key"])]
                lost = [missing_document(doc_key) for doc_key in self.lost_assignments(course["uuid"],
                                                                                        assignment_set["set_key"])]
                # The removed documents by their key: a document equal to one of them has its key.
                removed_by_key = {}
                for document in removed:
                    removed_by_key.setdefault(hashable_key(document), []).append(document)
                for document in listed + removed + lost:
                    key = "|".join((course["uuid"], assignment_set["set_key"], document["doc_key"]))
                    rows = [(r["id"], r) for r in self.store.records_of(key)]
                    is_removed = document in removed_by_key.get(hashable_key(document), ())
                    heading = course["title"] + " / " + assignment_set["title"] + " / " + document["title"]
                    parts.append(f'<div class="assignment{" removed" if is_removed else ""}'
                                 f'{" missing" if document.get("missing") else ""}">'
                                 f'<h3>{html.escape(heading)}{" (removed)" if is_removed else ""}</h3>')
                    if document.get("missing"):
                        parts.append(f'<p class="facts">Key {html.escape(key)}: the service no longer knows this '
                                     'assignment (its entry was lost with a damaged store); its submissions are kept '
                                     'and listed here, and the students still see their own.</p>')
                        document = {}
                    kind = type_of(document)
                    facts = [TYPES[kind]]
                    if kind == "timed":
                        facts.append(f'{int(document.get("timedassignmenttime", 0)) // 60} minutes')
                    if document.get("incrementalgrading") and document.get("gradable", True):
                        facts.append("graded incrementally")
                    if isinstance(document.get("duedate"), int) and document["duedate"]:
                        facts.append("due " + local_time(document["duedate"]))
                    if document:
                        parts.append(f'<p class="facts">{html.escape(", ".join(facts))}</p>')
                    if document.get("instructions"):
                        parts.append(f'<p class="instructions">Instructions: {html.escape(str(document["instructions"]))}</p>')
                    if document.get("stored") and not is_removed:
                        link = "/teacher/remove?" + urllib.parse.urlencode({"doc": document["doc_key"]})
                        parts.append(f'<p><a class="remove" href="{html.escape(link)}">Remove</a></p>')
                    if not rows:
                        parts.append("<p>No submissions yet.</p></div>")
                        continue
                    parts.append('<table class="submissions"><tr><th>Student</th><th>Submitted</th><th>Grade</th>'
                                 '<th>Percent</th><th>Points</th><th>Document</th></tr>')
                    for rid, r in rows:
                        parts.append(submission_row(rid, r, names, token))
                    parts.append("</table></div>")
        parts.append(self.kept_aside_html(mail))
        parts.append(self.set_aside_files_html(mail, token))
        return "".join(parts)

    # Folders under "set-aside/" that hold finished files no record named when a start found them.
    UNRECORDED_SUFFIX = "-unrecorded"

    def set_aside_files(self):
        """[(path relative to the data folder, size, time written)] of the finished files that
        a start set aside because no record named them (a record lost with a damaged journal,
        a kill between a file and its record), oldest folder first; read through the data
        folder's descriptor, following no link."""
        found = []
        try:
            with FolderAt(self.store.fd, SET_ASIDE) as aside:
                with os.scandir(aside) as entries:
                    folders = sorted(e.name for e in entries
                                     if e.name.endswith(self.UNRECORDED_SUFFIX) and e.is_dir(follow_symlinks=False))
                for folder in folders:
                    for kind in FILE_FOLDERS:
                        try:
                            with FolderAt(aside, folder, kind) as files, os.scandir(files) as entries:
                                for entry in sorted(entries, key=lambda e: e.name):
                                    if entry.is_file(follow_symlinks=False):
                                        status = entry.stat(follow_symlinks=False)
                                        found.append(("/".join((SET_ASIDE, folder, kind, entry.name)),
                                                      status.st_size, int(status.st_mtime)))
                        except OSError:
                            continue
        except OSError:
            return []
        return found

    def open_set_aside_file(self, relative):
        """The open file of a path that set_aside_files lists, or Refusal; never through a link."""
        names = relative.split("/")
        if len(names) != 4 or names[0] != SET_ASIDE or not names[1].endswith(self.UNRECORDED_SUFFIX) \
                or names[2] not in FILE_FOLDERS or not all(plain_name(n) for n in names):
            raise Refusal(404, "No such file set aside.")
        try:
            return open_regular(self.store.fd, *names)
        except OSError as error:
            raise Refusal(404, f"The file set aside cannot be read: {error.strerror or error}.")

    def what_file_says(self, relative, size, written):
        """What a file set aside says of itself: a document of the program or not, and its
        grade as the grade reader reads it (kept for the file as it is)."""
        key = (relative, size, written)
        with self.service.lock:
            known = self.file_facts.get(key)
        if known is not None:
            return known
        try:
            with self.open_set_aside_file(relative) as f:
                first = f.read(4)
                # The grade reader reads the file opened here, never its name again.
                grade, problem = self.service.grade_of(f, relative.rsplit("/", 1)[-1]) if first == b"Q3s1" else ({}, "")
        except (Refusal, OSError):
            return "It cannot be read."
        if first != b"Q3s1":
            facts = "No saved Veltrana document."
        else:
            if problem:
                facts = f"A saved Veltrana document; no grade read: {problem}."
            else:
                points = grade.get("pointsachieved", "")
                if points and grade.get("pointspossible"):
                    points += " of " + grade["pointspossible"]
                facts = (f"A saved Veltrana document graded {grade.get('lettergrade', '')}, "
                         f"{grade.get('percentcorrect', '')} percent, {points} points.")
        with self.service.lock:
            self.file_facts[key] = facts
        return facts

    def set_aside_files_html(self, mail, token):
        """The finished files that no record names, set aside by a start, that the teacher mail
        may see: each with where it is kept, its size, when it was written and what it says of
        itself, and its download, so that nothing the service took becomes invisible."""
        files = [entry for entry in self.set_aside_files() if self.may_see_file(mail, entry[0])]
        if not files:
            return ""
        rows = []
        for relative, size, written in files:
            link = "/teacher/set-aside?" + urllib.parse.urlencode({"file": relative, "form_token": token})
            rows.append(f'<tr><td><a href="{html.escape(link)}">{html.escape(relative)}</a></td>'
                        f'<td>{size:,} bytes</td><td>{local_time(written)}</td>'
                        f'<td>{html.escape(self.what_file_says(relative, size, written))}</td></tr>')
        return ('<h2>Files no record names</h2><p id="set-aside-files">The service took these files, but no record '
                'of its store names them (a record was lost, or the service ended between storing a file and '
                'recording it); they are kept in the data folder as they were:</p><table class="set-aside">'
                f'<tr><th>File</th><th>Size</th><th>Written</th><th>What it says of itself</th></tr>{"".join(rows)}'
                '</table>')

    def limits_html(self, mail, names):
        """The students of the teacher's courses whose uploads the service now refuses because
        they reached a limit: of one assignment (the others stay open), or of their account."""
        per_assignment, per_user, bytes_per_user = self.service.upload_limits
        courses = {c["uuid"]: c["title"] for c in self.taught_courses(mail)}
        items = []
        for user, course_uuid, key, uploads, size in self.service.limits_reached(list(courses)):
            who = html.escape(f'{names.get(user, user)} ({user})')
            if key:
                _, set_key, doc_key = key.split("|")
                document = self.service.find_document(course_uuid, set_key, doc_key) or {}
                set_title = next((s["title"] for s in SETS.get(course_uuid, []) if s["set_key"] == set_key), set_key)
                title = " / ".join((courses[course_uuid], set_title, str(document.get("title", doc_key))))
                items.append(f'<li>{who}: {uploads:,} uploads of {html.escape(title)}, the most kept for one '
                             f'assignment ({per_assignment:,}); further uploads of it are refused.</li>')
            else:
                items.append(f'<li>{who}: {uploads:,} uploads, {size / 1048576:,.0f} MiB: the room kept for one '
                             f'student ({per_user:,} uploads or {bytes_per_user // 1048576:,} MiB) is used; '
                             'further uploads are refused.</li>')
        if not items:
            return ""
        return ('<h2>Students at their upload limits</h2><p>The student\u2019s program tells them when an upload is '
                f'refused; everything they uploaded is kept.</p><ul id="limits">{"".join(items)}</ul>')

    def kept_aside_html(self, mail):
        """The entries of the service's earlier data files that it keeps but cannot serve, and
        the rows of a damaged database not recovered, that the teacher mail may see."""
        everything = [entry for entry in self.store.kept_aside() if self.may_see_entry(mail, entry[2])]
        kept = [entry for entry in everything if entry[0] != DATABASE]
        html_text = self.not_recovered_html([entry for entry in everything if entry[0] == DATABASE])
        if not kept:
            return html_text
        rows = "".join(f'<tr><td>{html.escape(origin)}</td><td>{html.escape(name)}</td><td>{html.escape(reason)}</td>'
                       f'<td><code>{html.escape(content[:300])}</code></td></tr>' for origin, name, content, reason in kept)
        return html_text + (
            '<h2>Kept from earlier versions</h2><p id="kept-aside">The service keeps these entries of its earlier '
            'data files as they were, but cannot list them to students:</p><table class="kept"><tr><th>File</th>'
            f'<th>Entry</th><th>Why</th><th>As written</th></tr>{rows}</table>')

    def not_recovered_html(self, lost):
        """The rows of a damaged database that could not be recovered: what is known of each,
        its file (which stays in the data folder) and why."""
        if not lost:
            return ""
        names = {a["mail"]: (a["firstName"] + " " + a["lastName"]).strip() for a in self.service.accounts.values()}
        rows = []
        for _, name, content, reason in lost:
            try:
                known = json.loads(content)
            except ValueError:
                known = {}
            known = known if isinstance(known, dict) else {}
            when = known.get("submissiontimestamp")
            entry = str(known.get("key") or name)
            document = self.service.find_document(*entry.split("|", 2)) if entry.count("|") == 2 else None
            entry = document["title"] if document else entry
            rows.append(f'<tr><td>{html.escape(str(known.get("table", "")))}</td>'
                        f'<td>{html.escape(names.get(known.get("user"), str(known.get("user") or "")))}</td>'
                        f'<td>{html.escape(entry)}</td>'
                        f'<td>{local_time(when) if isinstance(when, int) else ""}</td>'
                        f'<td>{html.escape(str(known.get("stored") or ""))}</td><td>{html.escape(reason)}</td></tr>')
        return ('<h2>Not recovered from a damaged database</h2><p id="not-recovered">The service\u2019s database was '
                'damaged; what it still held was recovered. These rows could not be; their files stay in the data '
                f'folder:</p><table class="not-recovered"><tr><th>Table</th><th>Student</th><th>Assignment or entry</th>'
                f'<th>Submitted</th><th>File (uploads/)</th><th>Why</th></tr>{"".join(rows)}</table>')

    def removable(self, session, doc_key):
        """The published entry the session's teacher may remove, or Refusal."""
        entry = self.published_entry(doc_key)
        if entry is None or entry.get("removed") or self.service.role_in(session["mail"], entry.get("course")) != "teacher":
            raise Refusal(404, "No such published assignment of your courses.")
        return entry

    # Requests.
    def get(self, handler, url):
        self.answer(handler, lambda: self.serve_get(handler, url))

    def post(self, handler, url, body_limit):
        if url.path != "/teacher/publish":
            self.answer(handler, lambda: self.serve_post(handler, url, body_limit))
            return

        def publish_unless_stopping():
            if self.service.stopping:
                raise Refusal(503, "The service is stopping: nothing was published. Send the form again once "
                              "the service runs.")
            self.serve_post(handler, url, body_limit)
        # A publish is counted as an upload is: a stop gives the one being received and stored
        # its grace to be published and answered, and refuses one that comes meanwhile.
        with self.service.upload_in_flight():
            self.answer(handler, publish_unless_stopping)

    def answer(self, handler, work):
        """Serves a request of the page; a refusal is shown as the page's own error, with the
        way back to the page."""
        try:
            work()
        except Refusal as refusal:
            if refusal.fail_code is not None or handler.answered:
                raise
            body = (f'<p class="problem" id="problem">{html.escape(refusal.text or "refused")}</p>'
                    '<p><a href="/teacher" id="back">Back to the teacher\u2019s page</a></p>')
            self.show(handler, f"Teacher \u2014 {refusal.status} {HTTPStatus(refusal.status).phrase}", body,
                      refusal.status)

    def serve_get(self, handler, url):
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
        if url.path == "/teacher/set-aside":
            query = urllib.parse.parse_qs(url.query)
            if session is None or not hmac.compare_digest(query.get("form_token", [""])[0].encode(),
                                                           session["token"].encode()):
                raise Refusal(403, "Sign in on the teacher's page first.")
            if not self.may_see_file(session["mail"], query.get("file", [""])[0]):
                raise Refusal(404, "No such file set aside.")
            document = self.open_set_aside_file(query.get("file", [""])[0])
            shown = "".join(c if c.isascii() and (c.isalnum() or c in "-._ ") else "_"
                            for c in query["file"][0].rsplit("/", 1)[-1])
            with document:
                handler.send_file(document, {"Content-Disposition": f'attachment; filename="{shown}"',
                                             "Cache-Control": "no-store"})
            return
        if url.path == "/teacher/download":
            query = urllib.parse.parse_qs(url.query)
            if session is None or not hmac.compare_digest(query.get("form_token", [""])[0].encode(),
                                                           session["token"].encode()):
                raise Refusal(403, "Sign in on the teacher's page first.")
            record = self.store.record(query.get("record", [""])[0])
            if record is None or self.service.role_in(session["mail"], record["key"].split("|", 1)[0]) != "teacher":
                raise Refusal(404, "No such submission of your courses.")
            try:
                document = open_regular(self.store.fd, "uploads", record["stored"])
            except OSError as error:
                raise Refusal(404, f"The submitted document cannot be read: {error.strerror or error}.")
            # A name of an earlier version's record may hold any character: the header gets plain ones.
            shown = "".join(c if c.isascii() and (c.isalnum() or c in "-._ ") else "_" for c in record["filename"])
            with document:
                handler.send_file(document, {"Content-Disposition": f'attachment; filename="{shown}"',
                                             "Cache-Control": "no-store"})
            return
        raise Refusal(404, "not found")

    def serve_post(self, handler, url, body_limit):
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
                try:
                    if not self.store.writable():
                        no_room = StoreFailure(NO_ROOM_PROBLEM.format("removed"))
                        no_room.status = 507
                        raise no_room
                    title = self.remove(session, form.get("doc", [""])[0])
                except StoreFailure as problem:
                    self.main_page(handler, session, problem=str(problem), status=problem.status)
                    return
                self.back_to_page(handler, session, note=f"Removed \u201c{title}\u201d from the students\u2019 list; "
                                  "its submissions stay.")
                return
            if not self.end_session(session):
                self.main_page(handler, session, problem=NOT_SIGNED_OUT, status=507)
                return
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
        if state == "earlier":
            self.main_page(handler, session, status=409,
                           problem="This form was loaded before the service started again (or before many other "
                                   "forms of this session), and nothing was published from it: fill in the form on "
                                   "this page and send it again.")
            return
        if state == "foreign":
            raise Refusal(403, "This form is not of your session.")
        if not self.store.writable():
            # Refused before the document is read; the form may be sent again once there is room.
            self.settle_publish_token(session, token, False)
            self.main_page(handler, session, problem=NO_ROOM_PROBLEM.format("published"), status=507)
            return
        published = False
        parts = {}
        settled = False
        document = None

        def settle():
            # Before any answer: the browser may send the form again as soon as it has one.
            nonlocal settled
            if not settled:
                settled = True
                self.settle_publish_token(session, token, published)
        try:
            try:
                # Text fields are read whole (each at most MAX_TEXT_PART); the document goes to
                # disk as it arrives, beside its final name.
                while (head := form.next_head()) is not None:
                    name, filename = head
                    if filename is None:
                        parts.setdefault(name, (None, form.read_content(name, MAX_TEXT_PART)))
                    elif name == "document" and document is None:
                        document = self.new_document_file(session["mail"])
                        form.copy_content(name, self.document_writer(document), MAX_UPLOAD_BODY)
                        parts[name] = (filename, document)
                    else:
                        form.copy_content(name, lambda data: None, MAX_UPLOAD_BODY)
            except Malformed as problem:
                if problem.part is None or problem.part == "document":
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
            if document is not None:
                # Gone before the answer: a refused form leaves nothing of its own behind.
                document.discard()
            settle()
            self.main_page(handler, session, problem=str(problem) + " The other fields are as you sent them; choose the "
                           "saved document again.", status=getattr(problem, "status", 400), values=values)
            return
        finally:
            if document is not None:
                document.discard()
            settle()
        self.back_to_page(handler, session, note=f"Published \u201c{title}\u201d.")

    def remove(self, session, doc_key):
        """Takes a published assignment off the students' lists in one transaction; its
        submissions, records and document stay. The title; StoreFailure when the store cannot
        be changed (nothing changed then)."""
        service = self.service
        with service.lock:
            entry = self.removable(session, doc_key)
            when = int(time.time())
            try:
                self.store.remove_published(doc_key, when)
            except (sqlite3.Error, OSError) as error:
                raise StoreFailure(f"The assignment cannot be removed: the service\u2019s store cannot be written "
                                   f"({error}). Nothing was changed; try again once the disk has room.")
            entry["removed"] = when
            listed = ASSIGNMENTS.get((entry["course"], entry["set"]), [])
            listed[:] = [d for d in listed if d is not entry["document"]]
        return entry["document"]["title"]

    def document_writer(self, file):
        """A writer of a document being sent into file: StoreFailure when the disk cannot take
        it (a full disk), shown as the page's own error."""
        def write(data):
            try:
                file.write(data)
            except OSError as error:
                if for_want_of_room(error, self.store.fd):
                    self.store.lost_room(error)
                raise StoreFailure(f"The document cannot be stored: {error.strerror or error} ({self.published_folder}).")
        return write

    def new_document_file(self, mail):
        """A file in "published/" for a document that the teacher mail sends, named as theirs;
        StoreFailure when none can be made."""
        owner = self.service.accounts[mail]["uuid"] if mail in self.service.accounts else ""
        try:
            return PartFile(self.store.fd, "published", self.published_folder, owner)
        except OSError as error:
            raise StoreFailure(f"The document cannot be stored: {error.strerror or error} ({self.published_folder}).")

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
        if any(ord(c) < 32 or ord(c) == 127 for c in instructions):
            raise ValueError("Give instructions of one line without control characters (at most 2000 characters).")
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
        filename, file = parts.get("document", (None, None))
        name = os.path.basename((filename or "").replace("\\", "/"))
        if not filename or file is None:
            raise ValueError("Choose the saved document to publish.")
        if name != filename or name in (".", "..") or "\0" in name or not name.endswith(".vlt") or len(name) > 200:
            raise ValueError("The document's name must be a plain file name ending in .vlt.")
        if not file.first.startswith(b"Q3s1"):
            raise ValueError("The file is no saved Veltrana document.")

        # A practice, and an assignment graded incrementally, take every attempt: work graded
        # incrementally goes on after a Grade with the student's Continue Practice, any other is
        # taken again with its row's Try or Do.
        repeat = "repeat" in parts or kind == "practice" or incremental
        doc_key = "pub-" + secrets.token_hex(6)
        stored = file.name
        document = {"doc_key": doc_key, "title": title, "instructions": instructions, "fileuuid": doc_key,
                    "filename": name, "assigndate": int(time.time()), "duedate": due,
                    "acceptsubmitafterdue": "late" in parts, "allowmultisubmission": repeat,
                    "delayshowinggrade": False, "dateofshowinggrade": "", "assignmentgroupkey": doc_key,
                    "downloadcount": 0, "submissioncount": 0, "collectfile": True,
                    "filetype": "practice" if kind == "practice" else "assignment", "incrementalgrading": incremental,
                    "timedassignment": kind == "timed", "gradable": True, "timedassignmenttime": minutes * 60,
                    "stored": stored}
        entry = {"course": course_uuid, "set": set_key, "document": document}
        # The document durable under its final name first, then its row in one transaction.
        try:
            file.finish()
            file.keep()
        except OSError as error:
            raise StoreFailure(f"The document cannot be stored: {error.strerror or error}.")
        with self.service.lock:
            try:
                self.store.add_published(entry)
            except (sqlite3.Error, OSError) as error:
                # Nothing names the file: it is the service's own and goes again.
                file.unkeep()
                raise StoreFailure(f"The assignment cannot be published: the service\u2019s store cannot be written "
                                   f"({error}).")
            entry["removed"] = None
            self.published.append(entry)
            ASSIGNMENTS.setdefault((course_uuid, set_key), []).append(document)
        return title


