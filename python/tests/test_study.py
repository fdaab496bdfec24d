"""analyse_many: in worker processes and on a Dask LocalCluster, each report equal to
analyse_file's bit for bit, and the table equal to the one alg-replay --batch writes."""

import os
import shutil
import subprocess

import numpy as np
import pytest

from conftest import DATA_DIR, bits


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
        for got, want in zip(table[column], written[column]):
            if isinstance(want, str) or isinstance(got, str):
                assert got == want, column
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
