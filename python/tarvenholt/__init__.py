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
import warnings as _warnings
from collections.abc import Mapping as _Mapping

from ._errors import Error, about as _about
from . import _checks
from . import _core
from ._files import Cycles, Results, read_bursts, read_results, read_spikes
from ._series import Series, series
from ._stats import SeriesStats, series_stats

__version__ = _core.__version__

# "open" stays out: "from tarvenholt import *" must not hide the built-in.
__all__ = ["Recording", "Extraction", "Unit", "Phase", "Cycles", "Results", "Error",
           "read_results", "read_spikes", "read_bursts", "Series", "series", "SeriesStats",
           "series_stats"]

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
    path = _os.path.abspath(_os.fspath(path))
    with _about(path):
        rec = Recording(_core.open(path, rate), rate)
    for title, text in rec.messages:
        # What the load changed (clipped values) must not pass unseen.
        _warnings.warn("%s: %s" % (title, text), stacklevel=2)
    return rec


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


class _Units(_Mapping):
    """Items keyed "nerve.unit" (a second one of the same names gets ".chSLOT"
    as its files do), each once: ``len``, iteration and ``items()`` see every
    unit once, so a table built from them has a row per unit. The unit's
    name alone looks one up too where no other unit has it."""

    def __init__(self, items):
        self._items = {}
        by_unit = {}
        for slot, name, unit, value in items:
            key = name
            if key in self._items:
                key = "%s.ch%d" % (key, slot)
            self._items[key] = value
            by_unit.setdefault(unit, []).append(key)
        self._short = {u: keys[0] for u, keys in by_unit.items()
                       if len(keys) == 1 and u not in self._items}

    def __getitem__(self, key):
        if key in self._items:
            return self._items[key]
        if key in self._short:
            return self._items[self._short[key]]
        raise KeyError(key)

    def __contains__(self, key):
        return key in self._items or key in self._short

    def __iter__(self):
        return iter(self._items)

    def __len__(self):
        return len(self._items)

    def __repr__(self):
        return "{%s}" % ", ".join("%r: %r" % kv for kv in self._items.items())


class Extraction(_Units):
    """The spike channels of an extraction, each a :class:`Unit`, keyed
    "nerve.unit" (and found by the unit alone where it is unique). ``x1`` and
    ``x2`` are the analysis range in seconds as given (the recording's start
    and end by default), ``messages`` the program's messages as (title,
    text)."""

    def __init__(self, d, x1, x2):
        units = [(c["slot"], Unit(c)) for c in d["channels"]]
        super().__init__([(slot, u.name, u.unit, u) for slot, u in units])
        self.units = [u for _, u in units]
        self.x1 = x1
        self.x2 = x2
        self.messages = list(d["messages"])

    def __repr__(self):
        return "<tarvenholt.Extraction: %s>" % ", ".join(u.name for u in self.units)


