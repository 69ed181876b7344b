#!/usr/bin/python3
"""pyodbc reads wide text in pieces of BufferLength - 2 bytes: a long nvarchar of 16383 characters
outside the BMP, and a short one with such a character, come back exactly as written (no NUL
inside, no character lost or doubled); an ingresdate holding an interval is no timestamp and
its read fails with 22018 instead of delivering an impossible date. Arguments: data source
name, table name. Prints "wide text ok" when all of that holds."""
import sys

import pyodbc


def main():
    dsn, table = sys.argv[1], sys.argv[2]
    cn = pyodbc.connect("DSN=%s;UID=tvuser;PWD=secret" % dsn, autocommit=True)
    cur = cn.cursor()
    try:
        cur.execute("drop table %s" % table)
    except pyodbc.Error:
        pass
    cur.execute("create table %s (k integer, n long nvarchar, s nvarchar(20), d ingresdate)" % table)
    values = ["\U0001F600" * 16383, "a" + "\U0001F600" * 3000, "x\U0001F600" * 5000]
    for k, v in enumerate(values):
        cur.execute("insert into %s (k, n, s) values (?, ?, ?)" % table, k, v, "ab\U0001F600c")
    for k, v in enumerate(values):
        n, s = cur.execute("select n, s from %s where k = ?" % table, k).fetchone()
        assert "\x00" not in n, (k, n.index("\x00"))
        assert n == v, (k, len(n), len(v))
        assert s == "ab\U0001F600c", (k, s)
    cur.execute("insert into %s (k, d) values (9, '1 day')" % table)
    try:
        got = cur.execute("select d from %s where k = 9" % table).fetchone()
        raise AssertionError("an interval read as a timestamp: %r" % (got,))
    except pyodbc.Error as e:
        assert e.args[0] == "22018", e.args
    cur.execute("drop table %s" % table)
    print("wide text ok")


main()
