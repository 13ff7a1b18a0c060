"""Tarvenholt's recordings, spike and burst detection and phase analysis in
Python.

The numbers are the program's own: the same readers, the same extraction and
the same phase analysis as ``tarvenholt-batch`` runs, so they equal what the
program writes into its spike, burst, results and statistics files.

>>> import tarvenholt as tv
>>> rec = tv.open("exp07.abf")
>>> rec.names, rec.rate, rec.duration
>>> res = rec.extract(settings="Kelvoro.ini")
>>> res["lvn.LP"].spikes, res["LP"].bursts
>>> ph = rec.phase(reference="PD", suspicious="skip")
>>> ph.cycles.start, ph.phases["lvn.LP"], ph.statistics["LP"]
>>> block = rec.to_neo()
"""

import builtins as _builtins
import datetime as _datetime
import os as _os

from ._errors import Error
from . import _core
from ._files import Cycles, Results, read_bursts, read_results, read_spikes

__all__ = ["open", "Recording", "Extraction", "Unit", "Phase", "Cycles", "Results",
           "Error", "read_results", "read_spikes", "read_bursts"]

# Per-channel parameters of extract(channels=...) and their settings-file keys.
_CHANNEL_KEYS = {
    "max_isi": "MaxISI", "min_bd": "MinBD", "min_spikes": "MinSpikes", "min_isi": "MinISI",
    "ideal_spike_width": "IdealSpikeWidth", "max_spikes": "MaxSpikes",
    "double_thresh": "DoubleThresh", "missing_thresh": "MissingThresh",
    "ic_checked": "ICChecked", "vd_checked": "VDChecked", "ahead": "Ahead", "behind": "Behind",
    "y_gain": "yGain", "y_offset": "yOffset", "thresh_lock": "ThreshLock",
}


def open(path, rate=None):  # noqa: A001 (the module's verb, as in the issue's examples)
    """Opens a recording as the program's open command reads it.

    path: an ABF file (version 1 or 2), an SCP file (".scp") or a text
    recording (".tap", ".asc", ".txt"); a file that begins with "ABF" is read
    as ABF whatever its name. rate: the sampling rate in Hz of a text
    recording (the program's question; default 2500).

    Returns a :class:`Recording`, which holds its own samples: it stays valid
    when further recordings are opened. Raises :class:`tarvenholt.Error` with
    the program's message when the file cannot be read.

    >>> rec = tarvenholt.open("exp07.abf")
    >>> rec.names
    ['lvn', 'pdn', 'pyn', 'mvn']
    """
    # Absolute, as the program's file dialog gives paths.
    return Recording(_core.open(_os.path.abspath(_os.fspath(path)), rate), rate)


class Unit:
    """One spike channel of an extraction: ``nerve`` (its raw channel), ``unit``
    (the spike channel's own name), ``name`` ("nerve.unit"), ``spikes`` (times
    in seconds), ``bursts`` (array of shape (bursts, 2), start and end in
    seconds), both as the spike and burst files hold them, and the same as
    sample indices in ``spike_samples`` and ``burst_samples``."""

    def __init__(self, d):
        import numpy as np
        self.nerve = d["nerve"]
        self.unit = d["unit"]
        self.name = "%s.%s" % (self.nerve, self.unit)
        self.spikes = d["spikes"]
        self.spike_samples = d["spike_samples"]
        self.bursts = np.column_stack([d["burst_starts"], d["burst_ends"]]).reshape(-1, 2)
        self.burst_samples = np.column_stack(
            [d["burst_start_samples"], d["burst_end_samples"]]).reshape(-1, 2)

    def __repr__(self):
        return "<tarvenholt.Unit %s: %d spikes, %d bursts>" % (
            self.name, len(self.spikes), len(self.bursts))


def _keyed(items):
    """items keyed "nerve.unit" (a second one of the same names gets
    ".chSLOT" as its files do) and by the unit alone where that is unique."""
    out = {}
    units = {}
    for slot, item in items:
        key = item.name
        if key in out:
            key = "%s.ch%d" % (key, slot)
        out[key] = item
        units.setdefault(item.unit, []).append(item)
    for unit, found in units.items():
        if len(found) == 1 and unit not in out:
            out[unit] = found[0]
    return out


class Extraction(dict):
    """The spike channels of an extraction, keyed "nerve.unit" and by the unit
    alone where it is unique; each a :class:`Unit`. ``x1`` and ``x2`` are the
    analysis range, ``messages`` the program's messages as (title, text)."""

    def __init__(self, d):
        units = [(c["slot"], Unit(c)) for c in d["channels"]]
        super().__init__(_keyed(units))
        self.units = [u for _, u in units]
        self.x1 = d["x1"]
        self.x2 = d["x2"]
        self.messages = list(d["messages"])

    def __repr__(self):
        return "<tarvenholt.Extraction: %s>" % ", ".join(u.name for u in self.units)


class _PhaseChannel:
    def __init__(self, c):
        self.nerve = c["nerve"]
        self.unit = c["unit"]
        self.name = "%s.%s" % (self.nerve, self.unit)


