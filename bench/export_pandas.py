#!/usr/bin/env python3
"""Peer of the export benchmark: pandas writes the export's table of codes as CSV.

Reads the raw table the benchmark wrote (two int32, rows and columns, then rows x columns
int32 with the smallest int32 for an empty cell) into a DataFrame of nullable Int32
columns, and prints the milliseconds that to_csv takes to write it with CR LF line ends.
"""
import sys
import time

import numpy as np
import pandas as pd


def main():
    raw, out = sys.argv[1], sys.argv[2]
    with open(raw, "rb") as f:
        rows, cols = np.fromfile(f, dtype="<i4", count=2)
        codes = np.fromfile(f, dtype="<i4", count=int(rows) * int(cols))
    codes = codes.reshape(int(rows), int(cols))
    empty = codes == np.iinfo(np.int32).min
    frame = pd.DataFrame(
        {f"c{c}": pd.arrays.IntegerArray(codes[:, c].copy(), empty[:, c].copy())
         for c in range(int(cols))})
    start = time.perf_counter()
    frame.to_csv(out, index=False, lineterminator="\r\n")
    print(f"{(time.perf_counter() - start) * 1000.0:.1f}")


if __name__ == "__main__":
    main()
