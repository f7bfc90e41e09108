"""What a damaged SQLite database still holds, read table by table.

A damaged page hides the rows stored on it, and only those: every other row is reached by its
rowid. copy_readable() reads each table in rowid order; where the reading fails it finds the
next rowid from which reading works again (probing one rowid after another, then in growing
steps, then halving back to the first start that works: at most a few hundred probes per
damaged stretch, however large the table). A damaged page above the table's leaves (its top
page, or a page between) hides rows whose own pages are whole, and may do so without any
error (the walk finds nothing past it): so the file's leaf pages are always read directly as
well (leaf_rows), and each row found there and not through the tree is taken when it is the
one version found of its rowid and nothing contradicts it (every index that names it names
it with the same values; one that no index names although every index was read whole is an
older row left on a page no longer used, and never comes back). A damaged header or a file
cut short hides nothing else: the table list is read from a copy in memory whose header is
mended; when even the table list cannot be read, the rows come from the leaf pages alone,
each table's told by its number of columns. The rows it cannot read are named, as far as the
indexes (which lie on other pages) still name them, with the columns those indexes hold.
Nothing of the damaged database is changed: it is opened read-only.

Python's standard library only; readable without the rest of the service.
"""

import collections
import sqlite3
import struct

SMALLEST_ROWID, LARGEST_ROWID = -2 ** 63, 2 ** 63 - 1
# Starts probed one after another before the steps grow: a page of rows holds about this many.
PROBES_ONE_BY_ONE = 64


def lenient_text(data):
    """A text value of the database as Python text: bytes that are no UTF-8 are shown replaced
    (U+FFFD), so that one damaged value never stops the reading of the others."""
    return data.decode("utf-8", "replace")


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
                values.append(lenient_text(piece) if kind % 2 else bytes(piece))
                at += width
            else:
                raise ValueError("a reserved kind of value")
        if at != len(payload):
            raise ValueError("the record's length does not add up")
        return values
    except (IndexError, UnicodeDecodeError, struct.error) as error:
        raise ValueError(str(error))


# The page sizes a database may have, and the bytes of its header.
PAGE_SIZES = tuple(512 << shift for shift in range(8))
HEADER = 100
MAGIC = b"SQLite format 3\0"


def page_looks_whole(page, first=False):
    """Whether the bytes read as a b-tree page: a known kind, a cell count that fits, and cell
    places inside the page."""
    at = HEADER if first else 0
    if len(page) < at + 8 or page[at] not in (2, 5, 10, 13):
        return False
    head = at + (12 if page[at] in (2, 5) else 8)
    cells = int.from_bytes(page[at + 3:at + 5], "big")
    if head + 2 * cells > len(page):
        return False
    return all(head + 2 * cells <= int.from_bytes(page[head + 2 * i:head + 2 * i + 2], "big") < len(page)
               for i in range(cells))


