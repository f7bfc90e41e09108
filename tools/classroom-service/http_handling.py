"""The classroom service's HTTP handling: one request per connection over plain HTTP on
127.0.0.1, with the bounds that keep the service whole under hostile or broken clients, and
the multipart forms of uploads read part by part as they arrive.

- A connection must send its whole request head within a few seconds of its acceptance
  (HEAD_DEADLINE, at most the read deadline), however it trickles (its request line too), or
  it is answered 408 and closed; a request that is no upload must arrive whole within the read deadline.
  Connections still sending their heads hold no slot of the requests that have sent theirs:
  those take a slot of their own kind once their head is read (MAX_REQUESTS
  for requests, MAX_UPLOADS for forms that carry a file). The body of a request (at most
  MAX_FORM_BODY) is read before it takes a slot; of a form that carries a file, the
  application's admit_upload reads and checks what shows its sender (an upload's token, the
  form's first part) before it takes a slot, within the same bounds, and refuses at once what
  no signed-in user sends; the rest of its body, which goes to disk, is read in its slot. A
  request that finds no slot of its kind free waits for one in its turn (SLOT_QUEUE_WAIT at
  most, well within the time the program's client waits for an answer; at most MAX_QUEUED of
  each kind wait, one more is answered 503 at once), and is then answered 503 with a
  "Retry-After", which the client honours when it sends it again. The wait counts against no
  deadline of the request's own.
- Bodies must keep arriving: after BODY_GRACE seconds at least MIN_BODY_RATE bytes a second on
  average, or the request is answered 408 and closed; an upload's pace counts from its head,
  leaving out its wait for a slot, and one that keeps it is taken however long it takes. The
  pace counts the time the service waits for the client to send, not its own work
  between reads (a busy disk or database): a client sending at full speed is never cut off
  because the service was slow to read. The pace is an average: a single read waits as long
  as the body's pace allows. An answer's body has the same pace, counted in the service's
  waits for the client to take it. When every slot of a kind is taken, the upload (or the
  answer) that would take longest still at its pace in those waits (beyond
  CONTENDED_TIME_LEFT, below CONTENDED_BODY_RATE) loses its slot to the newcomer.
- At most MAX_CONNECTIONS connections are read at once; when they are all open, the one that
  holds the least work of a signed-in user makes room: of those whose requests are arriving
  (a head, a request's body, an upload's token), the one that has waited longest (from its
  acceptance) among those the service has read all of and waits for is answered 503 with a
  "Retry-After" and closed, so that connections left half-open, or sending an upload's head
  and no token, turn no request away. One that sent what the service has not come to yet is
  not closed; while none can make room, no new connection is taken (ADMIT_WAIT at most), so
  that those coming wait in the system's queue in their order. Requests waiting for a slot,
  whose senders are checked, are not closed for a newcomer: there are at most MAX_QUEUED of
  each kind.
- A request line is at most MAX_LINE bytes (414 beyond), each header line at most MAX_LINE and
  the head at most MAX_HEAD (431 beyond). Every refusal is an answer the client can read: what
  it still sends of a refused body is read and dropped (within bounds) before the connection
  closes, and beyond those bounds the answer is ended cleanly before the connection closes.
- The application (the server's `application`) answers through `serve_get(handler)` and
  `serve_post(handler)`, checks a form's sender through `admit_upload(handler)` (optional),
  and gives its port for the Host check.

Python's standard library only; readable without the rest of the service.
"""

import collections
import html
import http.client
import http.server
import json
import os
import select
import socket
import socketserver
import sys
import threading
import time

# Bodies: of a request, and of an upload (which goes to disk as it arrives).
MAX_FORM_BODY = 64 * 1024
MAX_UPLOAD_BODY = 32 * 1024 * 1024
# The seconds a request may take to arrive, and the seconds its head may take.
READ_DEADLINE = 10.0
HEAD_DEADLINE = 4.0
# Requests served at once once their heads have arrived, uploads among them apart, and the
# connections read at once (whose heads are still arriving included).
MAX_REQUESTS = 32
MAX_UPLOADS = 16
MAX_CONNECTIONS = 256
# Connections made to close for newcomers that may still be ending, beyond MAX_CONNECTIONS.
MAX_LEAVING = 64
# When every connection is open and none can make room yet (the service has not come to what
# they sent), the service stops taking connections for this long at most (seconds of the
# system's clock, looked at every ADMIT_RECHECK), so that the connections still coming wait
# in the system's queue in the order they came, before a newcomer is answered 503.
ADMIT_WAIT = 2.0
ADMIT_RECHECK = 0.005
# A body's pace: after its first BODY_GRACE seconds, at least MIN_BODY_RATE bytes a second on
# average (an upload's counted from when it takes its slot, as it is read there); an upload
# that keeps it is taken however long it takes. When every upload slot is taken, one that has
# sent its body in its slot for CONTENDED_AFTER seconds at less than CONTENDED_BODY_RATE, and
# would need more than CONTENDED_TIME_LEFT seconds still at that pace, gives its slot up (the
# one that would need longest first), and the newcomer waits for it: an upload about to end
# keeps its slot. A client on this machine sends many times faster than either.
BODY_GRACE = 2.0
MIN_BODY_RATE = 16 * 1024
CONTENDED_AFTER = 0.5
CONTENDED_BODY_RATE = 1024 * 1024
CONTENDED_TIME_LEFT = 10.0
# What the system holds of a large answer for its client at most (beyond what the client's own
# side holds), so that the answer's pace tells how fast the client reads, not how much the
# system buffers for it.
ANSWER_SEND_BUFFER = 256 * 1024
# A request that finds every slot of its kind taken waits for one in its turn, at most this
# long, before it is answered 503; the answer asks the client to send it again after
# BUSY_RETRY_AFTER seconds. The program's client gives an exchange up after 30 s without
# progress and sends a 503 again a few times after its "Retry-After", so the wait stays well
# within the first and the client's resends cover a minute of slots held (a class of 60
# sending their work at the end of a timed assignment is served one after another within it).
# At most MAX_QUEUED requests of each kind wait; one more is answered 503 at once.
SLOT_QUEUE_WAIT = 15.0
SLOT_RECHECK = 0.25
BUSY_RETRY_AFTER = 1
MAX_QUEUED = 64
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
# What is read and dropped of a refused body at most, and for how long.
DISCARD_MOST = 64 * 1024 * 1024
DISCARD_SECONDS = 5.0
# While the clock is held (a test switch), the longest a read blocks on the system's clock (a
# bound against a hang only: the held clock's deadlines end it), and how often a send that
# waits for its client looks at its pace again.
HELD_GUARD = 300.0
HELD_RECHECK = 0.05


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


