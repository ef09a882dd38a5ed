#!/usr/bin/env python3
"""Prints each benchmark's ratio to its peer beside its target.

Usage: bench_report.py RESULT.json...   (Google Benchmark JSON output)
"""
import json
import re
import sys


def load(paths):
    runs = {}
    for path in paths:
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue
        benchmarks = data.get("benchmarks", [])
        aggregated = any(b.get("run_type") == "aggregate" for b in benchmarks)
        for b in benchmarks:
            # With repetitions, the median of each figure stands for the benchmark.
            if aggregated and b.get("run_type") == "aggregate" \
                    and b.get("aggregate_name") != "median":
                continue
            name = re.sub(r"_median$", "", b["name"])
            name = re.sub(r"/manual_time$|/real_time$", "", name)
            runs[name] = b
    return runs


def row(path, measured, target, ok):
    mark = "yes" if ok else ("--" if ok is None else "NO")
    print("%-52s %-26s %-16s %s" % (path, measured, target, mark))


def main():
    runs = load(sys.argv[1:])
    print()
    print("%-52s %-26s %-16s %s" % ("path", "measured", "target", "met"))
    print("-" * 102)

    def get(name):
        b = runs.get(name)
        if b is None:
            return None
        if b.get("error_occurred"):
            row(name, "ERROR: " + b.get("error_message", ""), "", False)
            return None
        return b

    for n in (50000, 100000, 200000):
        b = get("BM_PacketSave/%d" % n)
        if b:
            r = b["ratio"]
            row("packet save %dk rows, x memcpy" % (n // 1000), "%.1f x" % r, "<= 15 x", r <= 15)
    for n in (50000, 100000, 200000):
        b = get("BM_PacketLoad/%d" % n)
        if b:
            r = b["ratio"]
            row("packet load %dk rows, x memcpy" % (n // 1000), "%.1f x" % r, "<= 15 x", r <= 15)
            s = b["free_share"]
            row("  freeing it, share of loading", "%.0f %%" % (100 * s), "<= 25 %", s <= 0.25)
    times = {}
    for n in (2000, 4000, 8000, 16000):
        b = get("BM_QuestionnaireLoad/%d" % n)
        if b:
            times[n] = b["real_time"]
            if n == 2000:
                r = b["ratio"]
                row("questionnaire 2,000 questions, x decoding", "%.2f x" % r, "<= 2 x", r <= 2)
    for n in (4000, 8000, 16000):
        if n in times and n // 2 in times:
            g = times[n] / times[n // 2]
            row("  growth %d -> %d questions" % (n // 2, n), "%.2f x" % g, "<= 2.2 x", g <= 2.2)
    names = ["scaled", "mixed", "logic", "chain", "ratio"]
    for i, label in enumerate(names):
        b = get("BM_ConditionParsedOnce/%d" % i)
        if b:
            r = b.get("ratio")
            row("condition %s pre-parsed, x muparser" % label,
                "%.1f x" % r if r else "no peer", "<= 8 x", (r <= 8) if r else None)
    for i, label in enumerate(names):
        b = get("BM_ConditionNumbersParsedOnce/%d" % i)
        if b:
            r = b.get("ratio")
            row("condition %s numbers in, x muparser (no opt.)" % label,
                "%.1f x" % r if r else "no peer", "<= 4 x", (r <= 4) if r else None)
    for i, label in enumerate(names):
        b = get("BM_ConditionFromText/%d" % i)
        if b:
            rate = b["items_per_second"] / 1e6
            r = b.get("ratio")
            peer = " (%.0f x muparser)" % (1 / r) if r else ""
            row("condition %s from text" % label, "%.2f M/s%s" % (rate, peer), ">= 1.5 M/s",
                rate >= 1.5)
    for n in (50000, 100000, 200000):
        b = get("BM_CsvSave/%d" % n)
        if b:
            f = b.get("times_faster")
            row("CSV writing %dk rows, x faster than pandas" % (n // 1000),
                "%.1f x" % f if f else "no pandas", ">= 3 x", (f >= 3) if f else None)
    for clients in (1, 16):
        b = get("BM_SampleList/%d" % clients)
        if b:
            r = b["of_peer"]
            row("sample list 20k rows, %d clients, of peer" % clients,
                "%.1f %% (%.1f/s; peer %.0f/s)" % (100 * r, b["answers/s"], b["peer/s"]),
                ">= 30 %", r >= 0.3)
    one, many = get("BM_SampleList/1"), get("BM_SampleList/16")
    if one and many:
        g = many["answers/s"] / one["answers/s"]
        row("  16 clients over 1 client", "%.1f x" % g, ">= 4 x", g >= 4)
    # Every answer built from the rows (a server keeping no answers): shown beside the
    # targets, which are for repeated requests.
    for clients in (1, 16):
        b = get("BM_SampleListUncached/%d" % clients)
        if b:
            r = b["of_peer"]
            row("  built every time, %d clients, of peer" % clients,
                "%.1f %% (%.1f/s, p50 %.0f ms)" % (100 * r, b["answers/s"], b["p50_ms"]),
                "(shown)", None)
    if not any(k.startswith("BM_SampleList") for k in runs):
        row("survey server sample list and logins", "not measured in this run", "", None)
    for clients in (1, 16):
        b = get("BM_Logins/%d" % clients)
        if b:
            row("logins, %d clients" % clients, "%.1f/s (%.1f/s refused busy)"
                % (b["logins/s"], b.get("refused/s", 0)), "(shown)", None)


if __name__ == "__main__":
    main()
