#!/usr/bin/env python3
"""The benchmark suite's report: tables and plots from the JSON files a run writes.

scripts/bench runs the suite and hyperfine and calls this program for everything it writes from
their JSON, so that a figure is computed in one place and a path is only ever an argument:

  report.py suite RUNTIME RESULTS_DIR       summary.md and gflops.png from bench.json, the host
                                            libraries' host-N-NAME.json and the two host peaks
                                            (host_fma_peak.json) in RESULTS_DIR
  report.py orders BENCH_JSON               the orders of the throughput rows, as --clmb_sizes
  report.py library-kernel HOST_JSON        the kernel a host library ran (its core, its ISA)
  report.py compare OLD NEW --tool=COMPARE  Google Benchmark's compare.py on every results file
                                            that two runs (folders or files) both hold
  report.py host-peaks BEFORE AFTER OUT     host_fma_peak.json from the host peak's two outputs
  report.py whole-run WORK_DIR RESULTS_DIR --runtimes=pocl,rusticl --rounds=R --runs=N
                                            whole_run.json and whole_run.md from hyperfine's
                                            files WORK_DIR/whole-RUNTIME-CACHE-ROUND.json
  report.py reference REFERENCE_DIR README  the reference tables written into README between
                                            its markers

Standard library only; the plot is drawn by gnuplot (Debian: gnuplot-nox), its data inline.
"""

import argparse
import datetime
import json
import math
import os
import pathlib
import re
import statistics
import subprocess
import sys

RUNTIME_TITLES = {"pocl": "PoCL", "rusticl": "Rusticl llvmpipe"}

TABLE_BEGIN = ("<!-- reference tables: written by scripts/bench --save-reference from "
               "bench/results; edits here are overwritten -->")
TABLE_END = "<!-- end of reference tables -->"


def usable_cores():
    """The cores this process may run on, as nproc counts them."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def fixed(value, places):
    """value rounded to places decimals, printed without trailing zeros (as 1.4, 3517, 1.018)."""
    text = f"{value:.{places}f}"
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text


def read_json(path):
    with open(path, encoding="utf-8") as stream:
        return json.load(stream)


def write_text(path, text):
    with open(path, "w", encoding="utf-8") as stream:
        stream.write(text)


# --- the suite on one runtime ---------------------------------------------------------------


def medians(suite):
    """One row per run of the suite, each a dict as Google Benchmark wrote it: the median
    aggregate where the run has repetitions, else its one iteration row."""
    chosen = {}
    for row in suite.get("benchmarks", []):
        name = row.get("run_name", row.get("name", ""))
        if row.get("aggregate_name") == "median":
            chosen[name] = row
        elif row.get("run_type", "iteration") == "iteration" and "aggregate_name" not in row:
            chosen.setdefault(name, row)
    return list(chosen.values())


def throughput(suite):
    """{(family, n): median GFLOP/s} for every throughput row (those named .../n:N/...)."""
    rows = {}
    for row in medians(suite):
        match = re.match(r"([^/]+)/n:(\d+)", row.get("run_name", row.get("name", "")))
        if match and row.get("GFLOPS") is not None:
            rows[(match.group(1), int(match.group(2)))] = row["GFLOPS"]
    return rows


def described_families(suite):
    """The suite's throughput families in the order it ran them, each (family, title, whose
    peak bounds it), as its binary described them in the context (row_title/, row_peak/)."""
    context = suite.get("context", {})
    families = []
    for family, _ in throughput(suite):
        if family not in families and f"row_title/{family}" in context:
            families.append(family)
    return [(family, context[f"row_title/{family}"], context.get(f"row_peak/{family}", "device"))
            for family in families]


class Column:
    """One column pair of the table: a row family of one results file."""

    def __init__(self, family, title, whose, values):
        self.family, self.title, self.whose, self.values = family, title, whose, values


def columns(suite, host_suites):
    """The table's columns: the OpenCL suite's rows, then each host library's run."""
    found = []
    for results in [suite] + host_suites:
        rows = throughput(results)
        for family, title, whose in described_families(results):
            found.append(Column(family, title, whose,
                                {n: value for (name, n), value in rows.items() if name == family}))
    return found