class Phase:
    """A phase analysis, with the numbers of its results and statistics files.

    ``cycles``: the reference's cycles (:class:`Cycles`: ``start`` in seconds,
    ``frequency`` in Hz, ``skipped``), one per line of the results file.
    ``phases``: per channel (keyed "nerve.unit", and by the unit where unique)
    an array of shape (cycles, 2), the phases of burst onset and offset in
    each cycle, NaN where the results file shows "-" (the reference has only
    its offset). ``statistics``: per channel a dict of (mean, sd) pairs
    ``phase_on``, ``phase_off``, ``burst_duration`` (s), ``spiking_frequency``
    (Hz), ``spikes_per_burst``, and ``bursts`` (used) and
    ``single_spike_bursts``; ``statistics["cycle"]`` holds the reference's
    ``duration`` (s) and ``frequency`` (Hz). ``reference``, ``x1``, ``x2``,
    ``datafile``, ``start`` as the files head them; ``suspicious``: the
    suspicious-cycle questions answered; ``extraction``: the extraction the
    analysis ran on.
    """

    def __init__(self, d, extraction):
        import numpy as np
        self.extraction = extraction
        self.datafile = d["datafile"]
        self.start = d["start"]
        self.x1 = d["x1"]
        self.x2 = d["x2"]
        self.cycles = Cycles(d["cycle_starts"], d["frequency"], d["skipped"])
        self.suspicious = list(d["suspicious"])
        chans = [(c["slot"], _PhaseChannel(c), c) for c in d["channels"]]
        self.reference = chans[0][1].name if chans else ""
        self.channels = [ch.name for _, ch, _ in chans]
        keyed = _keyed([(slot, ch) for slot, ch, _ in chans])
        by_name = {id(ch): c for _, ch, c in chans}
        self.phases = {k: np.column_stack([by_name[id(ch)]["phase_on"],
                                           by_name[id(ch)]["phase_off"]]).reshape(-1, 2)
                       for k, ch in keyed.items()}
        self.statistics = {k: dict(by_name[id(ch)]["statistics"]) for k, ch in keyed.items()}
        self.statistics["cycle"] = {"duration": d["cycle_duration"],
                                    "frequency": d["cycle_frequency"]}

    def __repr__(self):
        return "<tarvenholt.Phase: reference %s, %d cycles, %s>" % (
            self.reference, len(self.cycles), ", ".join(self.channels))


def _settings_text(names, channels):
    """A settings file with the given per-channel parameters (the program's
    defaults elsewhere)."""
    lines = ["Tarvenholt python settings", "", "[Global Defaults]", ""]
    by_index = {}
    for key, params in channels.items():
        if isinstance(key, int):
            index = key
        elif key in names:
            index = names.index(key)
        else:
            raise KeyError("no channel %r in the recording (%s)" % (key, ", ".join(names)))
        if not 0 <= index < len(names):
            raise KeyError("no channel %d in the recording" % index)
        by_index[index] = dict(params)
    for index in range(len(names)):
        params = by_index.get(index, {})
        thresholds = [int(t) for t in params.pop("thresholds", [])]
        regions = [int(r) for r in params.pop("regions", [])]
        units = [str(u) for u in params.pop("units", [])]
        if len(thresholds) > 3:
            raise ValueError("at most three thresholds a channel")
        if len(regions) > 4 or len(units) > 4:
            raise ValueError("at most four regions and units a channel")
        lines.append("[Channel %d]" % index)
        lines.append("NumThresholds = %d" % len(thresholds))
        lines.append("Thresholds = " + " ".join(str(t) for t in (thresholds + [0, 0, 0])[:3]))
        lines.append("Regions = " + " ".join(str(r) for r in (regions + [-1] * 4)[:4]))
        for key, value in params.items():
            ini = _CHANNEL_KEYS.get(key, key)
            if ini not in _CHANNEL_KEYS.values():
                raise KeyError("unknown channel parameter %r" % key)
            lines.append("%s = %s" % (ini, value))
        for unit in units:
            lines.append("ChildernNames = %s" % unit)
        lines.append("")
    return "\n".join(lines) + "\n"


