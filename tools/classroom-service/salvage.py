"""What a damaged SQLite database still holds, read table by table.

A damaged page hides the rows stored on it, and only those: every other row is reached by its
rowid. copy_readable() reads each table in rowid order; where the reading fails it finds the
next rowid from which reading works again (probing one rowid after another, then in growing
steps, then halving back to the first start that works: at most a few hundred probes per
damaged stretch, however large the table). The rows it cannot read are named, as far as the
table's indexes (which lie on other pages) still name them, with the columns those indexes
hold. Nothing of the damaged database is changed: it is opened read-only.

Python's standard library only; readable without the rest of the service.
"""

import sqlite3

SMALLEST_ROWID, LARGEST_ROWID = -2 ** 63, 2 ** 63 - 1
# Starts probed one after another before the steps grow: a page of rows holds about this many.
PROBES_ONE_BY_ONE = 64


class Unreadable(Exception):
    """Nothing of the database can be read (it is no database, or its schema is damaged)."""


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


def copy_readable(source_path, target, tables, check=None):
    """Copies every row of the tables ({name: columns}) that can be read from the database at
    source_path (opened read-only) into the same tables of target (an open connection, in a
    transaction of the caller's), under the same rowids. check(table, {column: value}) may
    refuse a row with a reason. The result: {table: rows copied} and the rows not copied, each
    (table, rowid or None, {column: value} known of it, why). Unreadable when nothing can be
    read."""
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
        source.close()
