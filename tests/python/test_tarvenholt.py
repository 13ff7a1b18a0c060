"""Tests of the Python module: its numbers against the batch command's files,
recordings that stay independent, errors as exceptions, neo.

Run by ctest with Debian's python3; TARV_GEN, TARV_BATCH and TARV_SOURCE_DIR
name the generator, the batch command and the source tree, TARV_TESTDATA_DIR
the shared real recordings (their tests skip where it is absent)."""

import gc
import glob
import json
import os
import pickle
import shutil
import subprocess
import sys
import tempfile
import unittest
import warnings

import numpy as np

import tarvenholt as tv

GEN = os.environ.get("TARV_GEN", "tarv-gen")
BATCH = os.environ.get("TARV_BATCH", "tarvenholt-batch")
SOURCE = os.environ.get("TARV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
TESTDATA = os.environ.get("TARV_TESTDATA_DIR", "")


def generate(directory, name, *options):
    path = os.path.join(directory, name)
    subprocess.run([GEN, "--out", path, *options], check=True, stdout=subprocess.DEVNULL, timeout=600)
    return path


def demo_settings(directory):
    """The demo's settings file: thresholds and units for lvn, pdn, pyn, mvn."""
    with open(os.path.join(SOURCE, "tools", "demo", "Kelvoro.ini.in")) as f:
        text = f.read().replace("@DATADIR@", directory)
    path = os.path.join(directory, "Kelvoro.ini")
    with open(path, "w") as f:
        f.write(text)
    return path


def run_batch(recording, settings, out, *options):
    os.makedirs(out, exist_ok=True)
    subprocess.run([BATCH, "--settings", settings, "--save-dir", out, *options, recording],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)


def data_lines(path):
    """The lines after a spike or burst file's header, as written."""
    with open(path, newline="") as f:
        lines = f.read().split("\r\n")
    return [line for line in lines if line and "=" not in line]


# The report's lines of one channel, as the statistics file writes them.
def report_block(s):
    return ("             Phase On: %3.2f  +-%.3f\r\n" % s["phase_on"]
            + "            Phase Off: %3.2f  +-%.3f\r\n\r\n" % s["phase_off"]
            + "       Burst Duration: %3.2f  +-%.3f sec\r\n" % s["burst_duration"]
            + "    Spiking Frequency: %3.1f  +-%.1f Hz\r\n" % s["spike_frequency"]
            + "         Spikes/Burst: %3.1f  +-%.1f" % s["spikes"])


def neo_scaled(path):
    """Each channel's values as neo's ABF reader scales them (sweeps one after
    another, as the program reads them), its units and names; None without neo."""
    try:
        import neo
    except ImportError:
        return None
    raw = neo.rawio.AxonRawIO(filename=path)
    raw.parse_header()
    chunks = [raw.get_analogsignal_chunk(block_index=0, seg_index=s, stream_index=0)
              for s in range(raw.segment_count(0))]
    values = raw.rescale_signal_raw_to_float(np.concatenate(chunks), dtype="float32",
                                             stream_index=0)
    channels = raw.header["signal_channels"]
    return values, list(channels["units"]), list(channels["name"])


def shared_recordings():
    return sorted(glob.glob(os.path.join(TESTDATA, "abf*", "*.abf"))) if TESTDATA else []


def fixed3(v):
    return "-" if np.isnan(v) else "%.3f" % v


class Workspace(unittest.TestCase):
    """A temporary directory per test class, with the demo's settings."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tarv-py-")
        cls.settings = demo_settings(cls.dir)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)


class BatchAgreement(Workspace):
    """Spikes, bursts, phases and statistics equal the batch command's files."""

    # name, generator options, open arguments, batch options
    CASES = [
        ("int16.abf", ["--channels", "4", "--duration", "40", "--seed", "3"], {}, []),
        ("float.abf", ["--channels", "4", "--duration", "30", "--seed", "5", "--float"], {}, []),
        ("v2.abf", ["--channels", "4", "--duration", "30", "--seed", "9", "--abf2"], {}, []),
        ("rec.scp", ["--channels", "4", "--duration", "30", "--seed", "11"], {}, []),
        ("rec.tap", ["--channels", "4", "--duration", "20", "--seed", "13"], {"rate": 10000},
         ["--rate", "10000"]),
    ]

    def check_against_batch(self, recording, open_args, batch_options, settings, phase=True):
        out = os.path.join(self.dir, os.path.basename(recording) + ".out")
        extra = ["--phase", "PD", "--suspicious", "skip"] if phase else []
        run_batch(recording, settings, out, *batch_options, *extra)
        rec = tv.open(recording, **open_args)
        res = rec.extract(settings=settings)
        stem = os.path.join(out, os.path.splitext(os.path.basename(recording))[0])
        self.assertTrue(res.units)
        for unit in res.units:
            spk = data_lines("%s.%s.spk.txt" % (stem, unit.name))
            self.assertEqual(spk, ["%f" % t for t in unit.spikes], unit.name)
            bursts = glob.glob("%s.%s.bst*" % (stem, unit.name))
            written = data_lines(bursts[0]) if bursts else []
            self.assertEqual(written, ["%f %f" % (a, b) for a, b in unit.bursts], unit.name)
        if not phase:
            return
        ph = rec.phase(reference="PD", suspicious="skip")
        (res_path,) = glob.glob(os.path.join(out, "*.res.txt"))
        (sta_path,) = glob.glob(os.path.join(out, "*.sta.txt"))
        with open(res_path, newline="") as f:
            rows = [line.split(",") for line in f.read().split("\r\n")[6:] if line]
        self.assertEqual(len(rows), len(ph.cycles))
        names = ph.channels
        for j, cells in enumerate(rows):
            cells = [c.strip() for c in cells]
            if not np.isnan(ph.cycles.frequency[j]):
                self.assertEqual(ph.phases[names[0]][j, 0], 0.0, "the reference begins its cycle")
            self.assertEqual(cells[0], "%.3f" % ph.cycles.start[j])
            self.assertEqual(cells[1], fixed3(ph.cycles.frequency[j]))
            expected = [fixed3(ph.phases[names[0]][j, 1])]
            for name in names[1:]:
                expected += [fixed3(v) for v in ph.phases[name][j]]
            if np.isnan(ph.cycles.frequency[j]):
                expected = ["-"] * (len(cells) - 2)
            self.assertEqual(cells[2:], expected, "cycle %d" % j)
        with open(sta_path, newline="") as f:
            sta = f.read()
        cycle = ph.cycle_statistics
        self.assertIn("Cycle Duration: %.3f  +-%.3f sec" % cycle["period"], sta)
        self.assertIn("Cycle Frequency: %.3f  +-%.3f Hz" % cycle["cycle_frequency"], sta)
        for name in names:
            s = ph.statistics[name]
            block = report_block(s)
            self.assertIn(block, sta, name)
            self.assertIn(": %d" % s["bursts"], sta)
        # The results file read back gives the same numbers, to its 3 decimals.
        back = tv.read_results(res_path)
        self.assertEqual(back.reference, "PD")
        self.assertEqual(len(back.cycles), len(ph.cycles))
        np.testing.assert_allclose(back.cycles.start, ph.cycles.start, atol=5.001e-4)
        for name in names:
            unit = name.split(".", 1)[1]
            mine = ph.phases[name].copy()
            if name == ph.reference:
                mine[:, 0] = np.nan  # the file gives the reference only its offset
            np.testing.assert_allclose(back.phases[unit], mine, atol=5.001e-4, equal_nan=True)

    def test_generated_recordings_of_every_format(self):
        for name, gen_options, open_args, batch_options in self.CASES:
            with self.subTest(recording=name):
                path = generate(self.dir, name, *gen_options)
                self.check_against_batch(path, open_args, batch_options, self.settings)

    def test_analysis_range_and_min_spikes(self):
        path = generate(self.dir, "range.abf", "--duration", "40", "--seed", "21")
        out = os.path.join(self.dir, "range.out")
        run_batch(path, self.settings, out, "--x1", "5", "--x2", "30", "--min-spikes", "4",
                  "--phase", "PD", "--suspicious", "continue")
        ph = tv.open(path).phase("PD", suspicious="continue", settings=self.settings, x1=5,
                                 x2=30, min_spikes=4)
        (res_path,) = glob.glob(os.path.join(out, "*.res.txt"))
        self.assertTrue(res_path.endswith("range.abf.5.000-30.000.res.txt"))
        with open(res_path) as f:
            self.assertIn("Time range: X1= %.3f  X2= %.3f\n" % (ph.x1, ph.x2), f.read())
        back = tv.read_results(res_path)
        self.assertEqual((back.x1, back.x2), (5.0, 30.0))
        self.assertEqual(len(back.cycles), len(ph.cycles))
        for unit in ph.extraction.units:
            spk = data_lines(os.path.join(out, "range.%s.spk.txt" % unit.name))
            self.assertEqual(spk, ["%f" % t for t in unit.spikes])

    def test_phases_after_skipped_cycles(self):
        # A reference whose DoubleThresh makes cycles in the middle suspicious:
        # the cycles after them keep their own phases, as the results file and
        # the series table give them.
        path = generate(self.dir, "skips.abf", "--duration", "30", "--seed", "71")
        channels = {"lvn": {"thresholds": [1200], "regions": [1], "units": ["LP"]},
                    "pdn": {"thresholds": [700], "regions": [1], "units": ["PD"],
                            "double_thresh": 0.99}}
        settings = os.path.join(self.dir, "skips.ini")
        with open(settings, "w") as f:
            f.write(tv._settings_text(tv.open(path).names, channels))
        self.check_against_batch(path, {}, ["--table", "skips.csv"], settings)
        ph = tv.open(path).phase("PD", suspicious="skip", settings=settings)
        skipped = np.nonzero(ph.cycles.skipped)[0]
        self.assertTrue(len(skipped) and 0 < skipped[0] and skipped[-1] < len(ph.cycles) - 1, skipped)
        with open(os.path.join(self.dir, "skips.abf.out", "skips.csv"), newline="") as f:
            lines = f.read().splitlines()
        header = lines[0].split(",")
        # The table also lists the last burst's cycle, which has no period.
        rows = [dict(zip(header, line.split(","))) for line in lines[1:]]
        self.assertEqual(ph.skipped_cycles, len({r["cycle"] for r in rows if r["skipped"] == "1"}))
        rows = [row for row in rows if int(row["cycle"]) < len(ph.cycles)]
        self.assertEqual(len(rows), 2 * len(ph.cycles))
        number = lambda text: float(text) if text else np.nan  # noqa: E731
        for row in rows:
            j = int(row["cycle"])
            self.assertEqual(row["skip_reason"], ph.cycles.skip_reason[j])
            self.assertEqual(row["skip_reason"] == "suspicious", bool(ph.cycles.skipped[j]))
            np.testing.assert_allclose(ph.cycles.period[j], number(row["period"]), rtol=1e-12,
                                       equal_nan=True)
            got = ph.phases[row["channel"]][j]
            for k, column in enumerate(["phase_on", "phase_off"]):
                np.testing.assert_allclose(got[k], number(row[column]), rtol=1e-6, equal_nan=True,
                                           err_msg="%s cycle %d %s" % (row["channel"], j, column))
            np.testing.assert_allclose(ph.burst_duration[row["channel"]][j],
                                       number(row["burst_duration"]), rtol=1e-6, equal_nan=True)

    def test_shared_real_recordings(self):
        if not TESTDATA or not os.path.isdir(TESTDATA):
            self.skipTest("no shared test data")
        files = sorted(glob.glob(os.path.join(TESTDATA, "abf*", "*.abf")))
        if not files:
            self.skipTest("no shared recordings")
        for path in files:
            with self.subTest(recording=os.path.basename(path)), warnings.catch_warnings():
                warnings.simplefilter("ignore")  # a float file's clipped samples
                rec = tv.open(path)
                # A threshold a little below each channel's highest samples,
                # one region, one unit: the same settings for both.
                channels = {}
                for i, name in enumerate(rec.names):
                    x = rec.samples(i).astype(np.int64)
                    top = int(np.percentile(x, 99.9))
                    channels[i] = {"thresholds": [max(top, int(np.median(x)) + 1)],
                                   "regions": [1], "units": ["U%d" % i]}
                settings = os.path.join(self.dir, os.path.basename(path) + ".ini")
                with open(settings, "w") as f:
                    f.write(tv._settings_text(rec.names, channels))
                self.check_against_batch(path, {}, [], settings, phase=False)


    def test_series_equals_the_batch_table(self):
        paths = [generate(self.dir, "ser%d.abf" % i, "--duration", "20", "--seed", str(40 + i),
                          "--time", str(86000 + 300 * i)) for i in range(3)]
        conditions = os.path.join(self.dir, "conditions.csv")
        with open(conditions, "w") as f:
            f.write("recording,temperature\nser0.abf,11\nser1.abf,13\nser2.abf,15\n")
        out = os.path.join(self.dir, "series.out")
        os.makedirs(out, exist_ok=True)
        subprocess.run([BATCH, "--settings", self.settings, "--save-dir", out, "--phase", "pdn.PD",
                        "--suspicious", "skip", "--table", "t.csv", "--conditions", conditions,
                        *paths], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600)
        got = tv.series(paths, settings=self.settings, reference="pdn.PD", suspicious="skip",
                        conditions=conditions)
        self.assertFalse(got.failed, got.messages)
        self.assertEqual([r["recording"] for r in got.run["recordings"]],
                         [os.path.basename(p) for p in paths])
        try:
            import pandas as pd
        except ImportError:
            import csv
            with open(os.path.join(out, "t.csv"), newline="") as f:
                self.assertEqual(got.table, list(csv.DictReader(f)))
            return
        pd.testing.assert_frame_equal(got.table, pd.read_csv(os.path.join(out, "t.csv")))
        pd.testing.assert_frame_equal(got.summary, pd.read_csv(os.path.join(out, "t.summary.csv")))
        self.assertEqual(set(got.table["temperature"]), {11, 13, 15})
        with self.assertRaises(tv.Error) as caught:
            tv.series(paths, settings=self.settings, reference="pdn.XX")
        self.assertIn("pdn.XX", str(caught.exception))
        with self.assertRaises(TypeError):
            tv.series(paths[0], settings=self.settings, reference="PD")

    def test_series_stats_equal_the_batch_files(self):
        paths = [generate(self.dir, "st%d.abf" % i, "--duration", "20", "--seed", str(50 + i),
                          "--time", str(86000 + 300 * i)) for i in range(3)]
        conditions = os.path.join(self.dir, "stats-conditions.csv")
        with open(conditions, "w") as f:
            f.write("recording,preparation,temperature\nst0.abf,A,11\nst1.abf,A,13\n"
                    "st2.abf,B,11\n")
        out = os.path.join(self.dir, "stats.out")
        os.makedirs(out, exist_ok=True)
        subprocess.run([BATCH, "--settings", self.settings, "--save-dir", out, "--phase", "pdn.PD",
                        "--suspicious", "skip", "--table", "t.csv", "--conditions", conditions,
                        *paths], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600)
        table = os.path.join(out, "t.csv")
        got = tv.series_stats(table)
        stats, across = got
        try:
            import pandas as pd
        except ImportError:
            import csv
            for name, columns in (("t.phase-stats.csv", stats), ("t.across.csv", across)):
                with open(os.path.join(out, name), newline="") as f:
                    rows = list(csv.DictReader(f))
                self.assertEqual(len(rows), len(columns["channel"]))
                for column, values in columns.items():
                    for row, value in zip(rows, values):
                        if value is None or isinstance(value, str):
                            self.assertEqual(row[column], value or "", column)
                        else:
                            self.assertAlmostEqual(float(row[column]), value,
                                                   delta=1e-12 * max(1, abs(value)))
            return
        for frame, name in ((stats, "t.phase-stats.csv"), (across, "t.across.csv")):
            want = pd.read_csv(os.path.join(out, name))
            self.assertEqual(list(frame.columns), list(want.columns))
            pd.testing.assert_frame_equal(frame, want, check_dtype=False, rtol=1e-12, atol=1e-15)
        # From the DataFrame that tarvenholt.series gives, the same tables.
        again = tv.series_stats(pd.read_csv(table))
        pd.testing.assert_frame_equal(again.phase_stats, stats)
        pd.testing.assert_frame_equal(again.across, across)
        self.assertEqual(sorted(set(across["preparations"])), [1, 2])
        with self.assertRaises(ValueError):
            tv.series_stats(pd.read_csv(os.path.join(out, "t.summary.csv")))

    def test_a_reference_named_nerve_and_unit(self):
        path = generate(self.dir, "ref.abf", "--duration", "20", "--seed", "23")
        for reference in ("PD", "pdn.PD"):
            run_batch(path, self.settings, os.path.join(self.dir, "ref." + reference),
                      "--phase", reference, "--suspicious", "skip")
        (short,) = glob.glob(os.path.join(self.dir, "ref.PD", "*.res.txt"))
        (full,) = glob.glob(os.path.join(self.dir, "ref.pdn.PD", "*.res.txt"))
        with open(short, "rb") as a, open(full, "rb") as b:
            self.assertEqual(a.read(), b.read())
        rec = tv.open(path)
        by_short = rec.phase("PD", suspicious="skip", settings=self.settings)
        by_full = rec.phase("pdn.PD", suspicious="skip")
        self.assertEqual(by_full.reference, "pdn.PD")
        np.testing.assert_array_equal(by_full.phases["lvn.LP"], by_short.phases["lvn.LP"])

    def test_joined_results_files_read_with_their_channel_names(self):
        parts = []
        for i in range(2):
            path = generate(self.dir, "join%d.abf" % i, "--duration", "15", "--seed", str(50 + i))
            run_batch(path, self.settings, os.path.join(self.dir, "join.out"),
                      "--phase", "PD", "--suspicious", "skip")
        parts = sorted(glob.glob(os.path.join(self.dir, "join.out", "join*.res.txt")))
        joined = os.path.join(self.dir, "join.out", "joined.txt")
        subprocess.run([BATCH, "--concatenate", joined, *parts], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        first, second = (tv.read_results(p) for p in parts)
        back = tv.read_results(joined)
        self.assertEqual(back.signals, first.signals)
        self.assertEqual(back.reference, "PD")
        self.assertEqual(len(back.cycles), len(first.cycles) + len(second.cycles))
        np.testing.assert_array_equal(back.phases["LP"][:len(first.cycles)], first.phases["LP"])
        # Without the joined files beside it, the results files' own numbering.
        alone = os.path.join(self.dir, "alone.txt")
        shutil.copy(joined, alone)
        self.assertEqual(tv.read_results(alone).signals[:2], ["Signal0", "Signal1"])
        with self.assertRaises(ValueError) as caught:
            tv.read_results(self.settings)
        self.assertIn("not a results file", str(caught.exception))


class Recordings(Workspace):
    """What a recording holds, and recordings that stay apart."""

    def test_mappings_hold_each_unit_once(self):
        rec = tv.open(generate(self.dir, "once.abf", "--duration", "20", "--seed", "33"))
        res = rec.extract(settings=self.settings)
        ph = rec.phase("PD", suspicious="skip")
        names = [u.name for u in res.units]
        self.assertEqual(len(set(u.unit for u in res.units)), len(names), "units of one name each")
        for mapping, keys in [(res, names), (ph.phases, ph.channels),
                              (ph.statistics, ph.channels), (ph.burst_duration, ph.channels)]:
            self.assertEqual(list(mapping), keys)
            self.assertEqual(len(mapping), len(keys))
            self.assertEqual(len(dict(mapping.items())), len(keys))
        self.assertIs(res["PD"], res["pdn.PD"])
        self.assertIn("LP", ph.phases)
        np.testing.assert_array_equal(ph.phases["LP"], ph.phases["lvn.LP"])
        with self.assertRaises(KeyError):
            res["XX"]

    def test_phase_in_the_words_of_the_table(self):
        rec = tv.open(generate(self.dir, "words.abf", "--duration", "30", "--seed", "34",
                               "--date", "20240301", "--time", "3600", "--msec", "500"))
        ph = rec.phase("PD", suspicious="skip", settings=self.settings, x1=2, x2=29.3)
        self.assertEqual((ph.x1, ph.x2, ph.extraction.x1, ph.extraction.x2), (2.0, 29.3, 2.0, 29.3))
        self.assertEqual(ph.start, rec.start)
        self.assertEqual(str(ph.start), "2024-03-01 01:00:00.500000")
        self.assertEqual(set(ph.statistics["LP"]),
                         {"phase_on", "phase_off", "burst_duration", "spike_frequency", "spikes",
                          "bursts", "single_spike_bursts"})
        self.assertEqual(set(ph.cycle_statistics), {"period", "cycle_frequency"})
        arrays = [ph.cycles.start, ph.cycles.frequency, ph.cycles.period]
        arrays += list(ph.phases.values()) + list(ph.burst_duration.values())
        self.assertEqual({a.dtype for a in arrays}, {np.dtype(np.float64)})
        used = ~np.isnan(ph.cycles.frequency)
        np.testing.assert_array_equal(ph.phases["PD"][used, 0], 0.0)
        np.testing.assert_allclose(ph.cycles.period[used], 1 / ph.cycles.frequency[used], rtol=1e-6)
        whole = rec.phase("PD", suspicious="skip", x1=None, x2=None)
        self.assertEqual((whole.x1, whole.x2), (0.0, rec.duration))

    def test_channel_names_in_full_and_by_number(self):
        # Four names the program keeps as "IN 1"; a name carried twice.
        path = generate(self.dir, "full.abf", "--abf2", "--duration", "2",
                        "--names", "IN 10,IN 11,IN 12,lvn,lvn")
        rec = tv.open(path)
        self.assertEqual(rec.names, ["IN 10", "IN 11", "IN 12", "lvn", "lvn"])
        np.testing.assert_array_equal(rec.samples("IN 11"), rec.samples(1))
        np.testing.assert_array_equal(rec.samples(np.int64(2)), rec.samples(2))
        np.testing.assert_array_equal(rec.physical(np.int32(4)), rec.physical(4))
        with self.assertRaises(KeyError) as caught:
            rec.samples("lvn")
        self.assertIn("ambiguous", str(caught.exception))
        with self.assertRaises(IndexError):
            rec.samples(5)
        channels = {"IN 11": {"thresholds": [700], "regions": [1], "units": ["U"]}}
        self.assertIn("[Channel 1]\nNumThresholds = 1", tv._settings_text(rec.names, channels))

    def test_star_import_and_version(self):
        names = {}
        exec("from tarvenholt import *", names)
        self.assertNotIn("open", names)
        self.assertIn("series", names)
        self.assertRegex(tv.__version__, r"^\d+\.\d+")

    def test_header_and_samples_as_another_reader_reads_them(self):
        path = generate(self.dir, "h.abf", "--channels", "3", "--duration", "4", "--seed", "2",
                        "--date", "20231105", "--time", "45296", "--msec", "250",
                        "--comment", "bath 12 C", "--interval-us", "50")
        rec = tv.open(path)
        self.assertEqual(rec.names, ["lvn", "pdn", "pyn"])
        self.assertEqual(rec.comment, "bath 12 C")
        # 50 us per value of 3 channels: 150 us a sample, 6666.67 Hz.
        self.assertAlmostEqual(rec.time_per_sample, 0.15, places=6)
        self.assertAlmostEqual(rec.rate, 1000 / 0.15, places=2)
        self.assertEqual(tv.open(generate(self.dir, "r.abf", "--duration", "1")).rate, 10000.0)
        self.assertAlmostEqual(rec.duration, rec.samples_per_channel * 0.15 / 1000, places=4)
        self.assertEqual(str(rec.start), "2023-11-05 12:34:56.250000")
        try:
            import neo
        except ImportError:
            self.skipTest("neo is not installed")
        raw = neo.rawio.AxonRawIO(filename=path)
        raw.parse_header()
        chunk = raw.get_analogsignal_chunk(block_index=0, seg_index=0)
        for i, name in enumerate(rec.names):
            self.assertEqual(rec.samples_per_channel, chunk.shape[0])
            np.testing.assert_array_equal(rec.samples(name), chunk[:, i])

    def test_units_and_physical_values_equal_neos(self):
        generated = [generate(self.dir, name, "--channels", "3", "--duration", "2", "--seed", "6",
                              *options)
                     for name, options in [("u16.abf", []), ("uf.abf", ["--float"]),
                                           ("u17.abf", ["--version", "1.7"]),
                                           ("u2.abf", ["--abf2"]),
                                           ("u2f.abf", ["--abf2", "--float"])]]
        for path in generated + shared_recordings():
            with self.subTest(recording=os.path.basename(path)):
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")  # a float file's clipped samples
                    rec = tv.open(path)
                neo_said = neo_scaled(path)
                if neo_said is None:
                    self.skipTest("neo is not installed")
                values, units, names = neo_said
                # neo drops blanks and spells µ as u.
                self.assertEqual([u.replace(" ", "").replace("\u00b5", "u") for u in rec.units], units)
                self.assertEqual([n.replace(" ", "") for n in rec.names], names)
                self.assertEqual(values.shape, (rec.samples_per_channel, len(rec.names)))
                for i in range(len(rec.names)):
                    got = rec.physical(i)
                    self.assertEqual(got.dtype, np.float32)
                    np.testing.assert_allclose(got, values[:, i], rtol=1e-6, atol=0,
                                               err_msg="channel %d" % i)
                if path in generated:
                    self.assertEqual(rec.units, ["mV"] * 3)
                    if not path.endswith("f.abf"):  # one count is volts_per_bit mV
                        np.testing.assert_allclose(rec.physical(0), rec.samples(0) * rec.volts_per_bit,
                                                   rtol=1e-6)

    def test_float_values_beyond_the_16_bit_range_are_clipped_and_said(self):
        path = os.path.join(TESTDATA, "abf2", "File_axon_7.abf") if TESTDATA else ""
        if not os.path.isfile(path):
            self.skipTest("no shared File_axon_7.abf")
        with self.assertWarns(UserWarning) as caught:
            rec = tv.open(path)
        self.assertIn("File_axon_7.abf: 3742 of 19380 samples of channel IN 1 lay beyond the "
                      "16-bit range", str(caught.warning))
        self.assertEqual(rec.clipped, {rec.names[0]: 3742})
        x = rec.samples(0)
        product = rec.physical(0) * np.float32(3000)
        np.testing.assert_array_equal(x[product <= -32769], -32768)
        np.testing.assert_array_equal(x[product >= 32768], 32767)
        self.assertFalse(((product < 0) & (x > 0)).any(), "no value wraps to the other sign")
        self.assertEqual(tv.open(generate(self.dir, "nf.abf", "--float", "--duration", "1")).clipped, {})

    def test_samples_are_a_read_only_view_that_keeps_the_recording(self):
        path = generate(self.dir, "v.abf", "--duration", "3", "--seed", "4")
        rec = tv.open(path)
        x = rec.samples("pdn")
        self.assertEqual(x.dtype, np.int16)
        self.assertFalse(x.flags.owndata)
        self.assertFalse(x.flags.writeable)
        self.assertTrue(np.shares_memory(x, rec.samples(1)))
        first = x.copy()
        del rec
        gc.collect()
        tv.open(generate(self.dir, "w.abf", "--duration", "3", "--seed", "5"))
        np.testing.assert_array_equal(x, first)
        with self.assertRaises(ValueError):
            x[0] = 1

    def test_two_recordings_do_not_share_arrays_or_results(self):
        a_path = generate(self.dir, "a.abf", "--duration", "20", "--seed", "31")
        b_path = generate(self.dir, "b.abf", "--duration", "25", "--seed", "32")
        a = tv.open(a_path)
        a_alone = a.extract(settings=self.settings)
        b = tv.open(b_path)
        b_res = b.extract(settings=self.settings)
        a_again = a.extract(settings=self.settings)
        self.assertEqual(a.duration, 20.0)
        self.assertEqual(b.duration, 25.0)
        for name in a.names:
            self.assertFalse(np.shares_memory(a.samples(name), b.samples(name)))
        for key in ("lvn.LP", "PD", "mvn.VD"):
            np.testing.assert_array_equal(a_again[key].spikes, a_alone[key].spikes)
            self.assertNotEqual(len(a_again[key].spikes), 0)
        self.assertNotEqual(len(b_res["PD"].spikes), len(a_alone["PD"].spikes))
        # A phase analysis of one does not see the other's channels either.
        ph_a = a.phase("PD", suspicious="skip")
        ph_b = b.phase("PD", suspicious="skip")
        self.assertEqual(ph_a.datafile, "a.abf")
        self.assertEqual(ph_b.datafile, "b.abf")
        self.assertAlmostEqual(ph_a.x2, 20.0, places=5)

    def test_a_unit_name_with_a_dot_keeps_to_its_own_channel(self):
        # pyn's unit "m.Q" is spelt as channel m's unit Q is keyed.
        rec = tv.open(generate(self.dir, "dots.abf", "--duration", "20", "--seed", "31",
                               "--names", "lvn,pdn,pyn,m"))
        channels = {"pdn": {"thresholds": [700], "regions": [1], "units": ["PD"]},
                    "m": {"thresholds": [700], "regions": [1], "units": ["Q"]},
                    "pyn": {"thresholds": [700], "regions": [1], "units": ["m.Q"]}}
        res = rec.extract(channels=channels)
        self.assertEqual((res["m.Q"].nerve, res["m.Q"].unit), ("m", "Q"))
        self.assertEqual((res["pyn.m.Q"].nerve, res["pyn.m.Q"].unit), ("pyn", "m.Q"))
        dotted = rec.phase("PD", suspicious="skip")
        self.assertEqual(dotted.channels, ["pdn.PD", "pyn.m.Q", "m.Q"])
        # m's phases, with pyn's unit named without a dot.
        channels["pyn"]["units"] = ["R"]
        plain = rec.phase("PD", suspicious="skip", channels=channels)
        np.testing.assert_array_equal(dotted.phases["m.Q"], plain.phases["m.Q"])
        self.assertEqual(dotted.statistics["m.Q"], plain.statistics["m.Q"])

    def test_channel_parameters_as_dicts_equal_the_settings_file(self):
        path = generate(self.dir, "d.abf", "--duration", "20", "--seed", "41")
        rec = tv.open(path)
        from_file = rec.extract(settings=self.settings)
        channels = {
            "lvn": {"thresholds": [1200], "regions": [1], "units": ["LP"], "y_gain": 1.8},
            "pdn": {"thresholds": [700], "regions": [1], "units": ["PD"], "max_isi": 300,
                    "y_gain": 2},
            "pyn": {"thresholds": [500], "regions": [1], "units": ["PY"], "min_isi": 4,
                    "IdealSpikeWidth": 2},
            3: {"thresholds": [800, 300], "regions": [1, 2], "units": ["IC", "VD"],
                "MinBD": 2, "y_gain": 2.0},
        }
        from_dicts = rec.extract(channels=channels)
        self.assertEqual(sorted(from_dicts), sorted(from_file))
        for key in from_file:
            np.testing.assert_array_equal(from_dicts[key].spikes, from_file[key].spikes)
            np.testing.assert_array_equal(from_dicts[key].bursts, from_file[key].bursts)
        # A channel of its own: keyed by "nerve.unit", found by the unit too.
        only = rec.extract(channels={"pdn": {"thresholds": [700], "regions": [1],
                                             "units": ["PD"], "y_gain": 2}})
        self.assertEqual(list(only), ["pdn.PD"])
        self.assertIs(only["PD"], only["pdn.PD"])
        with self.assertRaises(KeyError):
            rec.extract(channels={"xyz": {"thresholds": [1]}})

    def test_spike_and_burst_files_read_back(self):
        path = generate(self.dir, "f.abf", "--duration", "10", "--seed", "51")
        out = os.path.join(self.dir, "f.out")
        run_batch(path, self.settings, out)
        res = tv.open(path).extract(settings=self.settings)
        header, spikes = tv.read_spikes(os.path.join(out, "f.pdn.PD.spk.txt"))
        self.assertEqual(header["datafile"], path)
        self.assertEqual(header["date"], "20240115")
        np.testing.assert_allclose(spikes, res["PD"].spikes, atol=5e-7)
        _, bursts = tv.read_bursts(os.path.join(out, "f.pdn.PD.bst"))
        self.assertEqual(bursts.shape, res["PD"].bursts.shape)
        np.testing.assert_allclose(bursts, res["PD"].bursts, atol=5e-7)

    def test_docstrings(self):
        self.assertIn("Opens a recording", tv.open.__doc__)
        self.assertIn("rate", tv.open.__doc__)
        self.assertIn("suspicious", tv.Recording.phase.__doc__)
        self.assertIn("without a copy", tv.Recording.samples.__doc__)


class Errors(Workspace):
    """Failures are exceptions carrying the program's own message."""

    def test_messages(self):
        missing = os.path.join(self.dir, "missing.abf")
        not_abf = os.path.join(self.dir, "text.abf")
        with open(not_abf, "w") as f:
            f.write("hello\n")
        unknown = os.path.join(self.dir, "x.xyz")
        with open(unknown, "w") as f:
            f.write("1 2 3\n")
        cases = [
            (missing, "Error", "file open error - loadPath"),
            (not_abf, "Error", 'Not an ABF file - the file does not begin with "ABF".'),
            (unknown, "Error", "file open error - unknown recording format: x.xyz"),
        ]
        # A message that does not name the file begins with its name.
        cut = os.path.join(self.dir, "cut.abf")
        with open(generate(self.dir, "whole.abf", "--duration", "2"), "rb") as f:
            head = f.read(1000)
        with open(cut, "wb") as f:
            f.write(head)
        cases.append((cut, "Error", "cut.abf: file read error"))
        cases[1] = (not_abf, "Error", 'text.abf: Not an ABF file - the file does not begin with "ABF".')
        for path, title, message in cases:
            with self.subTest(path=os.path.basename(path)):
                with self.assertRaises(tv.Error) as caught:
                    tv.open(path)
                self.assertEqual(caught.exception.title, title)
                self.assertEqual(caught.exception.path, path)
                self.assertTrue(str(caught.exception).startswith(message), str(caught.exception))

    def test_refused_analyses(self):
        rec = tv.open(generate(self.dir, "e.abf", "--duration", "20", "--seed", "61"))
        with self.assertRaises(tv.Error) as caught:
            rec.phase("PD")  # nothing extracted yet
        self.assertTrue(str(caught.exception).startswith("e.abf: no extraction yet"), str(caught.exception))
        with self.assertRaises(tv.Error) as caught:
            rec.extract()  # no channel set up
        self.assertEqual(caught.exception.title, "Notice")
        with self.assertRaises(tv.Error) as caught:
            rec.phase("XX", settings=self.settings)
        self.assertEqual(str(caught.exception), "e.abf: No spike channel 'XX' to take as the reference.")
        with self.assertRaises(ValueError):
            rec.phase("PD", suspicious="maybe", settings=self.settings)
        with self.assertRaises(tv.Error) as caught:
            rec.extract(settings=os.path.join(self.dir, "none.ini"))
        self.assertIn("cannot read settings file", str(caught.exception))
        # After every refusal the module works as before.
        self.assertTrue(rec.extract(settings=self.settings)["PD"].spikes.size)

    def test_arguments_are_checked_with_their_names(self):
        rec = tv.open(generate(self.dir, "args.abf", "--duration", "10", "--seed", "62"))

        def lvn(**params):
            return {"channels": {"lvn": dict({"thresholds": [1200], "regions": [1],
                                              "units": ["LP"]}, **params)}}
        cases = [
            (lvn(units="LP"), TypeError, "units"),
            (lvn(units=[3]), TypeError, "units"),
            (lvn(regions=[5]), ValueError, "regions"),
            (lvn(regions=[0]), ValueError, "regions"),
            (lvn(thresholds=[40000]), ValueError, "thresholds"),
            (lvn(thresholds=["high"]), TypeError, "thresholds"),
            (lvn(thresholds=1200), TypeError, "thresholds"),
            (lvn(max_isi=-5), ValueError, "max_isi"),
            (lvn(min_bd="long"), TypeError, "min_bd"),
            ({"channels": {"lvn": ["LP"]}}, TypeError, "lvn"),
            ({"channels": {"xyz": {}}}, KeyError, "xyz"),
            ({"settings": self.settings, "x1": -1}, ValueError, "x1"),
            ({"settings": self.settings, "x1": 10.5}, ValueError, "x1"),
            ({"settings": self.settings, "x1": "2"}, TypeError, "x1"),
            ({"settings": self.settings, "x2": [3]}, TypeError, "x2"),
            ({"settings": self.settings, "min_spikes": "3"}, TypeError, "min_spikes"),
            ({"settings": self.settings, "min_spikes": -1}, ValueError, "min_spikes"),
            ({"settings": 5}, TypeError, "settings"),
        ]
        for args, error, key in cases:
            with self.subTest(args=args):
                with self.assertRaises(error) as caught:
                    rec.extract(**args)
                self.assertIn(key, str(caught.exception))
                self.assertNotIn("(self:", str(caught.exception))  # no signature dump
        for args, error, key in [({"reference": 3}, TypeError, "reference"),
                                 ({"reference": "PD", "suspicious": 1}, TypeError, "suspicious"),
                                 ({"reference": "PD", "y2": 3}, TypeError, "y2")]:
            with self.subTest(args=args):
                with self.assertRaises(error) as caught:
                    rec.phase(settings=self.settings, **args)
                self.assertIn(key, str(caught.exception))
        self.assertTrue(rec.extract(**lvn(max_isi=np.int64(50), y_offset=-3, vd_checked=True))
                        ["LP"].spikes.size)

    def test_cancel_at_a_suspicious_cycle(self):
        # A reference whose DoubleThresh takes nearly every period for a
        # double burst: periods at most 0.99 times the mean of the three
        # before are suspicious.
        rec = tv.open(generate(self.dir, "s.abf", "--duration", "30", "--seed", "71"))
        channels = {"lvn": {"thresholds": [1200], "regions": [1], "units": ["LP"]},
                    "pdn": {"thresholds": [700], "regions": [1], "units": ["PD"],
                            "double_thresh": 0.99}}
        skipped = rec.phase("PD", suspicious="skip", channels=channels)
        self.assertTrue(skipped.suspicious, "the fixture must have suspicious cycles")
        self.assertTrue(skipped.cycles.skipped.any())
        with self.assertRaises(tv.Error) as caught:
            rec.phase("PD", suspicious="cancel")
        self.assertEqual(caught.exception.title, "Analysis Error")
        self.assertIn(skipped.suspicious[0], str(caught.exception))


class Environment(Workspace):
    """No window, no Qt, and everything but to_neo without neo."""

    def run_python(self, code):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)
        return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                              text=True, timeout=120)

    def test_no_window_and_no_qt(self):
        path = generate(self.dir, "q.abf", "--duration", "10", "--seed", "81")
        code = ("import tarvenholt as tv\n"
                "r = tv.open(%r)\n"
                "r.phase('PD', suspicious='skip', settings=%r)\n"
                "try:\n    tv.open('/nonexistent.abf')\nexcept tv.Error:\n    pass\n"
                "maps = open('/proc/self/maps').read()\n"
                "print('Qt' if 'libQt' in maps else 'no Qt')\n") % (path, self.settings)
        done = self.run_python(code)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "no Qt\n")
        self.assertEqual(done.stderr, "")

    def test_without_neo(self):
        path = generate(self.dir, "n.abf", "--duration", "10", "--seed", "82")
        code = ("import sys\nsys.modules['neo'] = None\n"
                "import tarvenholt as tv\n"
                "r = tv.open(%r)\n"
                "p = r.phase('PD', suspicious='skip', settings=%r)\n"
                "print(len(p.cycles) > 5, r.samples('lvn').size)\n"
                "try:\n    r.to_neo()\nexcept ImportError:\n    print('no neo')\n") % (
                    path, self.settings)
        done = self.run_python(code)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "True 100000\nno neo\n")


