#!/usr/bin/env python3
"""Reads a series table as a user would (Python's csv module, then pandas with
no options where it is installed) and checks every value against the results
(.res.txt) and statistics (.sta.txt) files of the same run.

    check_series_table.py SAVE_DIR TABLE_NAME

Exit status 0 when everything agrees; an AssertionError names the first value
that does not.
"""
import csv
import datetime
import glob
import json
import math
import os
import re
import sys

BASE = ["recording", "recording_start", "cycle", "cycle_start", "series_time", "period",
        "channel", "phase_on", "phase_off", "burst_duration", "spikes", "spike_frequency",
        "skipped", "skip_reason"]


def close(a, b, tolerance, what):
    assert abs(a - b) <= tolerance, f"{what}: {a} against {b} (tolerance {tolerance})"


def number(text):
    return float(text) if text != "" else None


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.DictReader(f)
        return reader.fieldnames, list(reader)


def only(pattern):
    found = glob.glob(pattern)
    assert len(found) == 1, f"{pattern}: {found}"
    return found[0]


def read_results(path):
    with open(path, newline="", encoding="ascii") as f:
        lines = f.read().split("\r\n")
    assert lines[-1] == "", "the results file ends with a line end"
    lines = lines[:-1]
    names = re.findall(r"Signal\d+=(\S+) ", lines[3])
    return {"datafile": lines[0][len("Datafile: "):], "start": lines[1][len("Start: "):],
            "names": names, "rows": [line.split(",") for line in lines[6:]]}


STAT_LINES = [("phase_on", r"Phase On: +(\S+) +\+-(\S+)"),
              ("phase_off", r"Phase Off: +(\S+) +\+-(\S+)"),
              ("burst_duration", r"Burst Duration: +(\S+) +\+-(\S+) sec"),
              ("spike_frequency", r"Spiking Frequency: +(\S+) +\+-(\S+) Hz"),
              ("spikes", r"Spikes/Burst: +(\S+) +\+-(\S+)")]


def unit_of(channel):
    """The unit part of a table's "nerve.unit" (".chN" of a second one dropped)."""
    return re.sub(r"\.ch\d+$", "", channel).rsplit(".", 1)[-1]


def read_statistics(path):
    with open(path, newline="", encoding="ascii") as f:
        text = f.read().replace("\r\n", "\n")
    sections = re.split(r"\n(?=Reference Channel '|Channel ')", text)
    head = sections[0]
    stats = []
    for section in sections[1:]:
        name = re.match(r"(?:Reference )?Channel '([^']*)':", section).group(1)
        entry = {}
        for key, pattern in STAT_LINES:
            m = re.search(pattern, section)
            entry[key] = (float(m.group(1)), float(m.group(2)))
        m = re.search(r"(?:Bursts Detected|Bursts Used): (\d+)", section)
        entry["bursts"] = int(m.group(1))
        entry["single"] = "Single spike bursts were detected" in section
        m = re.search(r"Cycle Duration: (\S+)  \+-(\S+) sec", section)
        if m:
            entry["period"] = (float(m.group(1)), float(m.group(2)))
            m = re.search(r"Cycle Frequency: (\S+)  \+-(\S+) Hz", section)
            entry["cycle_frequency"] = (float(m.group(1)), float(m.group(2)))
        stats.append((name, entry))
    return head, stats


def mean_sd(values):
    n = len(values)
    mean = sum(values) / n
    return mean, math.sqrt(abs(sum(v * v for v in values) / n - mean * mean))


