#!/usr/bin/env python3
"""A local classroom service for trying and testing the cloud client.

Serves the request API ("/api/v3/index.php"), signed document downloads ("/files/..."),
file uploads and the media-player page over plain HTTP on 127.0.0.1 only (the client accepts
plain http for a literal loopback address and for nothing else). It changes nothing outside
its data folder.

Test switches: POST "/control" with a JSON object; each switch applies to the next request
only: "status" (answer with this HTTP status and an HTML page), "fail_code" (the service
refuses with this code), "no_json" (an HTML page with status 200), "length" ("none" or
"wrong": a download without or with a false "Content-Length"), "cut" (a download that breaks
off halfway), "redirect" (answer 302 to this address), "delay" (seconds to wait first).
"expire_tokens": true makes every token given so far invalid at once; "shutdown": true stops.

Python's standard library only.
"""

import argparse
import base64
import errno
import hashlib
import hmac
import http.server
import json
import os
import secrets
import shutil
import signal
import socketserver
import sys
import tempfile
import threading
import time
import urllib.parse

API_PATH = "/api/v3/index.php"
TOKEN_LIFETIME = 900
URL_LIFETIME = 300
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
    "tas": [], "cadential64Label": True, "neapolitan6Label": False,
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
        "tas": [], "cadential64Label": True, "neapolitan6Label": False,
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