class Neo(Workspace):
    """to_neo gives a Block that neo's own writer and reader take."""

    def test_round_trip_through_neo_pickle(self):
        try:
            import neo
            import quantities as pq
        except ImportError:
            self.skipTest("neo is not installed")
        path = generate(self.dir, "b.abf", "--duration", "10", "--seed", "91")
        rec = tv.open(path)
        res = rec.extract(settings=self.settings)
        block = rec.to_neo()
        out = os.path.join(self.dir, "block.pkl")
        neo.io.PickleIO(out).write_block(block)
        back = neo.io.PickleIO(out).read_block()
        (seg,) = back.segments
        self.assertEqual([s.name for s in seg.analogsignals], rec.names)
        for sig, name in zip(seg.analogsignals, rec.names):
            self.assertAlmostEqual(float(sig.sampling_rate.rescale(pq.Hz)), rec.rate)
            self.assertEqual(sig.units.dimensionality.string, "mV")
            np.testing.assert_array_equal(sig.magnitude[:, 0], rec.physical(name))
        # Each signal in its own unit: nA, V and mV channels of a real file.
        path = os.path.join(TESTDATA, "abf2", "test_0001.abf") if TESTDATA else ""
        if os.path.isfile(path):
            real = tv.open(path)
            signals = real.to_neo().segments[0].analogsignals
            self.assertEqual([s.units.dimensionality.string for s in signals[2:4] + signals[7:8]],
                             ["mV", "nA", "V"])
            np.testing.assert_array_equal(signals[3].magnitude[:, 0], real.physical(3))
        self.assertEqual([t.name for t in seg.spiketrains], [u.name for u in res.units])
        for train, unit in zip(seg.spiketrains, res.units):
            np.testing.assert_array_equal(train.rescale(pq.s).magnitude, unit.spikes)
        for epoch, unit in zip(seg.epochs, res.units):
            np.testing.assert_array_equal(epoch.times.rescale(pq.s).magnitude, unit.bursts[:, 0])
            np.testing.assert_allclose(epoch.durations.rescale(pq.s).magnitude,
                                       unit.bursts[:, 1] - unit.bursts[:, 0])


if __name__ == "__main__":
    unittest.main()
