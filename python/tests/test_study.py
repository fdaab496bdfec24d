"""analyse_many: in worker processes and on a Dask LocalCluster, each report equal to
analyse_file's bit for bit, and the table equal to the one alg-replay --batch writes."""

import os
import shutil
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

from conftest import DATA_DIR, bits

#: The columns of study.csv that count things: whole numbers.
INTEGER_COLUMNS = {"windows", "good_windows", "focus_rank", "sleep_point", "annotated_spindles",
                   "detected_spindles", "spindle_tp", "spindle_fp", "spindle_fn"}


@pytest.fixture(scope="module")
def study_paths(tmp_path_factory):
    """Good recordings (two with the same stem) and one the replay refuses."""
    root = tmp_path_factory.mktemp("study")
    for sub in ("a", "b"):
        (root / sub).mkdir()
    shutil.copy(os.path.join(DATA_DIR, "S001R01.edf"), root / "a" / "night.edf")
    shutil.copy(os.path.join(DATA_DIR, "S001R02_repaired.edf"), root / "b" / "night.edf")
    (root / "bad.csv").write_text("Fp1.,Fp2.\n1,2\nfoo,3\n")
    return [str(root / "b" / "night.edf"), str(root / "bad.csv"), str(root / "a" / "night.edf")]


OPTIONS = {"channels": ("Fp1.", "Fp2."), "fill_gaps": 2}


def assert_reports_equal(alg, paths, study):
    assert len(study.reports) == len(paths)
    for path, report in zip(paths, study.reports):
        try:
            expected = alg.analyse_file(path, **OPTIONS)
        except alg.ReplayError as e:
            assert isinstance(report, alg.ReplayError) and str(report) == str(e), path
            continue
        assert isinstance(report, alg.Report), path
        assert report == expected, path


def assert_table_is_the_tools(tool, paths, table, out_dir, extra=()):
    import pandas as pd

    subprocess.run([tool, "--batch", str(out_dir), "--channels", "Fp1.,Fp2.", "--fill-gaps",
                    "2", *extra, *paths], stdout=subprocess.DEVNULL)
    text = ("path", "name", "status", "error", "format", "annotations")
    written = pd.read_csv(out_dir / "study.csv", float_precision="round_trip",
                          dtype={c: str for c in text}, keep_default_na=False,
                          na_values={c: [""] for c in table.columns if c not in text})
    assert list(table.columns) == list(written.columns)
    # study.csv lists the paths in the order given
    assert list(written["path"]) == paths == list(table["path"])
    for column in table.columns:
        if column in INTEGER_COLUMNS:
            assert str(table[column].dtype) == "Int64", column
        elif column not in text:
            assert table[column].dtype == np.float64, column
        for got, want in zip(table[column], written[column]):
            if isinstance(want, str) or isinstance(got, str):
                assert got == want, column
            elif column in INTEGER_COLUMNS:
                assert got is pd.NA if np.isnan(want) else got == want and type(got) is not float, (
                    column, got, want)
            else:
                assert bits(float(got)) == bits(float(want)), (column, got, want)


def test_worker_processes_equal_analyse_file_and_the_tool(alg, tool, study_paths, tmp_path):
    study = alg.analyse_many(study_paths, jobs=2, **OPTIONS)
    assert_reports_equal(alg, study_paths, study)
    assert list(study.table["status"]) == ["ok", "failed", "ok"]
    assert study.table["name"].nunique() == 3
    assert_table_is_the_tools(tool, study_paths, study.table, tmp_path / "out")