class Service:
    def __init__(self, data_folder):
        self.lock = threading.Lock()
        self.data = data_folder
        self.uploads = os.path.join(data_folder, "uploads")
        os.makedirs(self.uploads, exist_ok=True)
        self.records_file = os.path.join(data_folder, "records.json")
        self.records = {}
        if os.path.exists(self.records_file):
            with open(self.records_file) as f:
                self.records = json.load(f)
        self.accounts = {mail: make_account(uuid, mail, pw, first, last, roles)
                         for mail, pw, uuid, first, last, roles in ACCOUNTS}
        self.tokens = {}
        self.switches = {}
        self.secret = secrets.token_bytes(32)
        self.origin = ""
        self.stop = None
        self.course = None

    def take_switches(self):
        with self.lock:
            taken, self.switches = self.switches, {}
        return taken

    def new_token(self, mail):
        token = secrets.token_urlsafe(24)
        with self.lock:
            self.tokens[token] = (mail, time.time() + TOKEN_LIFETIME)
        return token

    def user_of(self, token):
        with self.lock:
            entry = self.tokens.get(token)
        if entry is None or entry[1] < time.time():
            return None
        return entry[0]

    def sign(self, path, expires):
        return hmac.new(self.secret, f"{path}|{expires}".encode(), hashlib.sha256).hexdigest()

    def signed_url(self, set_key, name):
        path = "/files/" + urllib.parse.quote(set_key) + "/" + urllib.parse.quote(name)
        expires = int(time.time()) + URL_LIFETIME
        return f"{self.origin}{path}?expires={expires}&sig={self.sign(path, expires)}"

    def document_bytes(self, name):
        for folder in (self.uploads, os.path.join(self.data, "documents")) + ((self.course,) if self.course else ()):
            candidate = os.path.join(folder, os.path.basename(name))
            if os.path.isfile(candidate):
                with open(candidate, "rb") as f:
                    return f.read()
        with open(os.path.join(HERE, "documents", "assignment.vlt"), "rb") as f:
            return f.read()

    def call(self, function, data, token):
        """Returns (http status, reply object or None for an HTML page)."""
        if function not in FUNCTIONS:
            return 200, {"response": {"fail_code": "1001"}}
        if function == "authenticate":
            account = self.accounts.get(data.get("email", ""))
            if account is None or not hmac.compare_digest(
                    account["hash"], hash_password(data.get("password", ""), account["salt"])):
                return 200, {"response": {"fail_code": "1100"}}
            user = {k: account[k] for k in ("uuid", "mail", "firstName", "middleName", "lastName", "roles")}
            return 200, {"response": {"user": user}, "access_token": self.new_token(account["mail"])}

        mail = self.user_of(token)
        if mail is None:
            return 401, None
        response = {}
        if function == "fetch_notifications":
            response["notification"] = "Welcome to the classroom service."
        elif function == "fetch_media":
            response["media"] = MEDIA
        elif function == "fetch_courses":
            response["courses"] = COURSES
        elif function == "fetch_assignment_sets":
            response["assignment_sets"] = SETS.get(data.get("course_uuid", ""), [])
        elif function == "fetch_assignments":
            response["assignments"] = ASSIGNMENTS.get((data.get("course_uuid", ""), data.get("set_key", "")), [])
        elif function == "fetch_records":
            key = "|".join(data.get(k, "") for k in ("course_uuid", "set_key", "doc_key"))
            with self.lock:
                response["records"] = [{k: v for k, v in r.items() if k not in ("key", "filename")}
                                       for r in self.records.values() if r.get("key") == key]
        else:
            set_key, doc_key = data.get("set_key", ""), data.get("doc_key", "")
            documents = ASSIGNMENTS.get((data.get("course_uuid", ""), set_key), [])
            document = next((d for d in documents if d["doc_key"] == doc_key), None)
            if document is None:
                return 200, {"response": {"fail_code": "1200"}}
            name = document.get("filename", doc_key + ".vlt")
            if function == "get_signed_url_of_submitted_document":
                with self.lock:
                    record = self.records.get(data.get("instance_id", ""))
                if record is None:
                    return 200, {"response": {"fail_code": "1201"}}
                name = record["filename"]
            response["signed_url"] = self.signed_url(set_key, name)
        return 200, {"response": response, "access_token": self.new_token(mail)}

    def store_upload(self, filename, content):
        name = os.path.basename(filename.replace("\\", "/"))
        if not name or name in (".", ".."):
            return {"response": {"fail_code": "1301"}}
        stem = name.rsplit(".", 1)[0]
        parts = stem.split("_", 3)
        try:
            with open(os.path.join(self.uploads, name), "wb") as f:
                f.write(content)
            with self.lock:
                if stem not in self.records:
                    self.records[stem] = {"instanceid": stem, "filename": name,
                                          "key": "|".join(parts[:3]) if len(parts) == 4 else "",
                                          "lettergrade": "", "percentcorrect": "", "pointsachieved": "",
                                          "submissiontimestamp": int(time.time())}
                    self.save_records()
        except OSError as error:
            sys.stderr.write(f"classroom service: cannot store {name}: {error.strerror or error}\n")
            return {"response": {"fail_code": "1303"}}
        return {"response": {"uploaded": name}}

    def save_records(self):
        """Writes the records beside their file and renames it over: a full disk or a kill
        midway leaves the previous records whole."""
        temporary = self.records_file + ".new"
        with open(temporary, "w") as f:
            json.dump(self.records, f)
        os.replace(temporary, self.records_file)