def _start(date, seconds, millis):
    """A header's start as a datetime (its date read as YYYYMMDD or YYMMDD),
    or None when the date is not one."""
    if date < 1000000:
        date += 19000000 if date // 10000 >= 80 else 20000000
    try:
        day = _datetime.datetime(date // 10000, date // 100 % 100, date % 100)
    except ValueError:
        return None
    return day + _datetime.timedelta(seconds=seconds, milliseconds=millis)


class Phase:
    """A phase analysis, in the words of the series table and its summary.

    ``cycles``: the reference's cycles (:class:`Cycles`: ``start`` in seconds,
    ``period`` in seconds and ``frequency`` in Hz, NaN for a skipped cycle,
    ``skipped``), one per line of the results file. ``skipped_cycles``: the
    cycles skipped, counted as the table counts them (the last burst's cycle,
    which has no period, included). ``phases``: per unit (keyed "nerve.unit",
    found by the unit alone where unique) an array of shape (cycles, 2), the
    phases of burst onset and offset in each cycle, NaN where the results
    file shows "-" (the reference's onset is 0). ``burst_duration``: per unit
    the duration in seconds of its burst in each cycle (the first, as the
    table takes it; NaN where none). ``statistics``: per unit a dict of
    (mean, sd) pairs ``phase_on``, ``phase_off``, ``burst_duration`` (s),
    ``spike_frequency`` (Hz), ``spikes`` (a burst's), and ``bursts`` (used)
    and ``single_spike_bursts``. ``cycle_statistics``: ``period`` (s) and
    ``cycle_frequency`` (Hz) as (mean, sd). ``reference`` ("nerve.unit"),
    ``x1`` and ``x2`` (s, as given; the recording's start and end by
    default), ``datafile``, ``start`` (the recording's start, a datetime);
    ``suspicious``: the suspicious-cycle questions answered; ``extraction``:
    the extraction the analysis ran on. Every array is float64.
    """

    def __init__(self, d, extraction, x1, x2):
        import numpy as np
        self.extraction = extraction
        self.datafile = d["datafile"]
        self.start = _start(d["start_date"], d["start_time"], d["start_millis"])
        self.x1 = x1
        self.x2 = x2
        self.cycles = Cycles(d["cycle_starts"], d["frequency"], d["skipped"], d["period"],
                             d["skip_reason"])
        self.skipped_cycles = d["skipped_cycles"]
        self.suspicious = list(d["suspicious"])
        chans = [(c["slot"], "%s.%s" % (c["nerve"], c["unit"]), c) for c in d["channels"]]
        self.reference = chans[0][1] if chans else ""
        self.channels = [name for _, name, _ in chans]

        def per_unit(value):
            return _Units([(slot, name, c["unit"], value(c)) for slot, name, c in chans])

        self.phases = per_unit(lambda c: np.column_stack(
            [c["phase_on"], c["phase_off"]]).reshape(-1, 2).astype(np.float64))
        self.burst_duration = per_unit(lambda c: np.asarray(c["burst_duration"], np.float64))
        self.statistics = per_unit(lambda c: dict(c["statistics"]))
        self.cycle_statistics = {"period": d["cycle_duration"],
                                 "cycle_frequency": d["cycle_frequency"]}

    def __repr__(self):
        return "<tarvenholt.Phase: reference %s, %d cycles, %s>" % (
            self.reference, len(self.cycles), ", ".join(self.channels))


def _settings_text(names, channels, where="the recording"):
    """A settings file with the given per-channel parameters (the program's
    defaults elsewhere), each checked first."""
    if not isinstance(channels, _Mapping):
        raise TypeError("channels takes a dict of channel settings, not %r" % (channels,))
    lines = ["Tarvenholt python settings", "", "[Global Defaults]", ""]
    by_index = {}
    for key, params in channels.items():
        index = _checks.channel_index(names, key, where)
        if not isinstance(params, _Mapping):
            raise TypeError("channel %r takes a dict of settings, not %r" % (key, params))
        by_index[index] = dict(params)
    for index in range(len(names)):
        params = by_index.get(index, {})
        thresholds = _checks.integers_within("thresholds", params.pop("thresholds", []),
                                             -32768, 32767, "sample values")
        regions = _checks.integers_within("regions", params.pop("regions", []), 1, 4,
                                          "region numbers")
        units = _checks.names("units", params.pop("units", []))
        if len(thresholds) > 3:
            raise ValueError("thresholds takes at most three values, not %r" % (thresholds,))
        if len(regions) > 4 or len(units) > 4:
            raise ValueError("at most four regions and units a channel, not %r and %r"
                             % (regions, units))
        lines.append("[Channel %d]" % index)
        lines.append("NumThresholds = %d" % len(thresholds))
        lines.append("Thresholds = " + " ".join(str(t) for t in (thresholds + [0, 0, 0])[:3]))
        lines.append("Regions = " + " ".join(str(r) for r in (regions + [-1] * 4)[:4]))
        for key, value in params.items():
            ini = _CHANNEL_KEYS.get(key, key)
            if ini not in _CHANNEL_KEYS.values():
                raise KeyError("unknown channel parameter %r" % key)
            if isinstance(value, bool):  # the check boxes and the lock: 0 or 1
                value = int(value)
            # yOffset moves the trace on the display and may be below 0.
            value = (_checks.number(key, value) if ini == "yOffset"
                     else _checks.non_negative(key, value))
            lines.append("%s = %s" % (ini, value))
        for unit in units:
            lines.append("ChildernNames = %s" % unit)
        lines.append("")
    return "\n".join(lines) + "\n"


class Recording:
    """A recording read by :func:`open`: its header, its samples, and the
    program's extraction and phase analysis on it.

    ``names`` (channel names), ``units`` (each channel's unit, as its file
    gives it: "mV", "pA", "V", ...; "" for a text recording's plain numbers),
    ``rate`` (Hz), ``time_per_sample`` (ms, as the program holds it),
    ``duration`` (s), ``comment``, ``start`` (a datetime, or None where the
    file's date is not a date), ``start_date``, ``start_time`` (s after
    midnight) and ``start_millis`` as stored, ``volts_per_bit`` (the
    converter's step in mV, as the program's display scales every channel;
    :meth:`physical` gives each channel in its own unit), ``format`` ("ABF",
    "SCP", "Text"), ``path``, ``clipped`` (per channel name, the samples of a
    float file beyond the 16-bit range that the load clipped), ``messages``
    (what the open said, as (title, text)).
    """

    def __init__(self, core, rate=None):
        self._core = core
        self._rate = rate
        self._last = None  # the arguments of the last extract()

    path = property(lambda self: self._core.path)
    format = property(lambda self: self._core.format)
    names = property(lambda self: list(self._core.full_names))
    time_per_sample = property(lambda self: self._core.time_per_sample)
    duration = property(lambda self: self._core.duration)
    comment = property(lambda self: self._core.comment)
    start_date = property(lambda self: self._core.start_date)
    start_time = property(lambda self: self._core.start_time)
    start_millis = property(lambda self: self._core.start_millis)
    volts_per_bit = property(lambda self: self._core.volts_per_bit)
    samples_per_channel = property(lambda self: self._core.samples_per_channel)
    units = property(lambda self: list(self._core.units))
    messages = property(lambda self: list(self._core.messages))

    @property
    def clipped(self):
        """Samples clipped by the load, per channel name (channels with none
        left out): a float file's value beyond the 16-bit range after the
        program's 3000 x value is stored as -32768 or 32767."""
        return {name: n for name, n in zip(self.names, self._core.clipped) if n}

    @property
    def rate(self):
        """Samples per second of each channel (1000 / time_per_sample)."""
        return self._core.rate

    @property
    def start(self):
        """The recording's start as a datetime (its date read as YYYYMMDD or
        YYMMDD), or None when the file holds no such date."""
        return _start(self._core.start_date, self._core.start_time, self._core.start_millis)

    def _index(self, name):
        return _checks.channel_index(self.names, name, self.path)

    def samples(self, name):
        """The stored samples of a channel (by name or number) as a read-only
        int16 numpy array, without a copy: a view of the recording's own
        array, which keeps the recording alive. Values are as the program
        holds them (a file of floats is stored as 3000 x value, truncated,
        clipped to the 16-bit range); :meth:`physical` gives the values in
        the channel's unit."""
        return self._core.samples(self._index(name))

    def physical(self, name):
        """A channel's values (by name or number) in its unit
        (``units[i]``) as a float32 array: each sample times the channel's
        own scale from the file's header (instrument scale factor, signal
        and programmable gain, telegraphed gain) plus its offset; for a file
        of floats, the file's values themselves."""
        return self._core.physical(self._index(name))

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
        return Extraction(self._run(reference=None, suspicious="cancel", **self._last),
                          *self._given_range())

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
        unknown = set(extract_args) - {"settings", "channels", "x1", "x2", "min_spikes"}
        if unknown:
            raise TypeError("phase() takes no argument %s" % ", ".join(sorted(unknown)))
        args = dict(self._last or {}, **extract_args)
        if not args:
            with _about(self.path):
                raise Error("no extraction yet: call extract() first or give its arguments")
        self._last = dict(settings=None, channels=None, x1=None, x2=None, min_spikes=None)
        self._last.update(args)
        _checks.text("reference", reference)
        d = self._run(reference=reference, suspicious=suspicious, **self._last)
        x1, x2 = self._given_range()
        return Phase(d["phase"], Extraction(d, x1, x2), x1, x2)

    def _given_range(self):
        """The last call's x1 and x2 as given, else the recording's start and end."""
        x1, x2 = self._last["x1"], self._last["x2"]
        return (0.0 if x1 is None else float(x1), self.duration if x2 is None else float(x2))

    def _range(self, x1, x2):
        """x1 and x2 checked: numbers, x1 within the recording, x2 after x1."""
        if x1 is not None:
            x1 = _checks.number("x1", x1)
            if not 0 <= x1 < self.duration:
                raise ValueError("x1 takes seconds from 0 to below the recording's %g, not %r"
                                 % (self.duration, x1))
        if x2 is not None:
            x2 = _checks.number("x2", x2)
            if x2 <= (x1 or 0.0):
                raise ValueError("x2 takes seconds after x1 (%g), not %r" % (x1 or 0.0, x2))
        return x1, x2

    def _run(self, reference, suspicious, settings, channels, x1, x2, min_spikes):
        if settings is not None and channels is not None:
            raise ValueError("give settings or channels, not both")
        _checks.text("suspicious", suspicious)
        x1, x2 = self._range(x1, x2)
        if min_spikes is not None:
            if not isinstance(min_spikes, (list, tuple)):
                min_spikes = [min_spikes]
            min_spikes = [_checks.non_negative("min_spikes", _checks.integer("min_spikes", n))
                          for n in min_spikes]
            if not 1 <= len(min_spikes) <= 3:
                raise ValueError("min_spikes takes one to three counts, not %r" % (min_spikes,))
        if channels is None:
            if settings is not None and not isinstance(settings, (str, _os.PathLike)):
                raise TypeError("settings takes a file name, not %r" % (settings,))
            path = _os.path.abspath(_os.fspath(settings)) if settings is not None else ""
            with _about(self.path):
                return self._core._run(path, x1, x2, min_spikes, reference, suspicious)
        import tempfile
        text = _settings_text(self.names, channels, self.path)
        with tempfile.TemporaryDirectory(prefix="tarvenholt-") as tmp:
            path = _os.path.join(tmp, "Kelvoro.ini")
            with _builtins.open(path, "w") as f:
                f.write(text)
            with _about(self.path):
                return self._core._run(path, x1, x2, min_spikes, reference, suspicious)

    def to_neo(self, extraction=None):
        """The recording as a neo Block (needs the neo package): one Segment
        with an AnalogSignal per channel (its :meth:`physical` values in its
        unit), and, for an extraction (the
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
