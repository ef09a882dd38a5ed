#!/usr/bin/env python3
"""The CSV writing peer: pandas writes the table that the C++ benchmark wrote.

Usage: csv_pandas.py TABLE.csv ROWS
Reads the table as text (every cell kept as written, empty cells empty), then times
DataFrame.to_csv into memory with the same line ending, and prints the median seconds
of three writes.
"""
import statistics
import sys
import time

import pandas as pd


def main():
    path, rows = sys.argv[1], int(sys.argv[2])
    frame = pd.read_csv(path, dtype=str, keep_default_na=False, lineterminator=None)
    if len(frame) != rows:
        sys.exit("pandas read %d rows, expected %d" % (len(frame), rows))
    times = []
    for _ in range(3):
        t0 = time.perf_counter()
        text = frame.to_csv(None, index=False, lineterminator="\r\n")
        times.append(time.perf_counter() - t0)
        if not text:
            sys.exit("pandas wrote nothing")
    print("%.6f" % statistics.median(times))


if __name__ == "__main__":
    main()