def device_peak_row(suite):
    for row in medians(suite):
        if row.get("run_name", row.get("name", "")).startswith("DevicePeak"):
            return row
    return None


def host_peak(peaks):
    """The higher of the host peaks measured around the suite, or None."""
    figures = [peaks[when]["median_gflops"] for when in ("before", "after")
               if peaks and peaks.get(when)]
    return max(figures) if figures else None


def faulty_peaks(found, peak_of):
    """{whose: (column, n, value)} for each peak that a row it bounds exceeds: a peak below a
    rate that was reached is no peak, and a share of it would read above 100 %."""
    faulty = {}
    for column in found:
        peak = peak_of.get(column.whose)
        for n, value in column.values.items():
            if peak and value > peak and value > faulty.get(column.whose, (None, 0, 0))[2]:
                faulty[column.whose] = (column, n, value)
    return faulty


def repetitions(suite):
    """The repetitions behind each median, as the run recorded them."""
    counts = {row.get("repetitions", 1) for row in medians(suite)}
    if len(counts) == 1:
        return str(counts.pop())
    return "/".join(str(count) for count in sorted(counts)) or "unknown"


def library_line(host_suite):
    """What a host library's run was: its title, version, kernel and the environment it read."""
    context = host_suite.get("context", {})
    titles = [title for _, title, _ in described_families(host_suite)]
    settings = ", ".join(f"{key}={value}" for key, value in sorted(context.items())
                         if key.isupper())
    if context.get("library_kernel_forced") == "yes":
        choice = "**forced**, not its own choice for this CPU"
    else:
        choice = "its own choice for this CPU"
    if any(key.endswith("_CORETYPE") and value != "unset" for key, value in context.items()):
        choice = "**forced by the environment**, not its own choice for this CPU"
    return (f"{', '.join(titles) or 'no row'}: {context.get('library', 'library not reported')}; "
            f"kernel {context.get('library_kernel', 'not reported')}, {choice} ({settings}).")


def orders_limit(text):
    """The order in the suite's "orders up to N", or None."""
    match = re.search(r"(\d+)$", text or "")
    return int(match.group(1)) if match else None