def test_an_annotations_rule_pairs_each_recording_as_the_tool_does(alg, tool, tmp_path):
    root = tmp_path / "in"
    root.mkdir()
    paths = [str(root / "scored.edf"), str(root / "plain.edf")]
    for p in paths:
        shutil.copy(os.path.join(DATA_DIR, "S001R01.edf"), p)
    scoring = root / "scored-spindles.csv"
    scoring.write_text("10,1\n20,0.5\n")
    rule = "{stem}-spindles.csv"
    study = alg.analyse_many(paths, jobs=2, annotations=rule, **OPTIONS)
    assert study.reports[0] == alg.analyse_file(paths[0], annotations=str(scoring), **OPTIONS)
    assert study.reports[0].agreement["annotation_count"] == 2
    assert study.reports[1].agreement is None
    assert list(study.table["annotations"]) == [str(scoring), ""]
    assert_table_is_the_tools(tool, paths, study.table, tmp_path / "out",
                              ("--annotations", rule))


def test_dask_local_cluster_equals_analyse_file(alg, study_paths):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        study = alg.analyse_many(study_paths, client=client, **OPTIONS)
    assert_reports_equal(alg, study_paths, study)
    local = alg.analyse_many(study_paths, jobs=1, **OPTIONS)
    assert study.table.equals(local.table)


def test_a_missing_file_is_listed_and_the_others_replayed(alg, study_paths, tmp_path):
    missing = str(tmp_path / "missing.edf")
    study = alg.analyse_many([missing, study_paths[0]], jobs=2, **OPTIONS)
    assert isinstance(study.reports[0], FileNotFoundError)
    assert list(study.table["status"]) == ["failed", "ok"]
    assert missing in study.table["error"][0]
    assert study.reports[1] == alg.analyse_file(study_paths[0], **OPTIONS)


def test_jobs_must_be_a_positive_count(alg, study_paths):
    for jobs in (0, -1, 1.5):
        with pytest.raises(ValueError):
            alg.analyse_many(study_paths, jobs=jobs)


@pytest.fixture(scope="module")
def long_paths(tool, tmp_path_factory):
    """Six four-hour recordings (about half a second each to replay)."""
    root = tmp_path_factory.mktemp("long")
    first = root / "rec0.edf"
    subprocess.run([os.path.join(os.path.dirname(tool), "gen-recording"), "edf", "14400", "250",
                    str(first)], check=True, stdout=subprocess.DEVNULL)
    for k in range(1, 6):
        os.link(first, root / ("rec%d.edf" % k))
    return [str(root / ("rec%d.edf" % k)) for k in range(6)]