def main():
    save_dir, table_name = sys.argv[1], sys.argv[2]
    table_path = os.path.join(save_dir, table_name)
    stem = table_path[:-4] if table_path.endswith(".csv") else table_path
    summary_path, json_path = stem + ".summary.csv", stem + ".json"
    with open(table_path, "rb") as f:
        raw = f.read()
    assert b"\r" not in raw, "LF line ends only"
    raw.decode("utf-8")

    header, rows = read_csv(table_path)
    assert header[:len(BASE)] == BASE, header
    conditions_columns = header[len(BASE):]
    with open(json_path, encoding="utf-8") as f:
        run = json.load(f)
    conditions = {}
    if run["conditions"] is not None:
        _, condition_rows = read_csv(run["conditions"]["path"])
        conditions = {r["recording"]: r for r in condition_rows}

    # Recordings in the order of their starts; series_time from the earliest.
    by_recording = {}
    for row in rows:
        by_recording.setdefault(row["recording"], []).append(row)
    names = list(by_recording)
    assert len(names) == len({r["recording"] for r in rows}), "each recording's rows together"
    starts = [datetime.datetime.fromisoformat(by_recording[n][0]["recording_start"]) for n in names]
    assert starts == sorted(starts), f"recordings not in start order: {names}"
    origin = min(starts)
    assert run["series_start"] == origin.isoformat(timespec="milliseconds")
    statuses = {r["recording"]: r for r in run["recordings"]}

    checked = 0
    skipped_cycles = 0
    _, summary_rows = read_csv(summary_path)
    summary = {(r["recording"], r["channel"]): r for r in summary_rows}
    for name, start in zip(names, starts):
        recording_rows = by_recording[name]
        assert statuses[name]["status"] == "analysed"
        assert statuses[name]["rows"] == len(recording_rows)
        offset = (start - origin).total_seconds()
        for row in recording_rows:
            assert row["recording_start"] == recording_rows[0]["recording_start"]
            close(float(row["series_time"]), float(row["cycle_start"]) + offset, 1e-9, "series_time")
            expected = conditions.get(name, {})
            for column in conditions_columns:
                assert row[column] == expected.get(column, ""), (name, column)
        # Cycles, and each channel's bursts in cycle order.
        cycles = {}
        bursts = {}
        table_channels = []
        for row in recording_rows:
            c = int(row["cycle"])
            cycles.setdefault(c, row)
            assert row["cycle_start"] == cycles[c]["cycle_start"] and row["skipped"] == cycles[c]["skipped"]
            assert row["skip_reason"] == cycles[c]["skip_reason"]
            assert (row["skipped"] == "0") == (row["skip_reason"] == ""), row
            if c == 0 and row["channel"] not in table_channels:
                table_channels.append(row["channel"])
            if row["burst_duration"] != "":
                bursts.setdefault(row["channel"], []).append(row)
        assert sorted(cycles) == list(range(len(cycles)))
        skipped_cycles += sum(cycles[c]["skipped"] == "1" for c in cycles)
        clipped = any(cycles[c]["skip_reason"] == "clipped" for c in cycles)

        results = read_results(only(os.path.join(save_dir, name + ".*.res.txt")))
        assert results["datafile"] == name
        assert results["start"] == f"{start.hour * 3600 + start.minute * 60 + start.second}.{start.microsecond // 100000}"
        # The results file names units alone; the table "nerve.unit", in the same order.
        assert [unit_of(t) for t in table_channels[:len(results["names"])]] == results["names"], \
            (table_channels, results["names"])
        channels = table_channels[:len(results["names"])]
        assert len(results["rows"]) == len(cycles) - 1, (len(results["rows"]), len(cycles))
        used = 0
        for j, fields in enumerate(results["rows"]):
            cycle = cycles[j]
            close(float(fields[0]), float(cycle["cycle_start"]), 0.0005 + 1e-9, f"{name} RefStartTime {j}")
            if cycle["skip_reason"] == "clipped":
                continue  # in the results, left out of the table
            if cycle["skipped"] == "1":
                assert [f.strip() for f in fields[1:]] == ["-"] * (2 * len(channels)), fields
                continue
            period = float(cycle["period"])
            close(float(fields[1]), 1 / period, 0.0005 + 1e-6, f"{name} RefFreq {j}")
            reference = bursts[channels[0]][used]
            assert int(reference["cycle"]) == j
            close(float(fields[2]), float(reference["phase_off"]), 0.0005 + 1e-6, f"{name} RefPhaseOff {j}")
            checked += 3
            # Column r of row u holds channel r's u-th burst, whichever cycle it is in.
            for r, channel in enumerate(channels[1:], start=1):
                on, off = fields[1 + 2 * r].strip(), fields[2 + 2 * r].strip()
                mine = bursts.get(channel, [])
                if used >= len(mine):
                    assert (on, off) == ("-", "-"), (name, j, channel, on, off)
                    continue
                burst = mine[used]
                own = cycles[int(burst["cycle"])]
                if burst["phase_on"] == "":
                    continue  # in the last cycle, which has no period of its own
                scale = float(own["period"]) / period
                close(float(on), float(burst["phase_on"]) * scale, 0.0005 + 1e-5, f"{name} {channel} on {j}")
                close(float(off), float(burst["phase_off"]) * scale, 0.0005 + 1e-5, f"{name} {channel} off {j}")
                checked += 2
            used += 1

        head, stats = read_statistics(only(os.path.join(save_dir, name + ".*.sta.txt")))
        assert f"Raw Data File: '{name}'" in head
        assert [name for name, _ in stats] == results["names"]
        stats = dict(zip(channels, (entry for _, entry in stats)))
        periods = [float(cycles[c]["period"]) for c in cycles
                   if cycles[c]["skipped"] == "0" and cycles[c]["period"] != ""]
        for channel in channels:
            s = summary[(name, channel)]
            st = stats[channel]
            assert s["recording_start"] == recording_rows[0]["recording_start"]
            assert s["reference"] == channels[0]
            assert int(s["bursts"]) == len(bursts.get(channel, []))
            assert int(s["period_count"]) == len(periods)
            # The table's periods are differences of cycle starts (the sample interval in
            # seconds as a 32-bit number, as RefStartTime); the report's are samples times
            # the interval in milliseconds / 1000: they part in the eighth digit.
            close(float(s["period_mean"]), mean_sd(periods)[0], 1e-7, "period from the table")
            # The table's bursts make the summary's statistics.
            mine = bursts.get(channel, [])
            for key in ["burst_duration", "spikes", "spike_frequency"]:
                mean, sd = mean_sd([float(b[key]) for b in mine])
                close(mean, float(s[key + "_mean"]), 1e-6 * max(1.0, abs(mean)), f"{channel} {key} mean")
                close(sd, float(s[key + "_sd"]), 1e-6 * max(1.0, abs(mean)), f"{channel} {key} SD")
            if clipped:
                continue  # the statistics file keeps a clipped cycle, the summary leaves it out
            assert st["bursts"] == int(s["bursts"])
            assert int(s["single_spike_bursts"]) == int(st["single"])
            ref = stats[channels[0]]
            close(float(s["period_mean"]), ref["period"][0], 0.0005 + 1e-9, "period")
            close(float(s["period_sd"]), ref["period"][1], 0.0005 + 1e-9, "period SD")
            close(float(s["cycle_frequency"]), ref["cycle_frequency"][0], 0.0005 + 1e-9, "frequency")
            close(float(s["cycle_frequency_sd"]), ref["cycle_frequency"][1], 0.0005 + 1e-9, "frequency SD")
            # The report's digits: %3.2f and %.3f, %3.1f and %.1f.
            for key, (mean_digits, sd_digits) in [("phase_on", (2, 3)), ("phase_off", (2, 3)),
                                                 ("burst_duration", (2, 3)),
                                                 ("spike_frequency", (1, 1)), ("spikes", (1, 1))]:
                mean, sd = float(s[key + "_mean"]), float(s[key + "_sd"])
                close(mean, st[key][0], 0.5 * 10 ** -mean_digits + 1e-9, f"{name} {channel} {key}")
                close(sd, st[key][1], 0.5 * 10 ** -sd_digits + 1e-9, f"{name} {channel} {key} SD")
                checked += 2
    assert len(summary_rows) == sum(len(read_results(only(os.path.join(save_dir, n + ".*.res.txt")))["names"])
                                    for n in names)

    try:
        import pandas
    except ImportError:
        pandas_note = "not installed, skipped"
    else:
        df = pandas.read_csv(table_path)
        assert list(df.columns) == header
        assert len(df) == len(rows)
        for column in ["cycle", "skipped"]:
            assert str(df[column].dtype) == "int64", (column, df[column].dtype)
        for column in ["cycle_start", "series_time", "period", "phase_on", "phase_off",
                       "burst_duration", "spikes", "spike_frequency"]:
            assert str(df[column].dtype) == "float64", (column, df[column].dtype)
            for value, text in zip(df[column], (r[column] for r in rows)):
                if text == "":
                    assert math.isnan(value)
                else:
                    assert math.isclose(value, float(text), rel_tol=1e-15, abs_tol=0.0), (column, text, value)
        starts = pandas.to_datetime(df["recording_start"])
        assert (starts.diff().dropna() >= pandas.Timedelta(0)).all()
        sdf = pandas.read_csv(summary_path)
        assert len(sdf) == len(summary_rows)
        assert str(sdf["bursts"].dtype) == "int64"
        pandas_note = f"read {len(df)} rows, {len(sdf)} summary rows, pandas {pandas.__version__}"
    print(f"recordings: {len(names)}, rows: {len(rows)}, values checked against the files: {checked}")
    print(f"skipped cycles: {skipped_cycles}")
    print(f"pandas: {pandas_note}")


if __name__ == "__main__":
    main()