def summary(runtime, suite, host_suites, skipped, peaks, cores, day):
    """summary.md: the run's conditions, the peaks, the table and what was left out."""
    context = suite.get("context", {})
    found = columns(suite, host_suites)
    peak_row = device_peak_row(suite)
    peak_of = {"device": peak_row["GFLOPS"] if peak_row else None, "host": host_peak(peaks)}
    faulty = faulty_peaks(found, peak_of)
    load = ", ".join(fixed(value, 1) for value in context.get("load_avg", []))
    lines = [
        f"{RUNTIME_TITLES[runtime]} ({context.get('device', 'device not reported')}): median of "
        f"{repetitions(suite)} repetitions, GFLOP/s (2n^3 / time); {cores} cores; load average "
        f"at the start {load}; {day}.",
        "",
    ]
    if peak_row is None:
        device = "Peak: the device, not run;"
    else:
        device = (f"Peak: the device, {fixed(peak_row['GFLOPS'], 1)} GFLOP/s (row DevicePeak: "
                  f"{peak_row.get('label', '')});")
    before, after = (peaks or {}).get("before"), (peaks or {}).get("after")
    if not before or not after:
        host = "not measured (clmb_host_fma_peak not built)"
    else:
        host = (f"{fixed(before['median_gflops'], 1)} GFLOP/s before the suite and "
                f"{fixed(after['median_gflops'], 1)} after (clmb_host_fma_peak: "
                f"{before['threads']} threads, {before['peak_floats']} floats per FMA)")
    lines += [
        f"{device} the host, {host}. Each \"% of peak\" is of the device's peak for the "
        "device's rows and of the host's (the higher figure) for the host's.",
        "",
    ]
    for whose, (column, n, value) in sorted(faulty.items()):
        lines += [f"**Faulty peak**: the {whose}'s peak, {fixed(peak_of[whose], 1)} GFLOP/s, is "
                  f"below the {column.title} row's {fixed(value, 1)} GFLOP/s at n = {n}, so it "
                  f"is no peak; no row is given as a share of it.", ""]
    for host_suite in host_suites:
        lines += [library_line(host_suite), ""]
    header, rule = "| n |", "|---:|"
    for column in found:
        header += f" {column.title} | % of peak |"
        rule += "---:|---:|"
    lines += [header, rule]
    orders = sorted({n for column in found for n in column.values})
    for n in orders:
        line = f"| {n} |"
        for column in found:
            value = column.values.get(n)
            if value is None:
                line += " not run | |"
                continue
            peak = peak_of[column.whose]
            if column.whose in faulty:
                share = "faulty peak"
            else:
                share = f"{100 * value / peak:.1f} %" if peak else ""
            line += f" {value:.2f} | {share} |"
        lines.append(line)
    lines.append("")

    largest = orders[-1] if orders else 0
    left_out = []
    naive = orders_limit(context.get("naive_kernel"))
    if naive is not None and naive < largest:
        left_out.append(f"the naive kernel above n = {naive}")
    serial = orders_limit(context.get("host_serial"))
    if serial is not None and serial < largest:
        left_out.append(f"the host serial loop above n = {serial}")
    if context.get("clblast") != "found":
        left_out.append(f"CLBlast ({context.get('clblast', 'not reported')})")
    left_out += skipped
    if left_out:
        lines += ["Not run: " + ", ".join(left_out) + ".", ""]

    for row in medians(suite):
        if row.get("program_us") is not None and row.get("bare_us") is not None:
            # The quotient of the two medians printed beside it, so that a reader can check it.
            lines.append(
                f"Device step at n = 3, medians of the repetitions: program "
                f"{fixed(row['program_us'], 2)} us, bare OpenCL calls {fixed(row['bare_us'], 2)} "
                f"us, ratio of the medians program / bare "
                f"{row['program_us'] / row['bare_us']:.3f}")
    return "\n".join(lines) + "\n"


def gnuplot_string(text):
    """text as a gnuplot single-quoted string."""
    return "'" + text.replace("'", "''") + "'"


def plot_script(runtime, suite, host_suites, peaks, cores, output):
    """The gnuplot script of gflops.png, its data inline, or None without throughput rows."""
    found = columns(suite, host_suites)
    orders = sorted({n for column in found for n in column.values})
    if not orders:
        return None
    blocks, plots = [], []
    for index, column in enumerate(found):
        title = column.title
        points = sorted(column.values.items())
        if not points:
            continue
        block = f"$family{index}"
        blocks.append(f"{block} << EOD\n" + "".join(f"{n} {value}\n" for n, value in points)
                      + "EOD")
        plots.append(f"{block} with linespoints lw 2 pt 7 lc {index + 1} "
                     f"title {gnuplot_string(title)}")
    peak_row = device_peak_row(suite)
    if peak_row is not None:
        plots.append(f"{peak_row['GFLOPS']} with lines dt 2 lw 2 lc rgb 'gray40' "
                     "title 'device peak'")
    peak = host_peak(peaks)
    if peak is not None:
        plots.append(f"{peak} with lines dt 3 lw 2 lc rgb 'gray60' title 'host FMA peak'")
    title = (f"{RUNTIME_TITLES[runtime]}, {cores} cores: GFLOP/s against n "
             f"(median of {repetitions(suite)})")
    return "\n".join(blocks + [
        'set terminal pngcairo size 900,560 font ",11"',
        f"set output {gnuplot_string(str(output))}",
        f"set title {gnuplot_string(title)}",
        'set xlabel "n"',
        'set ylabel "GFLOP/s"',
        "set logscale xy 2",
        # Half an octave of margin either side: one order alone still has an x range.
        f"set xrange [{orders[0]} / sqrt(2) : {orders[-1]} * sqrt(2)]",
        "set xtics (" + ", ".join(str(n) for n in orders) + ")",
        "set grid",
        "set key below",
        # Room above the peak line for it to read as a line, not the frame.
        "set offsets 0, 0, graph 0.08, graph 0.04",
        "plot " + ", ".join(plots),
        "",
    ])