class Malformed(Exception):
    """A multipart form that is not one, or a part larger than its bound."""

    def __init__(self, text, part=None):
        super().__init__(text)
        self.part = part


class TimedOut(Exception):
    pass


class MultipartReader:
    """Reads a multipart form from the request's stream part by part, as far as it is asked
    to: what a form holds before its token is all that is read before the token is checked.
    Each part's head is at most MAX_PART_HEAD bytes and its content at most the bound the
    caller gives; a form holds at most MAX_PARTS parts. A part's content is either read
    whole (next_part) or handed on as it arrives (copy_content), holding no more than a
    buffer. The work per byte is bounded: each byte is searched for the delimiter once."""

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

    def next_head(self):
        """(name, file name or None) of the next part, whose content is read next, or None
        after the last."""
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
        return name, fields.get("filename")

    def read_content(self, name, limit):
        """The whole content of the part whose head was read; Malformed naming it beyond limit."""
        try:
            at = self.find(self.delimiter, limit)
        except Malformed:
            raise Malformed(f"the part {name!r} is longer than {limit} bytes", part=name)
        content = bytes(self.buffer[:at])
        del self.buffer[:at + len(self.delimiter)]
        return content

    def copy_content(self, name, write, limit):
        """Hands the content of the part whose head was read to write as it arrives; its
        length. Malformed naming the part beyond limit."""
        keep = len(self.delimiter) - 1
        total = 0
        while True:
            at = self.buffer.find(self.delimiter)
            ready = at if at >= 0 else max(0, len(self.buffer) - keep)
            total += ready
            if total > limit:
                raise Malformed(f"the part {name!r} is longer than {limit} bytes", part=name)
            if ready:
                write(bytes(self.buffer[:ready]))
                del self.buffer[:ready]
            if at >= 0:
                del self.buffer[:len(self.delimiter)]
                return total
            self.more()

    def next_part(self, limit, only=None):
        """(name, file name or None, content) of the next part, or None after the last.
        Malformed names the part when only its content is beyond limit. With only, a part of
        another name (or a file) ends the reading at its head: its content is None."""
        head = self.next_head()
        if head is None:
            return None
        name, filename = head
        if only is not None and (name != only or filename is not None):
            self.done = True
            return name, filename, None
        return name, filename, self.read_content(name, limit)

    def rest(self, limit=MAX_TEXT_PART):
        """The remaining parts, {name: (file name or None, content)} (the first of a name
        counts), each at most limit bytes."""
        parts = {}
        while (part := self.next_part(limit)) is not None:
            parts.setdefault(part[0], part[1:])
        return parts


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


class Clock:
    """The clock that the deadlines, paces and waits of the HTTP handling count by: the
    system's monotonic clock and its timers. Held (the test switch "hold_clock"), it stands
    still from then on and moves only when told (advance), so that a test decides how much
    time passes for the service whatever the machine's load: the timers that run out as it
    moves act then, in the order of their ends, before advance returns, and a read or a send
    that the clock's deadlines end is bounded in real time only against a hang (HELD_GUARD).
    The service moves from the system's clock to a held one once, never back."""

    def __init__(self):
        self.lock = threading.Lock()
        # Where a held clock stands (None while it follows the system's), and its timers.
        self.held_at = None
        self.timers = []

    def now(self):
        held = self.held_at
        return time.monotonic() if held is None else held

    def held(self):
        return self.held_at is not None

    def hold(self):
        with self.lock:
            if self.held_at is None:
                self.held_at = time.monotonic()

    def advance(self, seconds):
        """Moves a held clock on by seconds; each of its timers that runs out meanwhile acts
        (in this thread) before it returns, each as a timer of the system's clock would (one
        that fails is reported on standard error and keeps none of the others from acting)."""
        with self.lock:
            self.held_at += seconds
            due = sorted((t for t in self.timers if t.end <= self.held_at), key=lambda t: t.end)
            self.timers = [t for t in self.timers if t.end > self.held_at and not t.cancelled]
        for timer in due:
            try:
                timer.fire()
            except Exception as error:
                sys.stderr.write(f"classroom service: a deadline failed: {error!r}\n")

    def timer(self, seconds, action):
        """Calls action once seconds have passed on this clock (at once when none are left),
        unless cancelled first: what it returns has cancel()."""
        with self.lock:
            if self.held_at is None or seconds <= 0:
                timer = threading.Timer(max(0.0, seconds), action)
                timer.daemon = True
                timer.start()
                return timer
            timer = HeldTimer(self.held_at + seconds, action)
            self.timers = [t for t in self.timers if not t.cancelled]
            self.timers.append(timer)
            return timer

    def read_bound(self, seconds):
        """How long a read whose deadline is seconds away may block on the system's clock: a
        moment more (the deadline cuts it off first), or while the clock is held the bound
        against a hang."""
        return HELD_GUARD if self.held() else seconds + 2

    def send_bound(self, seconds):
        """How long a send whose pace allows seconds more may block on the system's clock
        before its pace is looked at again: those seconds, or while the clock is held a moment
        (only an advance of the clock ends the pace)."""
        return min(seconds, HELD_RECHECK) if self.held() else seconds


