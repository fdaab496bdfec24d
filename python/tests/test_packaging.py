"""pip install of the package, offline, with the system's setuptools."""

import os
import shutil
import subprocess

import pytest

PACKAGE_DIR = os.path.join(os.path.dirname(__file__), "..")


def test_pip_install_offline(tmp_path):
    venv = pytest.importorskip("venv")
    pytest.importorskip("pip")
    # A copy of the package's folder: pip builds in place and leaves build files.
    source = tmp_path / "src"
    shutil.copytree(PACKAGE_DIR, source, ignore=shutil.ignore_patterns(
        "tests", "build", "*.egg-info", "__pycache__"))
    env_dir = tmp_path / "venv"
    venv.create(env_dir, system_site_packages=True, with_pip=False)
    python = str(env_dir / "bin" / "python")
    # The system's pip, run inside the new environment, installs into it.
    subprocess.run([python, "-m", "pip", "--version"], check=True, stdout=subprocess.PIPE)
    run = subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                          "--no-cache-dir", str(source)], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    assert run.returncode == 0, run.stdout
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["ALGLIBRARY_LIBDIR"] = os.pathsep.join(
        os.path.abspath(d) for d in os.environ.get("ALGLIBRARY_LIBDIR", "").split(os.pathsep) if d)
    out = subprocess.run([python, "-c", "import alglibrary; print(alglibrary.__file__); "
                          "print(alglibrary.lib.ALG_WINDOW)"], env=env, check=True,
                         stdout=subprocess.PIPE, text=True, cwd=str(tmp_path)).stdout.split()
    assert out[0].startswith(str(env_dir)) and out[1] == "512"