def host_files(folder):
    """The host libraries' results of a run, in the order of their numbers (host-N-NAME.json)."""
    def number(path):
        match = re.match(r"host-(\d+)-", path.name)
        return (int(match.group(1)) if match else 0, path.name)
    return sorted(pathlib.Path(folder).glob("host-*.json"), key=number)


def command_suite(arguments):
    folder = pathlib.Path(arguments.results)
    suite = read_json(folder / "bench.json")
    host_suites = [read_json(path) for path in host_files(folder)]
    skipped_file = folder / "skipped.txt"
    skipped = (skipped_file.read_text(encoding="utf-8").splitlines()
               if skipped_file.is_file() else [])
    peaks = read_json(folder / "host_fma_peak.json")
    cores = usable_cores()
    # The day the suite ran, as Google Benchmark recorded it.
    day = suite.get("context", {}).get("date", "")[:10] or datetime.date.today().isoformat()
    text = summary(arguments.runtime, suite, host_suites, skipped, peaks, cores, day)
    write_text(folder / "summary.md", text)
    sys.stdout.write(text)
    if suite.get("context", {}).get("library_build_type") == "debug":
        print("Note: Google Benchmark's \"Library was built as DEBUG\" above is about the library "
              "alone: Debian builds it optimised (-O2) but without NDEBUG. The rows' own code is "
              "built Release; see bench/README.md.")
    script = plot_script(arguments.runtime, suite, host_suites, peaks, cores,
                         folder / "gflops.png")
    if script is None:
        print(f"No throughput rows in {folder / 'bench.json'}: no plot written")
        return 0
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    return 0


def command_orders(arguments):
    orders = sorted({n for _, n in throughput(read_json(arguments.bench))})
    if not orders:
        print(f"report.py: no throughput rows in {arguments.bench}", file=sys.stderr)
        return 1
    print(",".join(str(n) for n in orders))
    return 0


def command_library_kernel(arguments):
    print(read_json(arguments.host).get("context", {}).get("library_kernel", ""))
    return 0


def command_host_peaks(arguments):
    """Each output is the host peak's JSON, or empty where the program was not built."""
    def peak(path):
        text = pathlib.Path(path).read_text(encoding="utf-8").strip()
        return json.loads(text) if text else None
    write_text(arguments.out, json.dumps({"before": peak(arguments.before),
                                          "after": peak(arguments.after)}, indent=2) + "\n")
    return 0


# --- the whole program at n = 3 -------------------------------------------------------------


SECONDS_PER_UNIT = {"second": 1.0, "millisecond": 1e-3, "microsecond": 1e-6, "nanosecond": 1e-9}


def hyperfine_times(result):
    """(name, wall-clock seconds of every run) of one command of hyperfine's JSON: up to 1.19 the
    name is "command" and the times "times"; 2.0 (its schema_version 2) names it "name" and
    gives each run's "measurements" with their units."""
    if "times" in result:
        return result["command"], result["times"]
    times = []
    for measurement in result["measurements"]:
        wall = measurement["time_wall_clock"]
        times.append(wall["value"] * SECONDS_PER_UNIT[wall.get("unit", "second")])
    return result["name"], times


