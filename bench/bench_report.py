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
            name = re.sub(r"/iterations:\d+$", "", name)
            runs[name] = b
    return runs


def row(path, measured, target, ok):
    mark = "yes" if ok else ("--" if ok is None else "NO")
    print("%-52s %-26s %-16s %s" % (path, measured, target, mark))


def designer(get):
    """A large project: seeding it on the server, opening and saving it in the designer."""
    sizes = (2000, 4000, 8000, 16000)
    rows = [
        ("BM_DemoSeeding", "seeding a demo file", None, 2.3),
        ("BM_DesignerOpen", "opening in the designer", 2000, 2.3),
        ("BM_DesignerSave", "saving (F3 until uploaded)", 1500, 2.3),
    ]
    for name, label, limit, growth in rows:
        times = {}
        for n in sizes:
            b = get("%s/%d" % (name, n))
            if b:
                times[n] = b["real_time"]
        if not times:
            continue
        for n in sizes:
            if n not in times:
                continue
            target, ok = "(shown)", None
            if limit is not None and n == 16000:
                target, ok = "<= %.1f s" % (limit / 1000), times[n] <= limit
            row("%s, %s questions" % (label, "{:,}".format(n)), "%.2f s" % (times[n] / 1000),
                target, ok)
        for n in sizes[1:]:
            if n in times and n // 2 in times:
                g = times[n] / times[n // 2]
                row("  growth %d -> %d questions" % (n // 2, n), "%.2f x" % g,
                    "<= %.1f x" % growth, g <= growth)
    memory = {}
    for n in sizes:
        b = get("BM_DesignerOpen/%d" % n)
        if b and b.get("rss_mb"):
            memory[n] = b["rss_mb"]
            row("designer resident after opening %s questions" % "{:,}".format(n),
                "%.0f MB" % memory[n], "(shown)", None)
    for n in sizes[1:]:
        if n in memory and n // 2 in memory:
            g = memory[n] / memory[n // 2]
            row("  growth %d -> %d questions" % (n // 2, n), "%.2f x" % g, "<= 2.2 x", g <= 2.2)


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
            if n in (2000, 16000):
                r = b["ratio"]
                limit = 4.5 if n == 2000 else 3.5
                row("questionnaire %s questions, x decoding" % "{:,}".format(n), "%.2f x" % r,
                    "<= %.1f x" % limit, r <= limit)
    for n in (4000, 8000, 16000):
        if n in times and n // 2 in times:
            g = times[n] / times[n // 2]
            row("  growth %d -> %d questions" % (n // 2, n), "%.2f x" % g, "<= 2.2 x", g <= 2.2)
    if 2000 in times and 16000 in times:
        g = (times[16000] / 16000) / (times[2000] / 2000)
        row("  time per question, 16,000 over 2,000", "%.2f x" % g, "<= 1.5 x", g <= 1.5)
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
    for i, label in enumerate(names):
        b = get("BM_ConditionFromTextMissed/%d" % i)
        if b:
            rate = b["items_per_second"] / 1e6
            r = b.get("ratio")
            peer = " (%.0f x muparser)" % (1 / r) if r else ""
            row("condition %s from text, cache missed" % label, "%.2f M/s%s" % (rate, peer),
                ">= 1.5 M/s", rate >= 1.5)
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
    # Every answer built from the rows (the first request after any change of the list),
    # beside a peer that runs the same SELECT through the SQLite C API.
    for clients in (1, 16):
        b = get("BM_SampleListUncached/%d" % clients)
        if b:
            r = b["of_peer"]
            row("sample list built fresh, %d clients, of SQLite peer" % clients,
                "%.1f %% (%.1f/s; peer %.1f/s)" % (100 * r, b["answers/s"], b["peer/s"]),
                ">= 50 %", r >= 0.5)
    b = get("BM_Frequency")
    if b:
        row("frequency, %.1f M answer rows (SQLite)" % (b["answer_rows"] / 1e6),
            "%.1f ms" % b["ms"], "<= 50 ms", b["ms"] <= 50)
        row("  other answers doubled (%.1f M -> %.1f M)"
            % (b["answer_rows"] / 2e6, b["answer_rows"] / 1e6), "%.2f x" % b["growth"],
            "<= 1.2 x", b["growth"] <= 1.2)
    designer(get)
    if not any(k.startswith("BM_SampleList") for k in runs):
        row("survey server sample list and logins", "not measured in this run", "", None)
    for clients in (1, 16):
        b = get("BM_Logins/%d" % clients)
        if b:
            row("logins, %d clients" % clients, "%.1f/s (%.1f/s refused busy)"
                % (b["logins/s"], b.get("refused/s", 0)), "(shown)", None)


if __name__ == "__main__":
    main()