def parse_multipart(content_type, body):
    boundary = None
    for part in content_type.split(";"):
        part = part.strip()
        if part.startswith("boundary="):
            boundary = part[len("boundary="):].strip('"')
    if not boundary:
        return None, None
    delimiter = b"--" + boundary.encode()
    for chunk in body.split(delimiter)[1:]:
        if chunk.startswith(b"--"):
            break
        head, _, content = chunk.partition(b"\r\n\r\n")
        if content.endswith(b"\r\n"):
            content = content[:-2]
        head = head.decode("utf-8", "replace")
        if 'name="file_object"' in head and "filename=" in head:
            filename = head.split("filename=", 1)[1].split("\r\n", 1)[0].strip().strip('"')
            return filename, content
    return None, None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    service = None

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("classroom: " + fmt % args + "\n")

    def send(self, status, body, content_type="application/json", headers=None, length=None):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length != "none":
            self.send_header("Content-Length", str(len(body) + (7 if length == "wrong" else 0)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def page(self, status, text):
        self.send(status, f"<html><body><h1>{status}</h1><p>{text}</p></body></html>", "text/html")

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
            self.send(200, json.dumps({"response": {"fail_code": switches["fail_code"]}, "access_token": "unused"}))
            return True
        return False

    def do_GET(self):
        service = self.service
        switches = service.take_switches()
        url = urllib.parse.urlsplit(self.path)
        if url.path.startswith("/media-player/"):
            if not self.apply_switches(switches):
                self.send(200, "<html><body><audio controls></audio><p>Media player</p></body></html>", "text/html")
            return
        if not url.path.startswith("/files/"):
            self.page(404, "not found")
            return
        if self.apply_switches(switches, download=True):
            return
        query = urllib.parse.parse_qs(url.query)
        expires = query.get("expires", ["0"])[0]
        signature = query.get("sig", [""])[0]
        if not expires.isdigit() or int(expires) < time.time() or not hmac.compare_digest(
                signature, service.sign(url.path, int(expires))):
            self.page(403, "expired or not signed")
            return
        content = service.document_bytes(urllib.parse.unquote(url.path.rsplit("/", 1)[1]))
        if switches.get("cut"):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(content)))
            self.end_headers()
            self.wfile.write(content[: len(content) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.send(200, content, "application/octet-stream", length=switches.get("length"))

    def do_POST(self):
        service = self.service
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if 0 < length <= 64 * 1024 * 1024 else b""
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/control":
            command = json.loads(body or b"{}")
            with service.lock:
                if command.pop("expire_tokens", False):
                    service.tokens.clear()
                stop = command.pop("shutdown", False)
                service.switches.update(command)
            self.send(200, json.dumps({"ok": True}))
            if stop:
                threading.Thread(target=service.stop, daemon=True).start()
            return
        if url.path != API_PATH:
            self.page(404, "not found")
            return
        switches = service.take_switches()
        if self.apply_switches(switches):
            return
        content_type = self.headers.get("Content-Type", "")
        if content_type.startswith("multipart/form-data"):
            filename, content = parse_multipart(content_type, body)
            if filename is None:
                self.send(200, json.dumps({"response": {"fail_code": "1300"}}))
            else:
                self.send(200, json.dumps(service.store_upload(filename, content)))
            return
        form = urllib.parse.parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True)
        post_data = form.get("post_data", [""])[0]
        if not post_data:
            self.send(200, json.dumps({"response": {"fail_code": "1000"}}))
            return
        try:
            request = json.loads(base64.b64decode(post_data, validate=True))
            function = request["function"]
            data = request.get("data", {})
        except Exception:
            self.send(200, json.dumps({"response": {"fail_code": "1001"}}))
            return
        status, reply = service.call(function, data, form.get("access_token", [""])[0])
        if reply is None:
            self.page(status, "User authentication failed.")
        else:
            self.send(status, json.dumps(reply))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    verbose = False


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
    parser = argparse.ArgumentParser(description="Local classroom service for the cloud client, plain HTTP on "
                                     "the loopback interface only.")
    parser.add_argument("--data", help="folder for uploads and records (default: a temporary one, removed after)")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (default 0: any free one)")
    parser.add_argument("--course", help="serve the sample course whose documents this folder holds "
                        "(written by make-sample-course) instead of the test course")
    parser.add_argument("--watch-parent", type=int, default=0, help="stop when this process ends")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    if not 0 <= args.port <= 65535:
        print(f"classroom service: --port {args.port} is not a port (0 to 65535)", file=sys.stderr)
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
                return 1
        try:
            service = Service(data)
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
        port = server.server_address[1]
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
        print(f"VELTRANA_CLOUD_URL={service.origin}", flush=True)
        server.serve_forever(poll_interval=0.1)
        server.server_close()
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
