#!/usr/bin/env python3
"""Computes the phase statistics again from a series table's rows, with
Python's own statistics module, and checks every column of the
.phase-stats.csv, .across.csv and (where written) .q10.csv beside it.

    check_series_stats.py SAVE_DIR TABLE_NAME

Exit status 0 when everything agrees; an AssertionError names the first value
that does not.
"""
import cmath
import csv
import math
import os
import statistics
import sys

BASE = ["recording", "recording_start", "cycle", "cycle_start", "series_time", "period",
        "channel", "phase_on", "phase_off", "burst_duration", "spikes", "spike_frequency",
        "skipped", "skip_reason"]
STATS = ["n", "period_mean", "period_sd", "period_cv", "frequency_mean", "phase_on_mean",
         "phase_on_sd", "phase_off_mean", "phase_off_sd", "phase_on_circ_mean", "phase_on_r",
         "phase_off_circ_mean", "phase_off_r", "duty_mean", "duty_sd", "latency_on_mean",
         "latency_on_sd", "latency_off_mean", "latency_off_sd", "latency_on_a", "latency_on_b",
         "latency_on_r2", "latency_off_a", "latency_off_b", "latency_off_r2"]
MEASURES = ["period", "frequency", "phase_on", "phase_off", "duty", "latency_on", "latency_off"]


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.DictReader(f)
        return reader.fieldnames, list(reader)


def sd(x):
    return statistics.stdev(x) if len(x) > 1 else None


def cv(x):
    s = sd(x)
    return s / statistics.fmean(x) if s is not None and statistics.fmean(x) != 0 else None


def circular(phases):
    if not phases:
        return None, None
    z = sum(cmath.exp(2j * math.pi * p) for p in phases) / len(phases)
    return (cmath.phase(z) / (2 * math.pi)) % 1.0 if abs(z) > 0 else None, abs(z)


def line(x, y):
    try:
        a_b = statistics.linear_regression(x, y)
    except statistics.StatisticsError:  # fewer than two, or x constant
        return None, None, None
    try:
        r2 = statistics.correlation(x, y) ** 2
    except statistics.StatisticsError:  # y constant
        r2 = None
    return a_b.intercept, a_b.slope, r2


def measures(cycles):
    """Per measure, the values of the cycles (period, phase on, off, duration)."""
    return {"period": [c[0] for c in cycles],
            "frequency": [1 / c[0] for c in cycles],
            "phase_on": [c[1] for c in cycles],
            "phase_off": [c[2] for c in cycles],
            "duty": [c[3] / c[0] for c in cycles],
            "latency_on": [c[1] * c[0] for c in cycles],
            "latency_off": [c[2] * c[0] for c in cycles]}


def expected_stats(cycles):
    m = measures(cycles)
    mean = lambda x: statistics.fmean(x) if x else None
    on_circ, on_r = circular(m["phase_on"])
    off_circ, off_r = circular(m["phase_off"])
    on_line = line(m["period"], m["latency_on"])
    off_line = line(m["period"], m["latency_off"])
    values = [len(cycles), mean(m["period"]), sd(m["period"]), cv(m["period"]), mean(m["frequency"]),
              mean(m["phase_on"]), sd(m["phase_on"]), mean(m["phase_off"]), sd(m["phase_off"]),
              on_circ, on_r, off_circ, off_r, mean(m["duty"]), sd(m["duty"]),
              mean(m["latency_on"]), sd(m["latency_on"]), mean(m["latency_off"]),
              sd(m["latency_off"]), *on_line, *off_line]
    return dict(zip(STATS, values))


def check(written, want, what, circ=False):
    if want is None:
        assert written == "", f"{what}: {written!r}, expected empty"
        return
    assert written != "", f"{what}: empty, expected {want}"
    got = float(written)
    d = abs(got - want)
    if circ:
        d = min(d, 1 - d)
    assert d <= 1e-9 * max(1.0, abs(want)), f"{what}: {got} against {want}"


