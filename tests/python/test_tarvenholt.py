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
            + "    Spiking Frequency: %3.1f  +-%.1f Hz\r\n" % s["spiking_frequency"]
            + "         Spikes/Burst: %3.1f  +-%.1f" % s["spikes_per_burst"])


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
        cycle = ph.statistics["cycle"]
        self.assertIn("Cycle Duration: %.3f  +-%.3f sec" % cycle["duration"], sta)
        self.assertIn("Cycle Frequency: %.3f  +-%.3f Hz" % cycle["frequency"], sta)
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
            np.testing.assert_allclose(back.phases[unit], ph.phases[name], atol=5.001e-4,
                                       equal_nan=True)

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
        rows = [row for row in rows if int(row["cycle"]) < len(ph.cycles)]
        self.assertEqual(len(rows), 2 * len(ph.cycles))
        for row in rows:
            j = int(row["cycle"])
            self.assertEqual(row["skipped"] == "1", bool(ph.cycles.skipped[j]))
            got = ph.phases[row["channel"]][j]
            for k, column in enumerate(["phase_on", "phase_off"]):
                want = float(row[column]) if row[column] else np.nan
                if row["channel"] == "pdn.PD" and column == "phase_on":
                    continue  # the reference has only its offset
                np.testing.assert_allclose(got[k], want, rtol=1e-6, equal_nan=True,
                                           err_msg="%s cycle %d %s" % (row["channel"], j, column))

    def test_shared_real_recordings(self):
        if not TESTDATA or not os.path.isdir(TESTDATA):
            self.skipTest("no shared test data")
        files = sorted(glob.glob(os.path.join(TESTDATA, "abf*", "*.abf")))
        if not files:
            self.skipTest("no shared recordings")
        for path in files:
            with self.subTest(recording=os.path.basename(path)):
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


class Recordings(Workspace):
    """What a recording holds, and recordings that stay apart."""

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
        # A channel of its own: keyed by "nerve.unit" and the unit.
        only = rec.extract(channels={"pdn": {"thresholds": [700], "regions": [1],
                                             "units": ["PD"], "y_gain": 2}})
        self.assertEqual(sorted(only), ["PD", "pdn.PD"])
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
        for path, title, message in cases:
            with self.subTest(path=os.path.basename(path)):
                with self.assertRaises(tv.Error) as caught:
                    tv.open(path)
                self.assertEqual(caught.exception.title, title)
                self.assertTrue(str(caught.exception).startswith(message), str(caught.exception))

    def test_refused_analyses(self):
        rec = tv.open(generate(self.dir, "e.abf", "--duration", "20", "--seed", "61"))
        with self.assertRaises(tv.Error):
            rec.phase("PD")  # nothing extracted yet
        with self.assertRaises(tv.Error) as caught:
            rec.extract()  # no channel set up
        self.assertEqual(caught.exception.title, "Notice")
        with self.assertRaises(tv.Error) as caught:
            rec.phase("XX", settings=self.settings)
        self.assertEqual(str(caught.exception), "No spike channel 'XX' to take as the reference.")
        with self.assertRaises(ValueError):
            rec.phase("PD", suspicious="maybe", settings=self.settings)
        with self.assertRaises(tv.Error) as caught:
            rec.extract(settings=os.path.join(self.dir, "none.ini"))
        self.assertIn("cannot read settings file", str(caught.exception))
        # After every refusal the module works as before.
        self.assertTrue(rec.extract(settings=self.settings)["PD"].spikes.size)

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
            expected = rec.samples(name).astype(np.float32) * np.float32(rec.volts_per_bit)
            np.testing.assert_array_equal(sig.magnitude[:, 0], expected)
        self.assertEqual([t.name for t in seg.spiketrains], [u.name for u in res.units])
        for train, unit in zip(seg.spiketrains, res.units):
            np.testing.assert_array_equal(train.rescale(pq.s).magnitude, unit.spikes)
        for epoch, unit in zip(seg.epochs, res.units):
            np.testing.assert_array_equal(epoch.times.rescale(pq.s).magnitude, unit.bursts[:, 0])
            np.testing.assert_allclose(epoch.durations.rescale(pq.s).magnitude,
                                       unit.bursts[:, 1] - unit.bursts[:, 0])


if __name__ == "__main__":
    unittest.main()
