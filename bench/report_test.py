#!/usr/bin/env python3
"""Tests of bench/report.py on small hand-made results: the table's columns as the binaries
describe them, medians with and without repetitions, and a peak that a row exceeds."""

import pathlib
import sys
import unittest

# The test runs from the source tree: no __pycache__ left in it.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import report  # noqa: E402  (the folder above is put on the path first)


def run(family, n, gflops, aggregate=None, repetitions=3):
    """One row of Google Benchmark's JSON for a throughput family at order n."""
    name = f"{family}/n:{n}/real_time"
    row = {"name": name if aggregate is None else f"{name}_{aggregate}", "run_name": name,
           "run_type": "iteration" if aggregate is None else "aggregate",
           "repetitions": repetitions, "GFLOPS": gflops}
    if aggregate is not None:
        row["aggregate_name"] = aggregate
    return row


def suite(rows, context):
    return {"context": {"load_avg": [1.0, 1.0, 1.0], **context}, "benchmarks": rows}


DEVICE_CONTEXT = {"row_title/Kernel": "OpenCL/Kernel.cl", "row_peak/Kernel": "device",
                  "clblast": "found", "device": "test device"}
HOST_CONTEXT = {"row_title/OneDNNSgemm": "oneDNN SGEMM (host), avx512_core",
                "row_peak/OneDNNSgemm": "host", "library": "oneDNN 2.6.3",
                "library_kernel": "avx512_core", "library_kernel_forced": "no"}
PEAKS = {"before": {"median_gflops": 1000.0, "threads": 4, "peak_floats": 16},
         "after": {"median_gflops": 900.0, "threads": 4, "peak_floats": 16}}


def peak_row(gflops):
    return {"name": "DevicePeak/real_time_median", "run_name": "DevicePeak/real_time",
            "run_type": "aggregate", "aggregate_name": "median", "repetitions": 3,
            "GFLOPS": gflops, "label": "float16"}


class MediansTest(unittest.TestCase):
    def test_median_aggregate_wins_over_the_repetitions(self):
        rows = [run("Kernel", 64, value) for value in (1.0, 9.0, 5.0)]
        rows.append(run("Kernel", 64, 5.0, "median"))
        rows.append(run("Kernel", 64, 6.0, "mean"))
        self.assertEqual(report.throughput(suite(rows, {})), {("Kernel", 64): 5.0})

    def test_a_run_without_repetitions_is_its_one_row(self):
        rows = [run("Kernel", 64, 7.0, repetitions=1)]
        self.assertEqual(report.throughput(suite(rows, {})), {("Kernel", 64): 7.0})


class ColumnsTest(unittest.TestCase):
    def test_columns_follow_the_runs_and_the_titles_the_binaries_gave(self):
        device = suite([run("Kernel", 64, 2.0, "median"), run("Kernel", 128, 4.0, "median"),
                        run("Undescribed", 64, 1.0, "median")], DEVICE_CONTEXT)
        host = suite([run("OneDNNSgemm", 64, 3.0, "median")], HOST_CONTEXT)
        found = report.columns(device, [host])
        self.assertEqual([(column.family, column.title, column.whose) for column in found],
                         [("Kernel", "OpenCL/Kernel.cl", "device"),
                          ("OneDNNSgemm", "oneDNN SGEMM (host), avx512_core", "host")])
        self.assertEqual(found[0].values, {64: 2.0, 128: 4.0})


class FaultyPeakTest(unittest.TestCase):
    def table(self, device_peak, kernel, onednn):
        device = suite([peak_row(device_peak), run("Kernel", 64, kernel, "median")],
                       DEVICE_CONTEXT)
        host = suite([run("OneDNNSgemm", 64, onednn, "median")], HOST_CONTEXT)
        return report.summary("pocl", device, [host], [], PEAKS, 4, "2027-01-01")

    def test_shares_of_sound_peaks(self):
        text = self.table(device_peak=100.0, kernel=50.0, onednn=250.0)
        self.assertIn("| 64 | 50.00 | 50.0 % | 250.00 | 25.0 % |", text)
        self.assertNotIn("Faulty", text)

    def test_a_row_above_its_peak_marks_that_peak_faulty_alone(self):
        # A device peak of 10 below a kernel at 3000: as PoCL 7.1's early-stopping peak row
        # read, which printed a share of 30000 %.
        text = self.table(device_peak=10.0, kernel=3000.0, onednn=250.0)
        self.assertIn("| 64 | 3000.00 | faulty peak | 250.00 | 25.0 % |", text)
        self.assertIn("**Faulty peak**: the device's peak, 10 GFLOP/s, is below the "
                      "OpenCL/Kernel.cl row's 3000 GFLOP/s at n = 64", text)
        self.assertNotIn("30000", text)

    def test_the_host_peak_is_the_higher_of_its_two_measures(self):
        text = self.table(device_peak=100.0, kernel=50.0, onednn=950.0)
        self.assertIn("| 950.00 | 95.0 % |", text)


class LibraryLineTest(unittest.TestCase):
    def test_forced_kernels_are_said_plainly(self):
        cases = [
            ({"library_kernel_forced": "no"}, "its own choice for this CPU"),
            ({"library_kernel_forced": "yes"}, "**forced**"),
            ({"library_kernel_forced": "no", "OPENBLAS_CORETYPE": "Haswell"},
             "**forced by the environment**"),
        ]
        for extra, expected in cases:
            with self.subTest(extra=extra):
                line = report.library_line(suite([], {**HOST_CONTEXT, **extra}))
                self.assertIn(expected, line)


class HyperfineTest(unittest.TestCase):
    def test_both_schemas_give_the_name_and_every_run_in_seconds(self):
        old = {"command": "kernel", "mean": 0.02, "times": [0.01, 0.03]}
        new = {"command": "cd \"$K\" && \"$P\" >/dev/null", "name": "kernel",
               "measurements": [{"time_wall_clock": {"value": 0.01, "unit": "second"}},
                                {"time_wall_clock": {"value": 30.0, "unit": "millisecond"}}]}
        for result in (old, new):
            with self.subTest(schema="2" if "measurements" in result else "1"):
                name, times = report.hyperfine_times(result)
                self.assertEqual(name, "kernel")
                self.assertEqual([round(time, 6) for time in times], [0.01, 0.03])


if __name__ == "__main__":
    unittest.main()