def workers_of(pid):
    """The pids of the study workers that process `pid` started."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command = f.read()
        except (OSError, ValueError, IndexError):
            continue
        if parent == pid and b"alglibrary._worker" in command:
            found.append(int(entry))
    return found


def wait_for_workers(pid, count=1):
    for _ in range(200):
        found = workers_of(pid)
        if len(found) >= count:
            return found
        time.sleep(0.02)
    raise AssertionError("no workers started")


@pytest.mark.parametrize("how", ["script without a main guard", "standard input",
                                 "spawn start method"])
def test_a_study_runs_from_any_main_module(alg, study_paths, tmp_path, how):
    program = ("import multiprocessing, sys\n"
               "import alglibrary\n"
               + ("multiprocessing.set_start_method('spawn')\n" if "spawn" in how else "")
               + "study = alglibrary.analyse_many(%r, jobs=2, channels=('Fp1.', 'Fp2.'), "
                 "fill_gaps=2)\n"
                 "print(list(study.table['status']))\n" % (study_paths,))
    if how == "standard input":
        command, given = [sys.executable, "-"], program
    else:
        (tmp_path / "study.py").write_text(program)
        command, given = [sys.executable, str(tmp_path / "study.py")], None
    run = subprocess.run(command, input=given, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "['ok', 'failed', 'ok']"


def test_a_worker_killed_fails_its_recording_and_the_others_are_kept(alg, long_paths):
    done = {}
    thread = threading.Thread(target=lambda: done.update(study=alg.analyse_many(long_paths,
                                                                                jobs=2)))
    thread.start()
    os.kill(wait_for_workers(os.getpid())[0], signal.SIGKILL)
    thread.join(120)
    study = done["study"]
    failed = [r for r in study.reports if not isinstance(r, alg.Report)]
    assert len(failed) == 1 and isinstance(failed[0], RuntimeError)
    assert "SIGKILL" in str(failed[0])
    assert list(study.table["status"]).count("failed") == 1
    assert "SIGKILL" in study.table["error"][study.reports.index(failed[0])]
    for path, report in zip(long_paths, study.reports):
        assert report is failed[0] or report == alg.analyse_file(path), path
    assert workers_of(os.getpid()) == []


def test_ctrl_c_ends_the_workers_and_raises_keyboard_interrupt(alg, long_paths):
    program = ("import alglibrary\n"
               "try:\n"
               "    alglibrary.analyse_many(%r * 10, jobs=2)\n"
               "except KeyboardInterrupt:\n"
               "    print('interrupted')\n" % (long_paths,))
    study = subprocess.Popen([sys.executable, "-c", program], stdout=subprocess.PIPE, text=True)
    try:
        workers = wait_for_workers(study.pid, 2)
        time.sleep(0.3)  # the workers are replaying
        study.send_signal(signal.SIGINT)
        # 60 recordings on two workers take about 15 s; the interrupt ends it long before
        out, _ = study.communicate(timeout=5)
    finally:
        study.kill()
        study.wait()
    assert out.strip() == "interrupted"
    for pid in workers:
        assert not os.path.exists("/proc/%d" % pid), "worker %d still running" % pid


@pytest.mark.parametrize("allowed_failures", [None, 0])
def test_a_real_cluster_with_a_worker_killed(alg, long_paths, tmp_path, allowed_failures):
    """`dask scheduler` and two `dask worker` processes on 127.0.0.1; one worker is killed
    while it replays. With Dask's allowed failures its tasks run again on the other, and every
    report arrives once; with none allowed, they are listed failed with KilledWorker."""
    distributed = pytest.importorskip("distributed")
    env = dict(os.environ)
    if allowed_failures is not None:
        env["DASK_DISTRIBUTED__SCHEDULER__ALLOWED_FAILURES"] = str(allowed_failures)
    address_file = str(tmp_path / "scheduler.json")
    dask = [sys.executable, "-m", "dask"]
    local = ["--host", "127.0.0.1", "--no-dashboard"]
    processes = [subprocess.Popen(dask + ["scheduler", "--port", "0", "--scheduler-file",
                                          address_file] + local, env=env,
                                  stderr=subprocess.DEVNULL)]
    try:
        processes += [subprocess.Popen(dask + ["worker", "--scheduler-file", address_file,
                                               "--nthreads", "1", "--no-nanny"] + local,
                                       env=env, stderr=subprocess.DEVNULL) for _ in range(2)]
        with distributed.Client(scheduler_file=address_file, timeout=60) as client:
            client.wait_for_workers(2, timeout=60)
            pids = client.run(os.getpid)
            victim = next(a for a, pid in pids.items() if pid == processes[1].pid)
            done = {}
            thread = threading.Thread(target=lambda: done.update(
                study=alg.analyse_many(long_paths, client=client)))
            thread.start()
            for _ in range(600):
                if client.processing().get(victim):
                    break
                time.sleep(0.02)
            time.sleep(0.2)  # its task is running
            processes[1].kill()
            thread.join(120)
        study = done["study"]
        assert len(study.reports) == len(long_paths)
        killed = 0
        for path, report in zip(long_paths, study.reports):
            if isinstance(report, distributed.KilledWorker):
                killed += 1
                continue
            assert report == alg.analyse_file(path), path
        assert killed == (0 if allowed_failures is None else list(study.table["status"]).count(
            "failed"))
        if allowed_failures is not None:
            assert killed >= 1
            assert all(e.startswith("KilledWorker") for e in study.table["error"] if e)
    finally:
        for p in processes:
            p.kill()
            p.wait()
