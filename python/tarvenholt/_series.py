"""The series table of many recordings, as the batch command's --table
writes it, run in this process."""

import json
import os
import tempfile

from . import _checks
from . import _core
from ._errors import Error


class Series:
    """The series table of a run: ``table`` (one row per cycle and unit) and
    ``summary`` (one row per recording and unit), pandas DataFrames where
    pandas is installed, else lists of dicts of the CSV's texts; ``run``: the
    table's JSON description as a dict; ``messages``: what the run said, one
    line each; ``failed``: whether a recording failed (the batch command's
    exit status 1). The columns are the table's own, whatever they are."""

    def __init__(self, table, summary, run, messages, failed):
        self.table = table
        self.summary = summary
        self.run = run
        self.messages = messages
        self.failed = failed

    def __repr__(self):
        return "<tarvenholt.Series: %d rows, %d summary rows>" % (len(self.table),
                                                                   len(self.summary))


def _read_csv(path):
    try:
        import pandas
    except ImportError:
        import csv
        with open(path, newline="", encoding="utf-8") as f:
            return list(csv.DictReader(f))
    return pandas.read_csv(path)


def _path(key, value):
    if not isinstance(value, (str, os.PathLike)):
        raise TypeError("%s takes a file name, not %r" % (key, value))
    return os.path.abspath(os.fspath(value))


def series(paths, settings=None, reference=None, suspicious="cancel", conditions=None,
           x1=None, x2=None, min_spikes=None):
    """Analyses a series of recordings as ``tarvenholt-batch --phase
    REFERENCE --table ...`` does, and returns its table and summary
    (a :class:`Series`), equal to the files the batch command writes.

    paths: the recordings (a list). settings: the settings file (default
    "Kelvoro.ini" of the current directory, as the batch command).
    reference: the reference unit ("pdn.PD", "PD" or "#N"). suspicious:
    "skip", "continue" or "cancel", the answer to every suspicious cycle.
    conditions: a CSV file of values per recording that the rows carry. x1,
    x2 (seconds) and min_spikes (one to three counts) as for
    :meth:`Recording.extract`. Raises :class:`tarvenholt.Error`, with the
    command's messages, when no recording could be analysed; ``failed`` tells
    when some could not.

    >>> s = tarvenholt.series(glob.glob("day3/*.abf"), settings="Kelvoro.ini",
    ...                       reference="pdn.PD", suspicious="skip")
    >>> s.table.groupby("channel").phase_on.mean()
    """
    if isinstance(paths, (str, bytes, os.PathLike)) or not hasattr(paths, "__iter__"):
        raise TypeError("paths takes a list of recordings, not %r" % (paths,))
    recordings = [_path("paths", p) for p in paths]
    if not recordings:
        raise ValueError("paths takes at least one recording")
    reference = _checks.text("reference", reference)
    suspicious = _checks.text("suspicious", suspicious)
    with tempfile.TemporaryDirectory(prefix="tarvenholt-series-") as tmp:
        args = ["--save-dir", tmp, "--save", "none", "--phase", reference,
                "--suspicious", suspicious, "--table", "series.csv"]
        if settings is not None:
            args += ["--settings", _path("settings", settings)]
        if conditions is not None:
            args += ["--conditions", _path("conditions", conditions)]
        if x1 is not None:
            args += ["--x1", repr(_checks.number("x1", x1))]
        if x2 is not None:
            args += ["--x2", repr(_checks.number("x2", x2))]
        if min_spikes is not None:
            counts = min_spikes if isinstance(min_spikes, (list, tuple)) else [min_spikes]
            args += ["--min-spikes", ",".join(str(_checks.integer("min_spikes", n))
                                              for n in counts)]
        status, _, err = _core._batch(args + ["--"] + recordings)
        messages = [line for line in err.splitlines() if line]
        table = os.path.join(tmp, "series.csv")
        if status == 2 or not os.path.isfile(table):
            raise Error("no series table: " + ("; ".join(messages) or "the run failed"))
        with open(os.path.join(tmp, "series.json"), encoding="utf-8") as f:
            run = json.load(f)
        if not any(r.get("status") == "analysed" for r in run.get("recordings", [])):
            raise Error("no recording of the series could be analysed: "
                        + ("; ".join(messages) or "the run failed"))
        return Series(_read_csv(table), _read_csv(os.path.join(tmp, "series.summary.csv")),
                      run, messages, status != 0)
