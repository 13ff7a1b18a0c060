"""The phase statistics of a series table, as the batch command writes them
beside it (NAME.phase-stats.csv and NAME.across.csv)."""

import collections
import csv
import math
import os

_BASE = ["recording", "recording_start", "cycle", "cycle_start", "series_time", "period",
         "channel", "phase_on", "phase_off", "burst_duration", "spikes", "spike_frequency",
         "skipped", "skip_reason"]
_STATS = ["period_mean", "period_sd", "period_cv", "frequency_mean", "phase_on_mean",
          "phase_on_sd", "phase_off_mean", "phase_off_sd", "phase_on_circ_mean", "phase_on_r",
          "phase_off_circ_mean", "phase_off_r", "duty_mean", "duty_sd", "latency_on_mean",
          "latency_on_sd", "latency_off_mean", "latency_off_sd", "latency_on_a", "latency_on_b",
          "latency_on_r2", "latency_off_a", "latency_off_b", "latency_off_r2"]
_MEASURES = ["period", "frequency", "phase_on", "phase_off", "duty", "latency_on", "latency_off"]

SeriesStats = collections.namedtuple("SeriesStats", ["phase_stats", "across"])
SeriesStats.__doc__ = """The phase statistics of a series: ``phase_stats`` (one row per
recording and channel) and ``across`` (one row per condition group and channel,
over preparations)."""


def _value(v):
    """A number of the table, or None where the field is empty."""
    if v is None or (isinstance(v, str) and v.strip() == ""):
        return None
    v = float(v)
    return None if math.isnan(v) else v


def _condition(v):
    """A condition's value; None where it is empty (pandas: NaN)."""
    if v is None or (isinstance(v, float) and math.isnan(v)) or v == "":
        return None
    return v


def _rows(table):
    """The table's columns and its rows as dicts."""
    if isinstance(table, (str, os.PathLike)):
        try:
            import pandas
        except ImportError:
            pass
        else:
            # The conditions' numbers as numbers, as tarvenholt.series gives
            # them; the values exactly as written (pandas' default parser can
            # miss the last digit).
            return _rows(pandas.read_csv(table, float_precision="round_trip"))
        with open(table, newline="", encoding="utf-8") as f:
            reader = csv.DictReader(f)
            return list(reader.fieldnames or []), list(reader)
    if hasattr(table, "to_dict") and hasattr(table, "columns"):
        return [str(c) for c in table.columns], table.to_dict("records")
    rows = list(table)
    if rows and not isinstance(rows[0], dict):
        raise TypeError("series_stats takes a series table: a DataFrame, a CSV file's name "
                        "or a list of dicts, not %r" % (table,))
    return (list(rows[0]) if rows else []), rows


def _mean(x):
    if not x:
        return None
    s = 0.0
    for v in x:
        s += v
    return s / len(x)


def _sd(x):
    if len(x) < 2:
        return None
    m = _mean(x)
    s = 0.0
    for v in x:
        s += (v - m) * (v - m)
    return math.sqrt(s / (len(x) - 1))


def _cv(x):
    s = _sd(x)
    return None if s is None or _mean(x) == 0 else s / _mean(x)


def _circular(phases):
    if not phases:
        return None, None
    c = s = 0.0
    for p in phases:
        c += math.cos(2 * math.pi * p)
        s += math.sin(2 * math.pi * p)
    c /= len(phases)
    s /= len(phases)
    r = math.hypot(c, s)
    if r == 0:
        return None, r
    mean = math.atan2(s, c) / (2 * math.pi)
    if mean < 0:
        mean += 1
    if mean >= 1:
        mean = 0.0
    return mean, r


def _fit(x, y):
    if len(x) < 2:
        return None, None, None
    mx, my = _mean(x), _mean(y)
    sxx = sxy = syy = 0.0
    for a, b in zip(x, y):
        sxx += (a - mx) * (a - mx)
        sxy += (a - mx) * (b - my)
        syy += (b - my) * (b - my)
    if sxx == 0:
        return None, None, None
    b = sxy / sxx
    return my - b * mx, b, (min(1.0, sxy * sxy / (sxx * syy)) if syy != 0 else None)


def _measures(cycles):
    return {"period": [c[0] for c in cycles],
            "frequency": [1.0 / c[0] for c in cycles],
            "phase_on": [c[1] for c in cycles],
            "phase_off": [c[2] for c in cycles],
            "duty": [c[3] / c[0] for c in cycles],
            "latency_on": [c[1] * c[0] for c in cycles],
            "latency_off": [c[2] * c[0] for c in cycles]}


