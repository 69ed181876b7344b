#!/usr/bin/python3
"""pyodbc reads signs, mod, CASE, NULLIF, decimal(), the rounding functions, date parts and
length() as the numbers they are: ints and Decimals with the server's digits, not texts, and
CURTIME as a time. Arguments: data source name, a table with an integer column k holding 1, an
integer i holding 2000000000 and a decimal(31,2) w holding 12345678901234567890123456.78.
Prints "result types ok" when every value came back with its type."""
import datetime
import decimal
import sys

import pyodbc


def main():
    dsn, table = sys.argv[1], sys.argv[2]
    cn = pyodbc.connect("DSN=%s;UID=tvuser;PWD=secret" % dsn, autocommit=True)
    cur = cn.cursor()
    wide = decimal.Decimal("12345678901234567890123456.78")
    cases = [
        ("-i", -2000000000),
        ("mod(i, 7)", 5),
        ("mod(123456.78, 7)", decimal.Decimal("4.78")),
        ("abs(-w)", wide),
        ("case when k = 1 then i else 0 end", 2000000000),
        ("nullif(k, 0)", 1),
        ("decimal(i, 12, 2)", decimal.Decimal("2000000000.00")),
        ("round(w, -2)", decimal.Decimal("12345678901234567890123500.00")),
        ("sign(-w)", -1),
        ("{fn YEAR(date('2026-05-17'))}", 2026),
        ("length('abc')", 3),
    ]
    for expr, want in cases:
        got = cur.execute("select %s from %s" % (expr, table)).fetchone()[0]
        assert type(got) is type(want) and got == want, (expr, got)
    got = cur.execute("select {fn CURTIME()} from %s" % table).fetchone()[0]
    assert isinstance(got, datetime.time), got
    print("result types ok")


if __name__ == "__main__":
    main()