def main(save_dir, table_name):
    stem = table_name[:-4] if table_name.endswith(".csv") and len(table_name) > 4 else table_name
    header, rows = read_csv(os.path.join(save_dir, table_name))
    assert header[:len(BASE)] == BASE, header
    conditions = header[len(BASE):]
    group_columns = [c for c in conditions if c != "preparation"]

    # One value per recording, cycle and channel: the first row the table gives.
    cycles, condition_of, seen, frequencies = {}, {}, set(), {}
    for row in rows:
        rec, channel = row["recording"], row["channel"]
        condition_of.setdefault(rec, {c: row[c] for c in conditions})
        cycles.setdefault((rec, channel), [])
        if row["skipped"] == "0" and row["period"] != "":
            frequencies.setdefault(rec, {})[row["cycle"]] = 1 / float(row["period"])
        if (rec, row["cycle"], channel) in seen:
            continue
        seen.add((rec, row["cycle"], channel))
        if row["skipped"] != "0" or row["period"] == "" or row["phase_on"] == "":
            continue
        cycles[(rec, channel)].append((float(row["period"]), float(row["phase_on"]),
                                       float(row["phase_off"]), float(row["burst_duration"])))

    header, stats = read_csv(os.path.join(save_dir, stem + ".phase-stats.csv"))
    assert header == ["recording", *conditions, "channel", *STATS], header
    assert len(stats) == len(cycles), (len(stats), len(cycles))
    for row in stats:
        key = (row["recording"], row["channel"])
        assert key in cycles, key
        for c in conditions:
            assert row[c] == condition_of[key[0]][c], (key, c)
        want = expected_stats(cycles[key])
        assert row["n"] == str(want["n"]), (key, row["n"], want["n"])
        for column in STATS[1:]:
            check(row[column], want[column], f"{key} {column}", circ="circ" in column)

    # Across preparations: each preparation's cycles in a condition group pooled.
    pooled = {}
    for (rec, channel), values in cycles.items():
        cond = condition_of[rec]
        group = tuple(cond[c] for c in group_columns)
        preparation = ("p", cond["preparation"]) if cond.get("preparation") else ("r", rec)
        pooled.setdefault((group, channel), {}).setdefault(preparation, []).extend(values)
    header, across = read_csv(os.path.join(save_dir, stem + ".across.csv"))
    assert header == [*group_columns, "channel", "preparations",
                      *[m + s for m in MEASURES for s in ("_mean", "_sd", "_cv")]], header
    assert len(across) == len(pooled), (len(across), len(pooled))
    for row in across:
        key = (tuple(row[c] for c in group_columns), row["channel"])
        means = {m: [] for m in MEASURES}
        for values in pooled[key].values():
            if values:
                for m, x in measures(values).items():
                    means[m].append(statistics.fmean(x))
        assert row["preparations"] == str(len(means["period"])), (key, row["preparations"])
        for m, x in means.items():
            check(row[m + "_mean"], statistics.fmean(x) if x else None, f"{key} {m}_mean")
            check(row[m + "_sd"], sd(x), f"{key} {m}_sd")
            check(row[m + "_cv"], cv(x), f"{key} {m}_cv")

    q10_path = os.path.join(save_dir, stem + ".q10.csv")
    q10_rows = 0
    if "temperature" in conditions:
        header, q10 = read_csv(q10_path)
        assert header == ["preparation", "temperatures", "q10"], header
        points = {}
        for rec, cond in condition_of.items():
            name = cond.get("preparation") or rec
            points.setdefault(name, [])
            if cond["temperature"].strip() != "" and rec in frequencies:
                f = statistics.fmean(frequencies[rec].values())
                points[name].append((float(cond["temperature"]), math.log(f)))
        assert sorted(r["preparation"] for r in q10) == sorted(points), (q10, points)
        for row in q10:
            p = points[row["preparation"]]
            temperatures = {t for t, _ in p}
            assert row["temperatures"] == str(len(temperatures)), row
            want = None
            if len(temperatures) > 1:
                want = math.exp(10 * statistics.linear_regression([t for t, _ in p],
                                                                  [y for _, y in p]).slope)
            check(row["q10"], want, f"q10 of {row['preparation']}")
        q10_rows = len(q10)
    else:
        assert not os.path.exists(q10_path), q10_path
    print(f"phase-stats rows: {len(stats)}\nacross rows: {len(across)}\nq10 rows: {q10_rows}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