class Recording:
    """A recording read by :func:`open`: its header, its samples, and the
    program's extraction and phase analysis on it.

    ``names`` (channel names), ``rate`` (Hz), ``time_per_sample`` (ms, as the
    program holds it), ``duration`` (s), ``comment``, ``start`` (a datetime,
    or None where the file's date is not a date), ``start_date``,
    ``start_time`` (s after midnight) and ``start_millis`` as stored,
    ``volts_per_bit`` (mV), ``format`` ("ABF", "SCP", "Text"), ``path``.
    """

    def __init__(self, core, rate=None):
        self._core = core
        self._rate = rate
        self._last = None  # the arguments of the last extract()

    path = property(lambda self: self._core.path)
    format = property(lambda self: self._core.format)
    names = property(lambda self: list(self._core.names))
    time_per_sample = property(lambda self: self._core.time_per_sample)
    duration = property(lambda self: self._core.duration)
    comment = property(lambda self: self._core.comment)
    start_date = property(lambda self: self._core.start_date)
    start_time = property(lambda self: self._core.start_time)
    start_millis = property(lambda self: self._core.start_millis)
    volts_per_bit = property(lambda self: self._core.volts_per_bit)
    samples_per_channel = property(lambda self: self._core.samples_per_channel)

    @property
    def rate(self):
        """Samples per second of each channel (1000 / time_per_sample)."""
        return self._core.rate

    @property
    def start(self):
        """The recording's start as a datetime (its date read as YYYYMMDD or
        YYMMDD), or None when the file holds no such date."""
        d = self._core.start_date
        if d < 1000000:
            d += 19000000 if d // 10000 >= 80 else 20000000
        try:
            day = _datetime.datetime(d // 10000, d // 100 % 100, d % 100)
        except ValueError:
            return None
        return day + _datetime.timedelta(seconds=self._core.start_time,
                                         milliseconds=self._core.start_millis)

    def _index(self, name):
        if isinstance(name, int):
            return name
        names = self._core.names
        if name not in names:
            raise KeyError("no channel %r in %s (%s)" % (name, self.path, ", ".join(names)))
        return names.index(name)

    def samples(self, name):
        """The stored samples of a channel (by name or number) as a read-only
        int16 numpy array, without a copy: a view of the recording's own
        array, which keeps the recording alive. Values are as the program
        holds them (a file of floats is stored as 3000 x value, truncated);
        ``volts_per_bit`` scales them to mV."""
        return self._core.samples(self._index(name))

    def extract(self, settings=None, channels=None, x1=None, x2=None, min_spikes=None):
        """Extracts spikes and bursts as the batch command does: the per-channel
        settings applied, every set-up channel extracted (the extract-all
        command), nothing written.

        settings: a settings file ("Kelvoro.ini") whose channel sections give
        thresholds, regions, unit names and parameters. channels: instead,
        per channel (name or number) a dict with ``thresholds`` (up to three
        sample values), ``regions`` (up to four region numbers), ``units``
        (their names) and any of max_isi, min_bd, min_spikes, min_isi,
        ideal_spike_width, max_spikes, double_thresh, missing_thresh,
        ic_checked, vd_checked, ahead, behind, y_gain, y_offset, thresh_lock
        (the settings file's keys work too). x1, x2: the analysis range in seconds (default the whole
        recording). min_spikes: one to three counts, as the batch command's
        --min-spikes.

        Returns an :class:`Extraction`; raises :class:`tarvenholt.Error`
        with the program's message when the extraction is refused.
        """
        self._last = dict(settings=settings, channels=channels, x1=x1, x2=x2,
                          min_spikes=min_spikes)
        return Extraction(self._run(reference=None, suspicious="cancel", **self._last))

    def phase(self, reference, suspicious="cancel", **extract_args):
        """The phase analysis against the bursts of ``reference`` (a spike
        channel's name, or "#N" for the N-th channel of the all-extractions
        view), on the extraction of the last :meth:`extract` call (or of
        the extract arguments given here).

        suspicious: the answer to every suspicious-cycle question: "skip"
        (leave the cycle out), "continue" (keep it) or "cancel" (raise
        :class:`tarvenholt.Error`), as the batch command's --suspicious.

        Returns a :class:`Phase`.
        """
        args = dict(self._last or {}, **extract_args)
        if not args:
            raise Error("no extraction yet: call extract() first or give its arguments")
        self._last = dict(settings=None, channels=None, x1=None, x2=None, min_spikes=None)
        self._last.update(args)
        d = self._run(reference=reference, suspicious=suspicious, **self._last)
        return Phase(d["phase"], Extraction(d))

    def _run(self, reference, suspicious, settings, channels, x1, x2, min_spikes):
        if settings is not None and channels is not None:
            raise ValueError("give settings or channels, not both")
        if isinstance(min_spikes, int):
            min_spikes = [min_spikes]
        if channels is None:
            path = _os.path.abspath(_os.fspath(settings)) if settings is not None else ""
            return self._core._run(path, x1, x2, min_spikes, reference, suspicious)
        import tempfile
        text = _settings_text(self._core.names, channels)
        with tempfile.TemporaryDirectory(prefix="tarvenholt-") as tmp:
            path = _os.path.join(tmp, "Kelvoro.ini")
            with _builtins.open(path, "w") as f:
                f.write(text)
            return self._core._run(path, x1, x2, min_spikes, reference, suspicious)

    def to_neo(self, extraction=None):
        """The recording as a neo Block (needs the neo package): one Segment
        with an AnalogSignal per channel (in mV), and, for an extraction (the
        last one when not given), a SpikeTrain per unit and an Epoch of its
        bursts."""
        from ._neo import to_neo
        if extraction is None and self._last is not None:
            extraction = self.extract(**self._last)
        return to_neo(self, extraction)

    def __repr__(self):
        return "<tarvenholt.Recording %s: %s, %d samples at %g Hz>" % (
            _os.path.basename(self.path), ", ".join(self.names), self.samples_per_channel,
            self.rate)