def page_size_of(content):
    """The database's page size: the one its header names, when that is one; otherwise (a
    damaged header) the size at which the largest share of the file reads as pages."""
    if len(content) >= HEADER:
        named = int.from_bytes(content[16:18], "big")
        named = 65536 if named == 1 else named
        if named in PAGE_SIZES:
            return named
    best, best_share = 4096, 0.0
    for size in PAGE_SIZES:
        pages = len(content) // size
        if pages < 2:
            continue
        # At most a few thousand pages are looked at for each size: the share is what counts.
        looked = range(2, pages + 1, max(1, pages // 4096))
        share = sum(page_looks_whole(content[(n - 1) * size:n * size]) for n in looked) / len(looked)
        if share > best_share:
            best, best_share = size, share
    return best


def usable_size(content, page_size):
    """The bytes of a page that hold cells: the page size less the reserved bytes the header
    names (none when the header's value cannot be one)."""
    reserved = content[20] if len(content) > 20 else 0
    return page_size - reserved if page_size - reserved >= 480 else page_size


def mended_copy(content):
    """The file's bytes with a header that SQLite reads, for reading only in memory: the page
    size found, the page count of the file as it is (a file cut short names more), the
    journal of a file read whole (no write-ahead journal beside a copy in memory) and the
    header's fixed values. The pages themselves are as they were."""
    page_size = page_size_of(content)
    pages = len(content) // page_size
    copy = bytearray(content[:pages * page_size])
    if pages < 1:
        return None
    copy[0:16] = MAGIC
    copy[16:18] = (1 if page_size == 65536 else page_size).to_bytes(2, "big")
    copy[18:20] = b"\x01\x01"
    copy[20] = page_size - usable_size(content, page_size)
    copy[21:24] = b"\x40\x20\x20"
    copy[28:32] = pages.to_bytes(4, "big")
    # A schema format or a text encoding that no reader knows hides nothing: the ones written.
    if not 1 <= int.from_bytes(copy[44:48], "big") <= 4:
        copy[44:48] = (4).to_bytes(4, "big")
    if int.from_bytes(copy[56:60], "big") not in (1, 2, 3):
        copy[56:60] = (1).to_bytes(4, "big")
    # The count of changes that the page count is valid for: the same as the file's.
    copy[92:96] = copy[24:28]
    return bytes(copy)


def leaf_rows(content, widths):
    """{number of columns: {rowid: [values, ...]}}: the rows on the table leaf pages of the
    database file's bytes whose records have one of the widths, each rowid with every version
    found (a page no longer used may hold an older one). Pages and cells that do not read as
    such are passed over; each loop is bounded by the file's size."""
    found = {width: {} for width in widths}
    if len(content) < 1024:
        return found
    page_size = page_size_of(content)
    usable = usable_size(content, page_size)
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
    """({rowid: {column: value}} of what the table's indexes name, {rowid: {column: [value of
    each index read whole that holds the column]}} (an index that could not be read whole may
    name what a damaged page made, and tells nothing against a row), the columns that a unique
    index of that column alone holds, the number of its indexes, True when every index was
    read whole)."""
    named, votes, unique, whole = {}, {}, set(), True
    try:
        indexes = [name for (name,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?",
                                                  (table,))]
    except sqlite3.DatabaseError:
        return named, votes, unique, 0, False
    try:
        unique_indexes = {row[1] for row in db.execute(f"PRAGMA index_list({quoted(table)})") if row[2]}
    except sqlite3.DatabaseError:
        unique_indexes = set()
    for index in indexes:
        try:
            columns = [c[2] for c in db.execute(f"PRAGMA index_info({quoted(index)})") if c[2] is not None]
            if not columns:
                continue
            if index in unique_indexes and len(columns) == 1:
                unique.add(columns[0])
            # Only the index's columns and the rowid: the index alone is read, not the table.
            entries = []
            try:
                for row in db.execute(f"SELECT rowid, {', '.join(map(quoted, columns))} FROM {quoted(table)} "
                                      f"INDEXED BY {quoted(index)}"):
                    named.setdefault(row[0], {}).update(zip(columns, row[1:]))
                    entries.append(row)
            except sqlite3.DatabaseError:
                whole = False
                continue
            for row in entries:
                held = votes.setdefault(row[0], {})
                for column, value in zip(columns, row[1:]):
                    held.setdefault(column, []).append(value)
        except sqlite3.DatabaseError:
            whole = False
    return named, votes, unique, len(indexes), whole


def settled_value(table, column, row_value, index_values, plausible, held_elsewhere):
    """(True, value) of a column that a row and its indexes name differently (one of them
    damaged, as a flipped bit leaves it), or (False, None) when nothing tells which is right:
    the one value that plausible(table, column, value) knows (an account, a file that
    exists), else the value that most of them name, else the one value that other rows hold
    too (held_elsewhere(value) > 0; None for a column whose values are unique)."""
    sources = [row_value] + list(index_values)
    candidates = list(dict.fromkeys(sources))
    if plausible is not None:
        known = [value for value in candidates if plausible(table, column, value)]
        if len(known) == 1:
            return True, known[0]
    value, count = collections.Counter(sources).most_common(1)[0]
    if 2 * count > len(sources):
        return True, value
    held = [value for value in candidates if held_elsewhere is not None and held_elsewhere(value) > 0]
    if len(held) == 1:
        return True, held[0]
    return False, None


def rows_against_indexes(table, shown, rows, named, votes, unique, plausible):
    """The rows read through the table's tree compared with what its indexes name: (rows to
    copy, each as read or mended where a row and its indexes differ and one value can be told
    right; the rows mended, (rowid, {column: (as read, as mended)}); the rows that differ
    from their indexes with nothing to tell which is right, (rowid, what is known, why)).
    unique: the columns whose values no two rows share (a value that another row holds tells
    nothing there)."""
    # How many rows the indexes name with each value of a column, to tell a common value
    # from one that a damaged bit made.
    frequency = collections.defaultdict(collections.Counter)
    for values in named.values():
        for column, value in values.items():
            frequency[column][value] += 1
    kept, mended, doubtful = [], [], []
    for row in rows:
        held = votes.get(row[0])
        if not held:
            kept.append(row)
            continue
        values = dict(zip(shown, row[1:]))
        differing = {column: index_values for column, index_values in held.items()
                     if column in values and any(v != values[column] for v in index_values)}
        if not differing:
            kept.append(row)
            continue
        changes, unsettled = {}, {}
        for column, index_values in differing.items():
            own = named.get(row[0], {}).get(column)
            settled, value = settled_value(
                table, column, values[column], index_values, plausible,
                None if column in unique else
                lambda v, column=column, own=own: frequency[column][v] - (1 if v == own else 0))
            if settled:
                if value != values[column]:
                    changes[column] = (values[column], value)
            else:
                unsettled[column] = index_values
        if unsettled:
            known = dict(values, indexes={c: list(dict.fromkeys(v)) for c, v in unsettled.items()})
            doubtful.append((row[0], known, "its row differs from what the indexes name ("
                             + "; ".join(f"{c}: {values[c]!r} in the row, {' or '.join(map(repr, dict.fromkeys(v)))} "
                                         "in the indexes" for c, v in unsettled.items())
                             + ") and nothing tells which is right"))
            continue
        if changes:
            values.update({column: value for column, (_, value) in changes.items()})
            mended.append((row[0], changes))
            row = (row[0], *(values[c] for c in shown))
        kept.append(row)
    return kept, mended, doubtful


def common_values(order, versions):
    """{column: value} of what every version of a row holds alike."""
    return {column: values[0] for column, *values in zip(order, *versions) if all(v == values[0] for v in values)}


def rows_from_leaves(found, read, order, columns, named=None, indexes=0, whole=False):
    """The rows of a table that its leaf pages hold (found: {rowid: [versions]}, read from the
    file directly) and that were not read through its tree (read: their rowids): (taken,
    doubtful). A row is taken when it is the one version found of its rowid and nothing
    contradicts it: every index that names its rowid names it with the same values. A row
    that no index names although every index of the table was read whole is no row of the
    table any more (an older one, left on a page no longer used) and is passed over. A rowid
    with several versions, or one that the indexes name otherwise, is doubtful: (rowid, what
    is known of it, why)."""
    named = named or {}
    taken, doubtful = [], []
    for rowid, versions in sorted(found.items()):
        if rowid in read:
            continue
        if len(versions) != 1:
            doubtful.append((rowid, {**common_values(order, versions), **named.get(rowid, {})},
                             f"{len(versions)} different versions of its row lie on the pages of the damaged database"))
            continue
        values = dict(zip(order, versions[0]))
        if rowid in named:
            if any(values.get(column) != value for column, value in named[rowid].items()):
                doubtful.append((rowid, named[rowid], "its row on a page of the damaged database differs from what "
                                                      "the indexes name"))
                continue
        elif indexes and whole:
            continue
        taken.append((rowid, *(values.get(c) for c in columns)))
    return taken, doubtful


def open_source(source_path, content):
    """A read-only connection to the damaged database whose table list reads: the file
    itself, else a copy in memory with a mended header (a damaged header or a file cut
    short hides nothing else); None when neither reads."""
    try:
        source = sqlite3.connect(f"file:{source_path}?mode=ro", uri=True)
    except sqlite3.Error:
        source = None
    for attempt in ("file", "mended"):
        if attempt == "mended":
            copy = mended_copy(content)
            if copy is None:
                return None
            source = sqlite3.connect(":memory:")
            try:
                source.deserialize(copy)
            except sqlite3.Error:
                source.close()
                return None
        if source is None:
            continue
        source.text_factory = lenient_text
        try:
            source.execute("PRAGMA query_only=1")
            source.execute("SELECT type, name, tbl_name, rootpage FROM sqlite_master").fetchall()
            return source
        except sqlite3.DatabaseError:
            source.close()
            source = None
    return None


def copy_readable(source_path, target, tables, check=None, source=None, plausible=None, mended=None, content=None,
                  leaves=True, fits=None):
    """Copies every row of the tables ({name: columns, in the order of the table's
    definition}) that can be read from the database at source_path (opened read-only) into
    the same tables of target (an open connection, in a transaction of the caller's), under
    the same rowids. Each table is read through its tree where it can be and from the file's
    leaf pages besides, so that a damaged page above the leaves hides no row whose own page is
    whole; when not even the table list can be read, from the leaf pages alone (each table's
    rows told by their number of columns). check(table, {column: value}) may refuse a row
    with a reason. The result: {table: rows copied} and the rows not copied, each (table,
    rowid or None, {column: value} known of it, why). Unreadable when nothing can be read.
    source: a connection to the database at source_path to read its tree through instead (the
    caller's, left open: one that holds the journal in its own memory on a disk without room).
    A row read through the tree is compared with what the indexes name of it: where they
    differ (one bit of either damaged), the value that plausible(table, column, value) knows,
    or that most of them name, or that other rows hold too, is copied, and the row is added
    to mended (a list, when given) as (table, rowid, {column: (as read, as copied)}); a row
    where nothing tells which is right is not copied but named with both. content: the bytes
    of the file at source_path, read by the caller (through a descriptor of its folder,
    following no link); read here by the path when not given. leaves: whether rows are read
    from the file's leaf pages as well (without, a table is read through its tree alone, and
    nothing when its table list cannot be read). fits(table, {column: value}): whether a row
    found on a leaf page can be one of the table at all (another table of as many columns may
    hold rows of other kinds of values); one that cannot is passed over."""
    if content is None:
        with open(source_path, "rb") as f:
            content = f.read()
    own = source is None
    if own:
        source = open_source(source_path, content)
    widths = {}
    for table, columns in tables.items():
        widths.setdefault(len(columns), []).append(table)
    leaves = leaf_rows(content, [width for width, named in widths.items() if len(named) == 1]) if leaves else {}
    copied, lost = {table: 0 for table in tables}, []

    def leaf_versions(table, order, width):
        found = leaves.get(width, {})
        if fits is None:
            return found
        kept = {}
        for rowid, versions in found.items():
            fitting = [v for v in versions if fits(table, dict(zip(order, v)))]
            if fitting:
                kept[rowid] = fitting
        return kept

    def insert(table, shown, row):
        values = dict(zip(shown, row[1:]))
        problem = check(table, values) if check else None
        if problem is None:
            try:
                target.execute(f"INSERT INTO {quoted(table)} (rowid, {', '.join(map(quoted, shown))}) "
                               f"VALUES ({', '.join('?' * (len(shown) + 1))})", row)
                copied[table] += 1
                return
            except sqlite3.DatabaseError as error:
                problem = f"it breaks a rule of its table ({error})"
        lost.append((table, row[0], values, problem))

    if source is None:
        # Only the leaf pages: each table's rows told by their number of columns.
        found_any = False
        for table, columns in tables.items():
            found = leaf_versions(table, list(columns), len(columns))
            found_any = found_any or bool(found)
            taken, doubtful = rows_from_leaves(found, set(), list(columns), list(columns))
            for row in taken:
                insert(table, list(columns), row)
            lost += [(table, rowid, known, why + " (the database's table list cannot be read)")
                     for rowid, known, why in doubtful]
        if not found_any:
            raise Unreadable("neither its table list nor any page of its tables can be read")
        return copied, lost
    try:
        present = {name for (name,) in source.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
        for table, columns in tables.items():
            if table not in present:
                continue
            try:
                order = [c[1] for c in source.execute(f"PRAGMA table_info({quoted(table)})")]
            except sqlite3.DatabaseError as error:
                lost.append((table, None, {}, f"the table cannot be read ({error})"))
                continue
            shown = [c for c in columns if c in order]
            rows, stretches = readable_rows(source, table, shown)
            named, votes, unique, indexes, whole = index_entries(source, table)
            read = {row[0] for row in rows}
            rows, changed, differing = rows_against_indexes(table, shown, rows, named, votes, unique, plausible)
            if mended is not None:
                mended += [(table, rowid, changes) for rowid, changes in changed]
            lost += [(table, rowid, known, why) for rowid, known, why in differing]
            found = leaf_versions(table, order, len(order)) if len(widths.get(len(order), [])) <= 1 else {}
            taken, doubtful = rows_from_leaves(found, read, order, shown, named, indexes, whole)
            for row in rows + taken:
                insert(table, shown, row)
            lost += [(table, rowid, known, why) for rowid, known, why in doubtful]
            accounted = read | {row[0] for row in taken} | {rowid for rowid, _, _ in doubtful}
            for rowid in sorted(r for r in named if r not in accounted):
                why = next((w for first, last, w in stretches if first <= rowid <= last), None)
                lost.append((table, rowid, named[rowid],
                             f"its row lay on a damaged page of the database ({why})" if why is not None else
                             "its row is on no page of the database that can be read"))
            if not whole:
                for first, last, why in stretches:
                    lost.append((table, None, {"rowids": f"{first} to {last}"},
                                 f"rows there lay on a damaged page of the database, and no index names them ({why})"))
        return copied, lost
    finally:
        if own:
            source.close()
