"""What a damaged SQLite database still holds, read table by table.

A damaged page hides the rows stored on it, and only those: every other row is reached by its
rowid. copy_readable() reads each table in rowid order; where the reading fails it finds the
next rowid from which reading works again (probing one rowid after another, then in growing
steps, then halving back to the first start that works: at most a few hundred probes per
damaged stretch, however large the table). A damaged page above the table's leaves (its top
page) hides rows whose own pages are whole: those are read from the file's leaf pages
directly (leaf_rows), and taken only when the table's indexes name each such row with the
same values. The rows it cannot read are named, as far as the indexes (which lie on other
pages) still name them, with the columns those indexes hold. Nothing of the damaged database
is changed: it is opened read-only.

Python's standard library only; readable without the rest of the service.
"""

import sqlite3
import struct

SMALLEST_ROWID, LARGEST_ROWID = -2 ** 63, 2 ** 63 - 1
# Starts probed one after another before the steps grow: a page of rows holds about this many.
PROBES_ONE_BY_ONE = 64


class Unreadable(Exception):
    """Nothing of the database can be read (it is no database, or its schema is damaged)."""


def varint(data, at):
    """(value, position after it) of the file format's variable-length integer at data[at:];
    IndexError when it runs past the data."""
    value = 0
    for i in range(8):
        byte = data[at + i]
        value = (value << 7) | (byte & 0x7F)
        if byte < 0x80:
            return value, at + i + 1
    return (value << 8) | data[at + 8], at + 9


def record_values(payload):
    """The values of a record (the file format's row encoding); ValueError when it is not one."""
    try:
        size, at = varint(payload, 0)
        if size > len(payload):
            raise ValueError("header past the record")
        kinds = []
        while at < size:
            kind, at = varint(payload, at)
            kinds.append(kind)
        values, at = [], size
        for kind in kinds:
            if kind == 0:
                values.append(None)
            elif kind in (1, 2, 3, 4, 5, 6):
                width = (1, 2, 3, 4, 6, 8)[kind - 1]
                values.append(int.from_bytes(payload[at:at + width], "big", signed=True))
                at += width
            elif kind == 7:
                values.append(struct.unpack(">d", payload[at:at + 8])[0])
                at += 8
            elif kind in (8, 9):
                values.append(kind - 8)
            elif kind >= 12:
                width = (kind - 12) // 2
                piece = payload[at:at + width]
                values.append(piece.decode("utf-8") if kind % 2 else bytes(piece))
                at += width
            else:
                raise ValueError("a reserved kind of value")
        if at != len(payload):
            raise ValueError("the record's length does not add up")
        return values
    except (IndexError, UnicodeDecodeError, struct.error) as error:
        raise ValueError(str(error))