def whole_run(work, runtimes, rounds, runs):
    """whole_run.json's record from hyperfine's files, every run's time pooled per command."""
    measurements = []
    for runtime in runtimes:
        for cache in ("warm", "off"):
            times = {}
            for round_number in range(1, rounds + 1):
                path = pathlib.Path(work) / f"whole-{runtime}-{cache}-{round_number}.json"
                for result in read_json(path)["results"]:
                    name, values = hyperfine_times(result)
                    times.setdefault(name, []).extend(values)
            results = [{"command": command, "runs": len(values),
                        "median_ms": statistics.median(values) * 1000,
                        "mean_ms": statistics.fmean(values) * 1000,
                        "min_ms": min(values) * 1000}
                       for command, values in sorted(times.items())]
            measurements.append({"runtime": RUNTIME_TITLES[runtime], "cache": cache,
                                 "results": results})
    return {"rounds": rounds, "runs_per_round": runs, "measurements": measurements}


def whole_run_table(record, cores):
    lines = [
        f"Whole program at n = 3, OpenCL/Kernel.cl against the naive kernel: {record['rounds']} "
        f"interleaved rounds of {record['runs_per_round']} runs each (hyperfine), {cores} cores. "
        "Cache off: POCL_KERNEL_CACHE=0, MESA_SHADER_CACHE_DISABLE=true. A ratio above 1 is the "
        "time the kernel's size costs a run of the program, which multiplies 3 x 3 matrices: "
        "mostly the runtime's compiling of it, paid in full with the cache off.",
        "",
        "| runtime | cache | runs | kernel mean ms | naive mean ms | ratio of means "
        "| kernel median ms | naive median ms | ratio of medians |",
        "|---|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for measurement in record["measurements"]:
        by_command = {result["command"]: result for result in measurement["results"]}
        kernel, naive = by_command["kernel"], by_command["naive"]
        lines.append(
            f"| {measurement['runtime']} | {measurement['cache']} | {kernel['runs']} "
            f"| {kernel['mean_ms']:.2f} | {naive['mean_ms']:.2f} "
            f"| {kernel['mean_ms'] / naive['mean_ms']:.3f} "
            f"| {kernel['median_ms']:.2f} | {naive['median_ms']:.2f} "
            f"| {kernel['median_ms'] / naive['median_ms']:.3f} |")
    return "\n".join(lines) + "\n"


def command_whole_run(arguments):
    runtimes = arguments.runtimes.split(",")
    record = whole_run(arguments.work, runtimes, arguments.rounds, arguments.runs)
    folder = pathlib.Path(arguments.results)
    write_text(folder / "whole_run.json", json.dumps(record, indent=2) + "\n")
    text = whole_run_table(record, usable_cores())
    write_text(folder / "whole_run.md", text)
    sys.stdout.write(text)
    return 0


# --- two runs side by side ---------------------------------------------------------------


def results_files(folder):
    """The suite's results files under a run's folder, relative to it: RUNTIME/bench.json and
    RUNTIME/host-N-NAME.json."""
    root = pathlib.Path(folder)
    return sorted(str(path.relative_to(root)) for pattern in ("*/bench.json", "*/host-*.json")
                  for path in root.glob(pattern))


def command_compare(arguments):
    """Google Benchmark's compare.py (its U test needs every repetition, which the suite's JSON
    keeps) on each results file that both runs hold; a file that one run lacks is named."""
    old, new = pathlib.Path(arguments.old), pathlib.Path(arguments.new)
    if old.is_file() and new.is_file():
        pairs = [(str(new), old, new)]
    else:
        old_files, new_files = set(results_files(old)), set(results_files(new))
        pairs = [(name, old / name, new / name) for name in sorted(old_files & new_files)]
        for name in sorted(old_files ^ new_files):
            print(f"Only in {old if name in old_files else new}: {name}")
    if not pairs:
        print(f"report.py: {old} and {new} hold no results file in common", file=sys.stderr)
        return 1
    status = 0
    for name, old_file, new_file in pairs:
        print(f"== {name}: {old_file} against {new_file}", flush=True)
        # The aggregates and the U test alone: the repetitions are what the test reads.
        colour = [] if sys.stdout.isatty() else ["--no-color"]
        result = subprocess.run([arguments.python, arguments.tool, "-a", *colour, "benchmarks",
                                 str(old_file), str(new_file)], check=False)
        status = status or result.returncode
    return status


# --- the reference run in bench/README.md ---------------------------------------------------


def reference_tables(reference):
    folder = pathlib.Path(reference)
    lines = [TABLE_BEGIN]
    for runtime, title in RUNTIME_TITLES.items():
        table = folder / runtime / "summary.md"
        if not table.is_file():
            continue
        lines += ["", f"#### {title} ([results/{runtime}/summary.md](results/{runtime}/summary.md))",
                  "", table.read_text(encoding="utf-8").rstrip("\n"), "",
                  f"![{title}: GFLOP/s against n](results/{runtime}/gflops.png)"]
    whole = folder / "whole_run.md"
    if whole.is_file():
        lines += ["", "#### The whole program ([results/whole_run.md](results/whole_run.md))", "",
                  whole.read_text(encoding="utf-8").rstrip("\n")]
    lines += ["", TABLE_END]
    return lines


def command_reference(arguments):
    readme = pathlib.Path(arguments.readme)
    lines = readme.read_text(encoding="utf-8").split("\n")
    if TABLE_BEGIN not in lines or TABLE_END not in lines:
        print(f"report.py: {readme} lacks the reference table markers", file=sys.stderr)
        return 1
    begin, end = lines.index(TABLE_BEGIN), lines.index(TABLE_END)
    if end < begin:
        print(f"report.py: {readme} has its reference table markers out of order", file=sys.stderr)
        return 1
    lines[begin:end + 1] = reference_tables(arguments.reference)
    write_text(readme, "\n".join(lines))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    suite = commands.add_parser("suite", help="summary.md and gflops.png of one runtime's run")
    suite.add_argument("runtime", choices=sorted(RUNTIME_TITLES))
    suite.add_argument("results", help="the folder holding bench.json and host_fma_peak.json")
    suite.set_defaults(run=command_suite)
    orders = commands.add_parser("orders", help="the orders of a suite's throughput rows")
    orders.add_argument("bench")
    orders.set_defaults(run=command_orders)
    kernel = commands.add_parser("library-kernel", help="the kernel a host library ran")
    kernel.add_argument("host")
    kernel.set_defaults(run=command_library_kernel)
    compare = commands.add_parser("compare", help="compare.py on the files two runs hold")
    compare.add_argument("old", help="a run's results folder, or one JSON file")
    compare.add_argument("new")
    compare.add_argument("--tool", required=True, help="Google Benchmark's tools/compare.py")
    compare.add_argument("--python", default=sys.executable,
                         help="the Python that runs it, one that has numpy and scipy")
    compare.set_defaults(run=command_compare)
    peaks = commands.add_parser("host-peaks", help="host_fma_peak.json from the two measures")
    peaks.add_argument("before")
    peaks.add_argument("after")
    peaks.add_argument("out")
    peaks.set_defaults(run=command_host_peaks)
    whole = commands.add_parser("whole-run", help="whole_run.json and whole_run.md")
    whole.add_argument("work", help="the folder of hyperfine's whole-RUNTIME-CACHE-ROUND.json")
    whole.add_argument("results")
    whole.add_argument("--runtimes", required=True)
    whole.add_argument("--rounds", type=int, required=True)
    whole.add_argument("--runs", type=int, required=True)
    whole.set_defaults(run=command_whole_run)
    reference = commands.add_parser("reference", help="the reference tables into a README")
    reference.add_argument("reference")
    reference.add_argument("readme")
    reference.set_defaults(run=command_reference)
    arguments = parser.parse_args()
    return arguments.run(arguments)


if __name__ == "__main__":
    sys.exit(main())