class HeldTimer:
    """A timer of a held clock: its action is called when the clock is moved past its end."""

    def __init__(self, end, action):
        self.end, self.action, self.cancelled = end, action, False

    def cancel(self):
        self.cancelled = True

    def fire(self):
        if not self.cancelled:
            self.cancelled = True
            self.action()


class Deadline:
    """Calls action once, when the time set runs out on the clock; set again, it counts from then."""

    def __init__(self, seconds, action, clock):
        self.action, self.clock, self.lock, self.timer, self.end = action, clock, threading.Lock(), None, 0.0
        self.cancelled = False
        self.set(seconds)

    def set(self, seconds, unless_cancelled=False):
        with self.lock:
            if unless_cancelled and self.cancelled:
                return
            self.cancelled = False
            if self.timer is not None:
                self.timer.cancel()
            self.end = self.clock.now() + seconds
            self.timer = self.clock.timer(seconds, self.action)

    def left(self):
        return self.end - self.clock.now()

    def cancel(self):
        with self.lock:
            self.cancelled = True
            if self.timer is not None:
                self.timer.cancel()
            self.end = self.clock.now()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The request line and each header line; longer ones are answered 414 and 431.
    max_line = MAX_LINE

    def setup(self):
        super().setup()
        # Whether the thread is in a read of the connection (waiting for the client when
        # nothing has arrived that it has not read).
        self.reading = False
        raw = self.rfile.raw
        read = raw.readinto

        def watched(buffer):
            self.reading = True
            try:
                return read(buffer)
            finally:
                self.reading = False
        raw.readinto = watched
        self.answered = False
        self.timed_out = False
        # Whether the request is an upload (its body read in its slot), once its head is read.
        self.upload = False
        # What an answer needs of a request that never came (an idle connection answered
        # 408): the standard library sets these only when a request line arrives.
        self.requestline, self.command, self.path, self.request_version = "", "", "", "HTTP/1.1"
        # The bytes of the request's body not read yet; those read before the request took
        # its slot and not handed on yet.
        self.body_left = 0
        self.prefetched = bytearray()
        # The body's pace: when it began to arrive (None while the head does), its bytes
        # arrived so far, the seconds spent waiting for them since it began, and when the
        # read waiting now began (None while the service does its own work).
        self.body_started = None
        self.body_received = 0
        self.waited = 0.0
        self.waiting_since = None
        # The answer's pace, as the body's: when its body began to be sent (None before), its
        # bytes sent and still to send, the seconds spent waiting for the client to take them,
        # and when the send waiting now began.
        self.answer_started = None
        self.answer_sent = 0
        self.answer_left = 0
        self.answer_waited = 0.0
        self.answer_waiting_since = None
        self.answer_cut = False
        # The slot the request holds (None before and after), whether it waits for one, whether
        # the service made it close to make room for others, and whether that room was for a
        # newcomer while every connection was open (answered 503, not 408: the service was
        # crowded, the client not slow).
        self.slot = None
        self.queued = False
        self.leaving = False
        self.crowded = False
        # While an upload's sender is checked before it waits for a slot (its first part read
        # within the read deadline, as a request's body), and what the application kept of
        # that check for serving it.
        self.admitting = False
        self.admitted = None
        # A read blocks at most a moment past the deadline, which cuts it off first.
        self.connection.settimeout(self.server.clock.read_bound(self.server.read_deadline))
        # The head must arrive within the head deadline of the connection's acceptance, and a
        # request that is no upload whole within the read deadline: reading stops then, and the
        # request is answered 408. A connection made to close before its thread began is cut
        # off at once.
        self.started, cut = self.server.waiting_begins(self)
        head_left = min(self.server.head_deadline, self.server.read_deadline) - (self.server.clock.now() - self.started)
        self.deadline = Deadline(head_left, self.on_deadline, self.server.clock)
        if cut:
            self.leaving = self.crowded = True
            self.cut_off()

    def allowed_end(self):
        """When the request must have arrived by, as far as its body has come, if the service
        waits for it from now on: None while its head arrives (whose deadline is fixed). The
        body may be waited for BODY_GRACE seconds and a second for every MIN_BODY_RATE bytes it
        brought; the time the service spends on its own work between reads (a wait for a slot
        among it) does not count. An upload keeping its pace has no other end once its sender
        is checked; until then it is bounded by the read deadline as a request is."""
        if self.body_started is None:
            return None
        now = self.server.clock.now()
        paced = now + BODY_GRACE + self.body_received / MIN_BODY_RATE - self.waited_now()
        return paced if self.upload and not self.admitting else min(self.started + self.server.read_deadline, paced)

    def begin_body(self):
        """The body's pace counts from now, afresh for each request of the connection."""
        self.body_started, self.body_received, self.waited, self.waiting_since = self.server.clock.now(), 0, 0.0, None

    def waited_now(self):
        """The seconds the service has waited for the body from its client so far."""
        since = self.waiting_since
        return self.waited + (self.server.clock.now() - since if since is not None else 0.0)

    def read_from_client(self, read):
        """One read of the body from the client (read()), whose wait counts toward the pace.
        The read itself waits as long as the pace allows, and a moment more (the deadline cuts
        it off first): a body that came ahead of its pace may pause for as long as it earned."""
        end = self.allowed_end()
        if end is not None:
            self.connection.settimeout(self.server.clock.read_bound(max(0.0, end - self.server.clock.now())))
        self.waiting_since = self.server.clock.now()
        try:
            return read()
        finally:
            # Told no longer waiting first: a deadline meanwhile counts this wait at most once.
            since, self.waiting_since = self.waiting_since, None
            self.waited += self.server.clock.now() - since

    def on_deadline(self):
        """The deadline ran out: the request is cut off unless its body has come far enough
        meanwhile to earn more time."""
        if self.queued:
            # A request waiting for its slot: the service's own work (the wait for a slot has a
            # bound of its own); its body's pace goes on in its slot.
            self.deadline.set(BODY_GRACE, unless_cancelled=True)
            return
        end = self.allowed_end()
        if end is not None and end - self.server.clock.now() > 0.01:
            self.deadline.set(end - self.server.clock.now(), unless_cancelled=True)
            return
        self.server.count_cut(self.deadline_kind())
        self.cut_off()

    def deadline_kind(self):
        """Which rule a request cut off at its deadline now broke: "head" (its head did not come
        in time), "pace" (its body came more slowly than the pace) or "read" (a request that is
        no upload did not come whole within the read deadline)."""
        if self.body_started is None:
            return "head"
        paced = self.server.clock.now() + BODY_GRACE + self.body_received / MIN_BODY_RATE - self.waited_now()
        bounded = not self.upload or self.admitting
        return "pace" if not bounded or paced <= self.started + self.server.read_deadline else "read"

    def receiving(self):
        """Whether the request's body is still being read (and its pace counts)."""
        return self.body_started is not None and not self.deadline.cancelled and not self.timed_out

    def answering(self):
        """Whether the answer's body is being sent (and its pace counts)."""
        return self.answer_started is not None and self.answer_left > 0 and not self.answer_cut

    def answer_waited_now(self):
        """The seconds the service has waited for the client to take the answer so far."""
        since = self.answer_waiting_since
        return self.answer_waited + (self.server.clock.now() - since if since is not None else 0.0)

    def contended_time_left(self):
        """The seconds the request would still need at its client's pace, when it gives its slot
        up to a newcomer while every slot of its kind is taken: an upload whose body, or any
        answer whose body, the service has waited for CONTENDED_AFTER seconds, which came at
        less than CONTENDED_BODY_RATE in those waits and would need more than
        CONTENDED_TIME_LEFT seconds still. None for every other. Only the time spent waiting
        for the client counts, never the service's own work between reads or sends."""
        if self.leaving:
            return None
        if self.upload and self.receiving():
            waited, moved, left = self.waited_now(), self.body_received, self.body_left
        elif self.answering():
            waited, moved, left = self.answer_waited_now(), self.answer_sent, self.answer_left
        else:
            return None
        if waited < CONTENDED_AFTER:
            return None
        rate = moved / waited
        if rate >= CONTENDED_BODY_RATE:
            return None
        seconds = left / rate if rate > 0 else float("inf")
        return seconds if seconds > CONTENDED_TIME_LEFT else None

    def cut_off(self):
        """Stops reading the request (it is answered 408)."""
        self.timed_out = True
        try:
            self.connection.shutdown(socket.SHUT_RD)
        except OSError:
            pass

    def give_up(self):
        """Ends the request to make room for others: an answer under way is cut short (its
        sends end at once), a request still arriving is cut off as cut_off does."""
        if not self.answering():
            self.cut_off()
            return
        self.answer_cut = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def begin_answer(self, length):
        """The answer's body of length bytes is sent from now on, at its pace."""
        self.answer_started, self.answer_sent, self.answer_left = self.server.clock.now(), 0, length
        self.answer_waited, self.answer_waiting_since = 0.0, None
        if length > ANSWER_SEND_BUFFER:
            try:
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, ANSWER_SEND_BUFFER)
            except OSError:
                pass

    def write_answer(self, data):
        """Sends bytes of the answer's body. Its pace is the body's: after BODY_GRACE seconds
        of waiting for the client to take it, at least MIN_BODY_RATE bytes a second of those
        waits on average; a client that reads more slowly is cut off (BrokenPipeError), and
        so is one made to give its slot up to a newcomer."""
        view = memoryview(data)
        while view:
            if self.answer_cut:
                raise BrokenPipeError("the answer was cut short to make room")
            allowed = BODY_GRACE + self.answer_sent / MIN_BODY_RATE - self.answer_waited
            if allowed <= 0:
                self.server.count_cut("answer_pace")
                self.give_up()
                raise BrokenPipeError("the client reads the answer too slowly")
            self.connection.settimeout(self.server.clock.send_bound(allowed))
            self.answer_waiting_since = self.server.clock.now()
            try:
                sent = self.connection.send(view[:65536])
            except TimeoutError:
                sent = 0
            finally:
                since, self.answer_waiting_since = self.answer_waiting_since, None
                self.answer_waited += self.server.clock.now() - since
            self.answer_sent += sent
            self.answer_left = max(0, self.answer_left - sent)
            view = view[sent:]

    def finish(self):
        self.deadline.cancel()
        self.release_slot()
        self.server.forget(self)
        super().finish()

    def handle(self):
        try:
            super().handle()
        except Exception:
            self.fail_safe()
            return
        if not self.answered and self.timed_out:
            self.answer_cut_off()
        elif not self.answered and getattr(self, "raw_requestline", b""):
            self.fail_safe(400)

    def fail_safe(self, status=500):
        """Answers a request that went wrong, if nothing was sent yet."""
        if self.answered:
            return
        try:
            self.page(status, "the request cannot be served")
        except Exception:
            pass

    def answer_cut_off(self):
        """Answers a request cut off before it had arrived, if nothing was sent yet: 503 with
        "Retry-After" when it made room for a newcomer while every connection was open (the
        service was crowded: the client may send it again at once), else 408 (it came too
        slowly)."""
        if self.answered:
            return
        try:
            if self.crowded:
                self.send(503, "<html><body><h1>503</h1><p>too many connections at once; try again in a moment</p>"
                          "</body></html>", "text/html", {"Retry-After": str(BUSY_RETRY_AFTER)})
            else:
                self.page(408, "the request did not arrive in time")
        except Exception:
            pass

    def carries_file(self):
        return self.command == "POST" and self.headers.get("Content-Type", "").startswith("multipart/form-data")

    def handle_one_request(self):
        """The standard library's, with the bounds of this service: a request line of at most
        max_line bytes (else 414) and a head of at most MAX_HEAD bytes, each header line at
        most max_line (else 431); once the head has arrived, a slot of its kind (else 503)."""
        try:
            self.raw_requestline = self.rfile.readline(self.max_line + 1)
            if len(self.raw_requestline) > self.max_line:
                self.requestline, self.request_version, self.command = "", "HTTP/1.1", ""
                self.send_error(414)
                return
            if self.timed_out:
                # Cut off at the head's deadline, however far the line came: answered 408.
                raise TimeoutError()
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
            if self.timed_out:
                raise TimeoutError()
            # The head is here. A request's body has what is left of the read deadline, as long
            # as it keeps its pace, and is read before the request waits for a slot; an upload's
            # sender is checked (what the application reads of its form: the token) within the
            # same bounds, while its connection may still be closed to make room, and the rest
            # of its body is read in its slot, at its pace.
            self.upload = self.carries_file()
            method = getattr(self, "do_" + self.command, None)
            if method is None:
                self.send_error(501, f"Unsupported method ({self.command!r})")
                return
            self.admitting = self.upload
            self.begin_body()
            self.deadline.set(self.allowed_end() - self.server.clock.now())
            kind = "uploads" if self.upload else "requests"
            if kind == "requests":
                self.prefetch_body()
                if self.body_arrived():
                    # Nothing more is awaited from the client: the wait for a slot is the
                    # service's own and cuts the request off at no deadline.
                    self.deadline.cancel()
            elif not self.admit_upload():
                return
            # The wait for a slot is the service's own.
            self.queued = True
            if self.upload:
                self.deadline.set(self.server.slot_wait + BODY_GRACE)
            self.server.waiting_ends(self)
            took = self.server.take_slot(self, kind)
            self.queued = False
            if not took:
                self.busy()
                return
            if self.upload:
                end = self.allowed_end()
                self.deadline.set(max(0.0, end - self.server.clock.now()), unless_cancelled=True)
            try:
                method()
            finally:
                self.release_slot()
            self.wfile.flush()
        except TimeoutError:
            self.close_connection = True

    def release_slot(self):
        if self.slot is not None:
            self.server.give_back(self)

    def admit_upload(self):
        """Checks an upload's sender before it waits for a slot, through the application's
        admit_upload(handler) (when it has one), which reads what it needs of the form (its
        first part, the token) and refuses what no signed-in user sends; meanwhile the
        connection is still one that may be closed to make room. True when the upload may wait
        for a slot; otherwise it was answered."""
        admit = getattr(self.server.application, "admit_upload", None)
        if admit is None:
            self.admitting = False
            return True
        try:
            ended = self.run(lambda: admit(self), last=False)
        finally:
            self.admitting = False
        if ended and self.answered:
            self.discard_rest()
        return ended and not self.answered

    def prefetch_body(self):
        """Reads the body of a request that is no upload (when its length is given and within
        MAX_FORM_BODY) before the request takes a slot, so that a body that arrives slowly
        holds none; read_some hands it on. TimeoutError when it did not arrive in time."""
        length = decimal(self.headers.get("Content-Length", "").strip(), 12)
        if length is None or length > MAX_FORM_BODY or self.headers.get("Transfer-Encoding"):
            return
        while len(self.prefetched) < length:
            try:
                chunk = self.read_from_client(lambda: self.rfile.read1(length - len(self.prefetched)))
            except OSError:
                raise TimeoutError()
            if not chunk:
                if self.timed_out:
                    raise TimeoutError()
                return  # ended early: read_some says so
            self.prefetched += chunk
            self.body_received += len(chunk)

    def body_arrived(self):
        """Whether the whole body of a request that is no upload has been read before it takes a
        slot (also when it has none)."""
        if self.headers.get("Transfer-Encoding"):
            return False
        length_text = self.headers.get("Content-Length")
        if length_text is None:
            return True
        length = decimal(length_text.strip(), 12)
        return length is not None and len(self.prefetched) >= length

    def busy(self):
        """Answers 503, with when to send it again, when no slot of the request's kind was
        free within the wait for one (or too many waited already, or it made room)."""
        if not self.upload or self.body_received == 0:
            # The body's length, unless the part of it read already set it.
            try:
                self.body_length(DISCARD_MOST)
            except Refusal:
                pass
        self.send(503, "<html><body><h1>503</h1><p>too many requests at once; try again in a moment</p></body></html>",
                  "text/html", {"Retry-After": str(BUSY_RETRY_AFTER)})
        self.discard_rest()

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
        until, most = self.server.clock.now() + 2, DISCARD_MOST
        try:
            self.connection.settimeout(0.5)
            while most > 0 and self.server.clock.now() < until and not self.timed_out:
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
        self.begin_answer(len(body))
        self.write_answer(body)
        self.close_connection = True

    def send_file(self, document, headers=None, length=None, cut=False):
        """Answers 200 with the open file's bytes, sent as they are read: what the service
        holds does not grow with the file's size or the downloads at once. length as for
        send; cut sends only its first half (for the tests' switches)."""
        size = os.fstat(document.fileno()).st_size
        self.answered = True
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length != "none":
            self.send_header("Content-Length", str(size + (7 if length == "wrong" else 0)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Connection", "close")
        self.end_headers()
        left = size // 2 if cut else size
        self.begin_answer(left)
        while left > 0 and (chunk := document.read(min(65536, left))):
            self.write_answer(chunk)
            left -= len(chunk)
        self.wfile.flush()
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
        port = self.server.application.port
        allowed = {f"127.0.0.1:{port}", "127.0.0.1", f"localhost:{port}", "localhost", f"[::1]:{port}", "[::1]"}
        if self.headers.get("Host", "") not in allowed:
            raise Refusal(400, "unknown host")

    def body_length(self, limit):
        """The length of the request's body (0 without one), which read_some reads from then
        on: Refusal when it is not a number of ASCII digits or beyond limit (a body beyond
        limit is then read and dropped after the answer, as far as discard_rest goes)."""
        length_text = self.headers.get("Content-Length")
        if self.headers.get("Transfer-Encoding"):
            raise Refusal(411, "send the body with a Content-Length")
        if length_text is None:
            return 0
        length = decimal(length_text.strip(), 12)
        if length is None:
            raise Refusal(400, "bad Content-Length")
        self.body_left = length
        if length > limit:
            raise Refusal(413, f"the body is larger than {limit} bytes")
        return length

    def read_some(self, most):
        """Up to most bytes of the body, what has arrived (b"" after its end)."""
        if self.body_left <= 0:
            return b""
        if self.prefetched:
            chunk = bytes(self.prefetched[:min(most, self.body_left)])
            del self.prefetched[:len(chunk)]
            self.body_left -= len(chunk)
            return chunk
        try:
            chunk = self.read_from_client(lambda: self.rfile.read1(min(most, self.body_left)))
        except OSError:
            raise TimedOut()
        if not chunk:
            raise TimedOut() if self.timed_out else Refusal(400, "the body ended early")
        self.body_left -= len(chunk)
        self.body_received += len(chunk)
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
        deadline, at most DISCARD_SECONDS and DISCARD_MOST bytes), so that the client reads the
        answer rather than a reset connection; nothing of it is kept. A body beyond those
        bounds gets the answer's end first (the connection is shut for writing), so that the
        client has the whole answer before the connection closes. The request's slot is given
        back first: a refused body holds none while it drains. Of a request cut off to make room
        for a newcomer, only what has arrived already is read."""
        self.release_slot()
        dropped = min(len(self.prefetched), self.body_left)
        self.body_left -= dropped
        self.prefetched.clear()
        # Reading stopped for a request cut off: one cut off for room still has what arrived.
        arrived_only = self.timed_out and self.crowded
        if self.body_left <= 0 or (self.timed_out and not arrived_only):
            return
        left = self.deadline.left()
        until = self.server.clock.now() + (min(left, DISCARD_SECONDS) if left > 0 else DISCARD_SECONDS)
        most = DISCARD_MOST
        try:
            self.wfile.flush()
            if self.body_left > most:
                self.connection.shutdown(socket.SHUT_WR)
            self.connection.settimeout(1)
            while (self.body_left > 0 and most > 0 and self.server.clock.now() < until
                   and (arrived_only or not self.timed_out)):
                chunk = self.rfile.read1(min(65536, self.body_left, most))
                if not chunk:
                    break
                self.body_left -= len(chunk)
                self.body_received += len(chunk)
                most -= len(chunk)
        except OSError:
            pass

    def run(self, work, last=True):
        """Does the work of the request, answering what it refuses and what goes wrong; then
        (when it is the request's last, or it failed) drops what is left of the body. Whether
        the work ended without failing."""
        try:
            if self.timed_out:
                raise TimedOut()
            self.check_host()
            work()
            if not last:
                return True
        except Refusal as refusal:
            self.refuse(refusal)
        except Malformed as problem:
            self.refuse(fail(1300) if self.path.startswith(self.server.application.api_path)
                        else Refusal(400, str(problem)))
        except TimedOut:
            self.answer_cut_off()
        except (BrokenPipeError, ConnectionResetError):
            self.answered = True  # the client left: nobody to answer
        except Exception as error:
            sys.stderr.write(f"classroom service: {self.command} {self.path[:80]!r}: {error!r}\n")
            self.fail_safe()
        self.discard_rest()
        return False

    def do_GET(self):
        self.run(lambda: self.server.application.serve_get(self))

    def do_POST(self):
        self.run(lambda: self.server.application.serve_post(self))

    def do_OPTIONS(self):
        # No other site's page may send what needs a preflight (JSON, own headers).
        self.run(lambda: self.page(405, "not allowed"))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    # Connections wait here to be taken (and answered 503 beyond the bound) rather than be
    # turned away by the system.
    request_queue_size = 128
    verbose = False
    read_deadline = READ_DEADLINE
    head_deadline = HEAD_DEADLINE
    slot_wait = SLOT_QUEUE_WAIT

    def __init__(self, address, application):
        super().__init__(address, Handler)
        self.application = application
        # Guards what follows: the connections open, those of them made to close that have
        # not ended yet, the connections whose requests are still arriving (oldest first: each
        # socket with its handler, None until its thread begins) and when each was accepted,
        # the requests waiting for a slot (each handler with its kind, in the order they came),
        # the slots of each kind free and the requests holding one. slot_change is told when
        # a slot comes free or a request stops waiting.
        self.gate = threading.Lock()
        self.open = 0
        self.leaving = 0
        self.leavers = set()
        self.waiting = collections.OrderedDict()
        self.accepted = {}
        self.queue = collections.OrderedDict()
        self.free = {"requests": MAX_REQUESTS, "uploads": MAX_UPLOADS}
        self.holders = {"requests": set(), "uploads": set()}
        self.slot_change = threading.Condition(self.gate)
        # The requests cut off so far, counted by the rule that cut them (Handler.deadline_kind,
        # "answer_pace" for an answer read more slowly than its pace, "room" for one made to
        # give its slot or its connection up to a newcomer, "busy" for
        # one answered 503 because it found no slot within its wait or the queue full);
        # "/control" answers them to the tests.
        self.cuts = collections.Counter()
        # The clock of the deadlines, paces and waits (held by a test switch).
        self.clock = Clock()

    def count_cut(self, kind):
        with self.gate:
            self.cuts[kind] += 1

    def cuts_counted(self):
        with self.gate:
            return dict(self.cuts)

    def waiting_for_clients(self):
        """What the service waits for from its clients now, for the tests (so that they move a
        held clock only once it has read what they sent): the connections whose heads it waits
        for, their deadlines set, the bytes that each body it waits for has brought, and the
        requests of each kind that wait for a slot ("queued")."""
        with self.gate:
            handlers = [h for h in self.waiting.values() if h is not None]
            heads = sum(1 for h in handlers if getattr(h, "deadline", None) is not None and h.body_started is None)
            handlers += [h for kind in self.holders.values() for h in kind]
            bodies = sorted({id(h): h.body_received for h in handlers
                             if h.waiting_since is not None and h.receiving()}.values())
            queued = collections.Counter(self.queue.values())
        return {"heads": heads, "bodies": bodies, "queued": {kind: queued[kind] for kind in self.free}}

    def make_leave(self, connection, handler=None, crowded=False):
        """Cuts a connection off to make room (the caller holds the gate): answered 503 when it
        makes room for a newcomer while every connection is open (crowded), else 408; one whose
        thread has not begun is cut off as it begins (crowded)."""
        handler = self.waiting.pop(connection, None) or handler
        if connection not in self.leavers:
            self.cuts["room"] += 1
            self.leavers.add(connection)
            self.leaving += 1
        if handler is not None:
            handler.leaving = True
            handler.crowded = crowded
            handler.give_up()

    def admit(self, connection):
        """Whether a new connection may be read ("full" counts those refused). When
        MAX_CONNECTIONS are open, the one that holds the least work of a signed-in user makes
        room (answered 503, to be sent again), as long as those still leaving stay within
        MAX_LEAVING: of the connections whose requests are arriving (their heads, a request's
        body, an upload's token: nothing of them shows a signed-in user yet), the one that has
        waited longest among those the service waits for (it has read all they sent, see
        idle). One that sent what the service has not come to yet is not closed: under a crowd
        that is opened again as fast as it is closed, a signed-in user's request would
        otherwise be closed before its turn came. A request waiting for a slot (an upload's
        sender checked, a request whole) or holding one is not closed for a newcomer either:
        there are at most MAX_QUEUED of each kind waiting. While none can make room, the
        newcomer waits for room (ADMIT_WAIT at most) and no other connection is taken. An
        admitted connection waits for its request from now on."""
        until = time.monotonic() + ADMIT_WAIT
        while True:
            with self.gate:
                # None is closed for a newcomer that would be refused all the same.
                if self.open - self.leaving >= MAX_CONNECTIONS and self.open < MAX_CONNECTIONS + MAX_LEAVING:
                    idle = next((c for c, h in self.waiting.items() if self.idle(c, h)), None)
                    if idle is not None:
                        self.make_leave(idle, crowded=True)
                if self.open - self.leaving < MAX_CONNECTIONS and self.open < MAX_CONNECTIONS + MAX_LEAVING:
                    self.open += 1
                    self.waiting[connection] = None
                    self.accepted[connection] = self.clock.now()
                    return True
                if time.monotonic() >= until:
                    self.cuts["full"] += 1
                    return False
            # No new connection is taken meanwhile: those that come wait in the system's queue.
            time.sleep(ADMIT_RECHECK)

    @staticmethod
    def idle(connection, handler):
        """Whether the service waits for the client of a connection whose request is arriving:
        its thread reads it and nothing has arrived that it has not read. One whose thread has
        not begun, or that the service is reading or working on, is not idle: it may hold a
        signed-in user's request that the service has not come to yet."""
        if handler is None or not handler.reading:
            return False
        poller = select.poll()
        try:
            poller.register(connection, select.POLLIN)
            return not poller.poll(0)
        except (OSError, ValueError):
            return True

    def waiting_begins(self, handler):
        """(when its connection was accepted, whether it was made to close before its thread
        began)."""
        with self.gate:
            connection = handler.connection
            if connection in self.waiting:
                self.waiting[connection] = handler
            return self.accepted.get(connection, self.clock.now()), connection in self.leavers

    def waiting_ends(self, handler):
        with self.gate:
            self.waiting.pop(handler.connection, None)

    def forget(self, handler):
        with self.gate:
            self.waiting.pop(handler.connection, None)

    def take_slot(self, handler, kind):
        """Takes a slot of the kind for the request, in its turn: a request waits behind those
        of its kind that came before it, at most slot_wait seconds, and while it waits the
        upload (or answer) whose client is slowest gives its slot up when it is slow enough.
        False when no slot was had: the wait ended, or MAX_QUEUED of its kind waited already."""
        with self.gate:
            waiting = sum(1 for k in self.queue.values() if k == kind)
            if self.free[kind] > 0 and not waiting:
                self.hold_slot(handler, kind)
                return True
            if waiting >= MAX_QUEUED:
                self.cuts["busy"] += 1
                return False
            self.queue[handler] = kind
        # Ends the wait when the clock (also a held one) passes its end.
        timer = self.clock.timer(self.slot_wait, lambda: self.wait_ended(handler))
        try:
            with self.gate:
                while handler in self.queue:
                    first = next(h for h, k in self.queue.items() if k == kind)
                    if self.free[kind] > 0 and first is handler:
                        del self.queue[handler]
                        self.hold_slot(handler, kind)
                        # The next in line may find a slot as well.
                        self.slot_change.notify_all()
                        return True
                    # Looked at again while it waits: an upload may become slow enough to give
                    # its own slot up.
                    self.make_room(kind)
                    self.slot_change.wait(SLOT_RECHECK)
                return False
        finally:
            timer.cancel()
            with self.gate:
                self.queue.pop(handler, None)

    def hold_slot(self, handler, kind):
        """The request takes a free slot of the kind (the caller holds the gate)."""
        self.free[kind] -= 1
        handler.slot = kind
        self.holders[kind].add(handler)

    def wait_ended(self, handler):
        """A request's wait for a slot ran out: it is answered 503."""
        with self.gate:
            if self.queue.pop(handler, None) is not None:
                self.cuts["busy"] += 1
                self.slot_change.notify_all()

    def make_room(self, kind):
        """When no request of the kind is leaving its slot already, the one that would take
        longest still at its client's pace gives its slot up, when it is slow enough (see
        Handler.contended_time_left). The caller holds the gate."""
        holders = self.holders[kind]
        if any(h.leaving for h in holders):
            return
        slow = [(seconds, h) for h in holders if (seconds := h.contended_time_left()) is not None]
        if slow:
            _, leaver = max(slow, key=lambda pair: pair[0])
            self.make_leave(leaver.connection, leaver)

    def give_back(self, handler):
        with self.gate:
            kind, handler.slot = handler.slot, None
            if kind is None:
                return
            self.holders[kind].discard(handler)
            self.free[kind] += 1
            self.slot_change.notify_all()

    def process_request(self, request, client_address):
        # A bound on the connections read at once: the ones beyond it are answered 503 at once.
        if not self.admit(request):
            page = b"<html><body><h1>503</h1><p>too many connections at once</p></body></html>"
            try:
                # What the client sent already is read first, or closing would reset the
                # connection and lose the answer.
                request.setblocking(False)
                try:
                    request.recv(65536)
                except OSError:
                    pass
                request.settimeout(1)
                request.sendall(b"HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/html\r\nRetry-After: "
                                + str(BUSY_RETRY_AFTER).encode() + b"\r\nContent-Length: "
                                + str(len(page)).encode() + b"\r\nConnection: close\r\n\r\n" + page)
            except OSError:
                pass
            self.shutdown_request(request)
            return
        try:
            super().process_request(request, client_address)
        except Exception:
            self.closed_one(request)
            raise

    def closed_one(self, connection):
        with self.gate:
            self.open -= 1
            self.waiting.pop(connection, None)
            self.accepted.pop(connection, None)
            if connection in self.leavers:
                self.leavers.discard(connection)
                self.leaving -= 1

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.closed_one(request)