def leaf_rows(path, widths):
    """{number of columns: {rowid: [values, ...]}}: the rows on the table leaf pages of the
    database file at path whose records have one of the widths, each rowid with every version
    found (a page no longer used may hold an older one). Pages and cells that do not read as
    such are passed over; each loop is bounded by the file's size."""
    found = {width: {} for width in widths}
    with open(path, "rb") as f:
        content = f.read()
    if len(content) < 100:
        return found
    page_size = int.from_bytes(content[16:18], "big")
    page_size = 65536 if page_size == 1 else page_size
    if page_size < 512 or page_size & (page_size - 1):
        page_size = 4096
    usable = page_size - content[20]
    pages = len(content) // page_size
    for number in range(2, pages + 1):
        page = content[(number - 1) * page_size:number * page_size]
        if page[0] != 0x0D:
            continue
        cells = int.from_bytes(page[3:5], "big")
        for i in range(min(cells, (page_size - 8) // 2)):
            try:
                at = int.from_bytes(page[8 + 2 * i:10 + 2 * i], "big")
                length, at = varint(page, at)
                rowid, at = varint(page, at)
                if rowid >= 2 ** 63:
                    rowid -= 2 ** 64
                local = length
                if length > usable - 35:
                    least = (usable - 12) * 32 // 255 - 23
                    local = least + (length - least) % (usable - 4)
                    local = least if local > usable - 35 else local
                payload = bytearray(page[at:at + local])
                overflow = int.from_bytes(page[at + local:at + local + 4], "big") if local < length else 0
                hops = 0
                while len(payload) < length and 1 < overflow <= pages and hops < pages:
                    spill = content[(overflow - 1) * page_size:overflow * page_size]
                    overflow = int.from_bytes(spill[:4], "big")
                    payload += spill[4:usable][:length - len(payload)]
                    hops += 1
                if len(payload) != length:
                    continue
                values = record_values(payload)
            except (IndexError, ValueError):
                continue
            if len(values) in found:
                versions = found[len(values)].setdefault(rowid, [])
                if values not in versions:
                    versions.append(values)
    return found


def quoted(name):
    return '"' + name.replace('"', '""') + '"'


def first_start_that_works(db, select_one, failed):
    """The smallest start after failed from which reading the table works (it may find no row
    there), or None when none does up to the largest rowid."""
    def works(start):
        try:
            db.execute(select_one, (start,)).fetchall()
            return True
        except sqlite3.DatabaseError:
            return False
    bad, step = failed, 1
    while True:
        if bad > LARGEST_ROWID - step:
            return None
        start = bad + step
        if works(start):
            break
        bad = start
        if start - failed >= PROBES_ONE_BY_ONE:
            step *= 2
    good = start
    while good - bad > 1:
        middle = (bad + good) // 2
        if works(middle):
            good = middle
        else:
            bad = middle
    return good


def readable_rows(db, table, columns):
    """(rows, stretches): the rows of the table that can be read, (rowid, *columns) in rowid
    order, and the stretches of rowids that cannot, (first, last, why)."""
    select = f"SELECT rowid, {', '.join(map(quoted, columns))} FROM {quoted(table)} WHERE rowid >= ? ORDER BY rowid"
    rows, stretches = [], []
    start = SMALLEST_ROWID
    while start is not None:
        try:
            for row in db.execute(select, (start,)):
                rows.append(row)
                start = row[0] + 1 if row[0] < LARGEST_ROWID else None
                if start is None:
                    break
            else:
                start = None
        except sqlite3.DatabaseError as error:
            # A step reads one row ahead: the row at start may be whole, the one after not.
            try:
                row = db.execute(select + " LIMIT 1", (start,)).fetchone()
                if row is not None:
                    rows.append(row)
                start = row[0] + 1 if row is not None and row[0] < LARGEST_ROWID else None
                continue
            except sqlite3.DatabaseError:
                pass
            resume = first_start_that_works(db, select + " LIMIT 1", start)
            stretches.append((start, LARGEST_ROWID if resume is None else resume - 1, str(error)))
            start = resume
    return rows, stretches


def index_entries(db, table):
    """({rowid: {column: value}} of what the table's indexes name, True when every index was
    read whole)."""
    named, whole = {}, True
    try:
        indexes = [name for (name,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?",
                                                  (table,))]
    except sqlite3.DatabaseError:
        return named, False
    for index in indexes:
        try:
            columns = [c[2] for c in db.execute(f"PRAGMA index_info({quoted(index)})") if c[2] is not None]
            if not columns:
                continue
            # Only the index's columns and the rowid: the index alone is read, not the table.
            for row in db.execute(f"SELECT rowid, {', '.join(map(quoted, columns))} FROM {quoted(table)} "
                                  f"INDEXED BY {quoted(index)}"):
                named.setdefault(row[0], {}).update(zip(columns, row[1:]))
        except sqlite3.DatabaseError:
            whole = False
    return named, whole


def rows_under_damaged_top(source, source_path, table, columns, rows, stretches):
    """The rows of the stretches that the table's leaf pages still hold, read from the file
    directly: each taken only when it is the one version found of its rowid and every index
    of the table names that rowid with the same values (so that no older version of a row,
    left on a page no longer used, comes back)."""
    try:
        order = [c[1] for c in source.execute(f"PRAGMA table_info({quoted(table)})")]
    except sqlite3.DatabaseError:
        return []
    named, _ = index_entries(source, table)
    read = {row[0] for row in rows}
    found = leaf_rows(source_path, [len(order)])[len(order)]
    taken = []
    for rowid, versions in sorted(found.items()):
        if rowid in read or rowid not in named or len(versions) != 1 \
                or not any(first <= rowid <= last for first, last, _ in stretches):
            continue
        values = dict(zip(order, versions[0]))
        if all(values.get(column) == value for column, value in named[rowid].items()):
            taken.append((rowid, *(values.get(c) for c in columns)))
    return taken


def copy_readable(source_path, target, tables, check=None, source=None):
    """Copies every row of the tables ({name: columns}) that can be read from the database at
    source_path (opened read-only) into the same tables of target (an open connection, in a
    transaction of the caller's), under the same rowids. check(table, {column: value}) may
    refuse a row with a reason. The result: {table: rows copied} and the rows not copied, each
    (table, rowid or None, {column: value} known of it, why). Unreadable when nothing can be
    read. source: a connection to the database at source_path to read through instead (the
    caller's, left open: one that holds the journal in its own memory on a disk without room)."""
    own = source is None
    if own:
        source = sqlite3.connect(f"file:{source_path}?mode=ro", uri=True)
    try:
        try:
            present = {name for (name,) in source.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
        except sqlite3.DatabaseError as error:
            raise Unreadable(str(error))
        copied, lost = {}, []
        for table, columns in tables.items():
            copied[table] = 0
            if table not in present:
                continue
            try:
                held = {c[1] for c in source.execute(f"PRAGMA table_info({quoted(table)})")}
            except sqlite3.DatabaseError as error:
                lost.append((table, None, {}, f"the table cannot be read ({error})"))
                continue
            shown = [c for c in columns if c in held]
            rows, stretches = readable_rows(source, table, shown)
            if stretches:
                rows += rows_under_damaged_top(source, source_path, table, shown, rows, stretches)
            read_rowids = set()
            insert = (f"INSERT INTO {quoted(table)} (rowid, {', '.join(map(quoted, shown))}) "
                      f"VALUES ({', '.join('?' * (len(shown) + 1))})")
            for row in rows:
                read_rowids.add(row[0])
                values = dict(zip(shown, row[1:]))
                problem = check(table, values) if check else None
                if problem is None:
                    try:
                        target.execute(insert, row)
                        copied[table] += 1
                        continue
                    except sqlite3.DatabaseError as error:
                        problem = f"it breaks a rule of its table ({error})"
                lost.append((table, row[0], values, problem))
            if not stretches:
                continue
            named, whole = index_entries(source, table)
            for rowid in sorted(r for r in named if r not in read_rowids):
                why = next((w for first, last, w in stretches if first <= rowid <= last), None)
                if why is not None:
                    lost.append((table, rowid, named[rowid], f"its row lay on a damaged page of the database ({why})"))
            if not whole:
                for first, last, why in stretches:
                    lost.append((table, None, {"rowids": f"{first} to {last}"},
                                 f"rows there lay on a damaged page of the database, and no index names them ({why})"))
        return copied, lost
    finally:
        if own:
            source.close()
