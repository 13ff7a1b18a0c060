"""The program's text files read back into arrays: results files (.res.txt),
spike files (.spk.txt) and burst files (.bst, .bst.txt)."""

import math


def _number(text):
    text = text.strip()
    return math.nan if text in ("-", "") else float(text)


class Results:
    """A results file (.res.txt) of a phase analysis, as numbers.

    ``datafile``, ``start`` (the "Start:" text), ``x1`` and ``x2`` (seconds),
    ``signals`` (the channel names, the reference first), ``reference``;
    ``cycles`` with the arrays ``start`` and ``frequency`` per cycle (NaN where
    the file shows "-"), and ``phases``: per channel name an array of shape
    (cycles, 2) with the phases of burst onset and offset (the reference has
    only its offset; NaN where the file shows "-"). A frequency analysis's
    file has no phases.
    """

    def __init__(self):
        self.datafile = ""
        self.start = ""
        self.x1 = math.nan
        self.x2 = math.nan
        self.signals = []
        self.reference = ""
        self.frequency_analysis = False
        self.cycles = Cycles([], [], [])
        self.phases = {}

    def __repr__(self):
        return "<tarvenholt.Results %s: %d cycles, reference %s, %s>" % (
            self.datafile, len(self.cycles), self.reference, ", ".join(self.phases))


class Cycles:
    """The reference's cycles: ``start`` (seconds), ``frequency`` (Hz) and
    ``period`` (seconds), NaN for a skipped cycle or one of no length, and
    ``skipped`` (bool, as the results file shows them), as arrays; and
    ``skip_reason``, as the series table gives it: "suspicious", "clipped"
    (the reference burst cut by the recording's edge, which the results
    file keeps) or "" for a used cycle."""

    def __init__(self, start, frequency, skipped, period=None, skip_reason=None):
        import numpy as np
        self.start = np.asarray(start, dtype=np.float64)
        self.frequency = np.asarray(frequency, dtype=np.float64)
        self.skipped = np.asarray(skipped, dtype=bool)
        if skip_reason is None:
            skip_reason = ["suspicious" if s else "" for s in self.skipped]
        self.skip_reason = np.asarray(skip_reason, dtype=object)
        with np.errstate(divide="ignore"):
            self.period = (np.asarray(period, dtype=np.float64) if period is not None
                           else 1 / self.frequency)

    def __len__(self):
        return len(self.start)

    def __repr__(self):
        return "<tarvenholt.Cycles: %d>" % len(self)


# The lines that head a results file, after its "Datafile:" line.
_HEADER_LINES = ("Start:", "Time range:", "Extracted Signals:", "This displays",
                 "Reference chan", "RefStartTime")


def _joined_names(path, datafiles):
    """The channel names and reference of a joined file: those of the first
    results file it joined, where that lies beside it."""
    import os
    for name in datafiles:
        first = os.path.join(os.path.dirname(os.path.abspath(path)), name)
        if os.path.isfile(first):
            try:
                part = read_results(first)
            except ValueError:
                continue
            return part.signals, part.reference
    return [], ""


def read_results(path):
    """Reads a results file (".res.txt") that the phase or frequency analysis
    wrote, or a file that joined such files (the concatenate command), into a
    :class:`Results`. A joined file names no channels: they are those of the
    first file it joined where that lies beside it, else "Signal0",
    "Signal1", ... as the results files number them. Raises ValueError for a
    file that is neither.

    >>> res = tarvenholt.read_results("exp07.abf.0.000-600.000.res.txt")
    >>> res.cycles.start, res.phases["LP"][:, 0]
    """
    import numpy as np
    with open(path, "r", newline=None, encoding="latin-1") as f:
        lines = [line.rstrip("\n") for line in f]
    res = Results()
    rows = []
    header = None
    datafiles = []
    in_datafiles = False
    for line in lines:
        if in_datafiles and line.strip() and not line.startswith(_HEADER_LINES):
            # A joined file lists every file it joined, one a line.
            datafiles.append(line.strip())
            continue
        in_datafiles = False
        if line.startswith("Datafile:"):
            res.datafile = line[len("Datafile:"):].strip()
            datafiles = [res.datafile]
            in_datafiles = True
        elif line.startswith("Start:"):
            res.start = line[len("Start:"):].strip()
        elif line.startswith("Time range:"):
            parts = line.replace("=", " ").split()
            res.x1 = float(parts[parts.index("X1") + 1])
            res.x2 = float(parts[parts.index("X2") + 1])
        elif line.startswith("Extracted Signals:"):
            res.signals = [p.split("=", 1)[1] for p in line.split(":", 1)[1].split()]
        elif line.startswith("This displays frequency analysis"):
            res.frequency_analysis = True
        elif line.startswith("Reference chan ="):
            res.reference = line.split("=", 1)[1].strip()
        elif line.startswith("RefStartTime"):
            header = [h.strip() for h in line.split(",")]
        elif header and line.strip() and (line[0].isdigit() or line[0] in "-."):
            rows.append(line)
    if header is None or header[:2] != ["RefStartTime", "RefFreq"]:
        raise ValueError("%s is not a results file: it has no RefStartTime,RefFreq line" % path)
    if len(header) == 2:
        res.frequency_analysis = True
    joined = len(datafiles) > 1 or (not res.signals and not res.reference
                                    and not res.frequency_analysis)
    if joined and not res.signals:
        res.signals, res.reference = _joined_names(path, datafiles)
        if not res.signals:
            count = 1 + sum(1 for h in header if h.startswith("PhaseOn"))
            res.signals = ["Signal%d" % i for i in range(count)]
            res.reference = res.signals[0]
        res.datafile = ", ".join(datafiles)
    if not res.signals and res.reference:
        res.signals = [res.reference]
    starts, freqs, skipped = [], [], []
    nsig = max(len(res.signals), 1)
    table = np.full((len(rows), 1 + 2 * nsig), np.nan)
    for i, line in enumerate(rows):
        cells = line.split(",")
        starts.append(_number(cells[0]))
        freqs.append(_number(cells[1]) if len(cells) > 1 else math.nan)
        skipped.append(len(cells) > 2 and cells[1].strip() == "-" and cells[2].strip() == "-")
        for k, cell in enumerate(cells[1:1 + table.shape[1]]):
            table[i, k] = _number(cell)
    res.cycles = Cycles(starts, np.array(freqs), skipped)
    if not res.frequency_analysis and header:
        ref = np.full((len(rows), 2), np.nan)
        ref[:, 1] = table[:, 1]
        res.phases[res.reference] = ref
        for r, name in enumerate(res.signals[1:], start=1):
            res.phases[name] = table[:, 2 * r:2 * r + 2].copy()
    return res


def _read_times(path, columns):
    import numpy as np
    header = {}
    values = []
    with open(path, "r", newline=None, encoding="latin-1") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            if "=" in line:
                key, value = line.split("=", 1)
                header[key.strip()] = value.strip()
            else:
                values.append([float(v) for v in line.split()[:columns]])
    return header, np.array(values, dtype=float).reshape(-1, columns)


def read_spikes(path):
    """Reads a spike file (".spk.txt"): its header lines (datafile, date,
    start, time) as a dict and the spike times in seconds as an array."""
    header, values = _read_times(path, 1)
    return header, values[:, 0]


def read_bursts(path):
    """Reads a burst file (".bst" or ".bst.txt"): its header lines as a dict
    and the bursts as an array of shape (bursts, 2): start and end in seconds."""
    return _read_times(path, 2)