def _phase_stats(cycles):
    m = _measures(cycles)
    on, off = _circular(m["phase_on"]), _circular(m["phase_off"])
    values = [_mean(m["period"]), _sd(m["period"]), _cv(m["period"]), _mean(m["frequency"]),
              _mean(m["phase_on"]), _sd(m["phase_on"]), _mean(m["phase_off"]),
              _sd(m["phase_off"]), on[0], on[1], off[0], off[1], _mean(m["duty"]),
              _sd(m["duty"]), _mean(m["latency_on"]), _sd(m["latency_on"]),
              _mean(m["latency_off"]), _sd(m["latency_off"]),
              *_fit(m["period"], m["latency_on"]), *_fit(m["period"], m["latency_off"])]
    return dict(zip(_STATS, values))


def _frame(columns, rows):
    out = {c: [row[c] for row in rows] for c in columns}
    try:
        import pandas
    except ImportError:
        return out
    return pandas.DataFrame(out, columns=columns)


def series_stats(table):
    """The phase statistics of a series table, equal to the files the batch
    command writes beside it: ``phase_stats`` (NAME.phase-stats.csv, one row
    per recording and channel) and ``across`` (NAME.across.csv, one row per
    condition group and channel, each preparation's cycles pooled), pandas
    DataFrames where pandas is installed, else dicts of columns; None where a
    value cannot be computed. The guide's series page defines every column.

    table: the series table, a DataFrame (``tarvenholt.series(...).table``),
    a list of its rows as dicts, or the name of its CSV file. Its columns
    after the table's own are the conditions; "preparation" names the animal.

    >>> s = tarvenholt.series(paths, reference="pdn.PD", conditions="conditions.csv")
    >>> stats, across = tarvenholt.series_stats(s.table)
    >>> stats[["recording", "channel", "latency_on_b", "latency_on_r2"]]
    """
    columns, rows = _rows(table)
    missing = [c for c in _BASE if c not in columns]
    if missing:
        raise ValueError("not a series table: no column " + ", ".join(missing))
    conditions = columns[len(_BASE):] if columns[:len(_BASE)] == _BASE else \
        [c for c in columns if c not in _BASE]
    groups = [c for c in conditions if c != "preparation"]

    # Each recording's channels in the table's order, each with one value per
    # used cycle it bursts in: the first row the table gives the cycle.
    cycles = {}
    condition_of = {}
    seen = set()
    for row in rows:
        recording, channel = str(row["recording"]), str(row["channel"])
        condition_of.setdefault(recording, {c: _condition(row[c]) for c in conditions})
        values = cycles.setdefault((recording, channel), [])
        key = (recording, int(float(row["cycle"])), channel)
        if key in seen:
            continue
        seen.add(key)
        period, on = _value(row["period"]), _value(row["phase_on"])
        if period is None or on is None or _value(row["skipped"]):
            continue
        values.append((period, on, _value(row["phase_off"]), _value(row["burst_duration"])))

    stats = []
    for (recording, channel), values in cycles.items():
        row = {"recording": recording, **condition_of[recording], "channel": channel,
               "n": len(values)}
        row.update(_phase_stats(values))
        stats.append(row)

    pooled = {}
    for (recording, channel), values in cycles.items():
        cond = condition_of[recording]
        group = tuple(cond[c] for c in groups)
        preparation = cond.get("preparation")
        who = (True, preparation) if preparation is not None else (False, recording)
        pooled.setdefault((group, channel), {}).setdefault(who, []).extend(values)
    # The groups in the order of their first recording, each one's channels
    # in the order they first appear in it.
    group_index = {}
    for key in pooled:
        group_index.setdefault(key[0], len(group_index))
    across = []
    for (group, channel), preparations in sorted(pooled.items(),
                                                 key=lambda item: group_index[item[0][0]]):
        means = {m: [] for m in _MEASURES}
        for values in preparations.values():
            if values:
                for m, x in _measures(values).items():
                    means[m].append(_mean(x))
        row = dict(zip(groups, group))
        row.update({"channel": channel, "preparations": len(means["period"])})
        for m in _MEASURES:
            row.update({m + "_mean": _mean(means[m]), m + "_sd": _sd(means[m]),
                        m + "_cv": _cv(means[m])})
        across.append(row)

    stats_columns = ["recording", *conditions, "channel", "n", *_STATS]
    across_columns = [*groups, "channel", "preparations",
                      *[m + s for m in _MEASURES for s in ("_mean", "_sd", "_cv")]]
    return SeriesStats(_frame(stats_columns, stats), _frame(across_columns, across))
