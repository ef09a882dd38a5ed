#!/usr/bin/env python3
"""The CSV writing peer: pandas writes the table that the C++ benchmark wrote.

Usage: csv_pandas.py TABLE.csv ROWS
Reads the table as text (every cell kept as written, empty cells empty), then times
DataFrame.to_csv into memory with the same line ending, and prints the median CPU
seconds of three writes (CPU time, as the C++ side measures, so that other work on a
shared machine does not count).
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
        t0 = time.process_time()
        text = frame.to_csv(None, index=False, lineterminator="\r\n")
        times.append(time.process_time() - t0)
        if not text:
            sys.exit("pandas wrote nothing")
    print("%.6f" % statistics.median(times))


if __name__ == "__main__":
    main()
