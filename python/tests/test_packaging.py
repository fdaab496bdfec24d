"""pip install of the package, offline, with the system's setuptools."""

import os
import shutil
import subprocess

import pytest

from alglibrary._version import project_version

PACKAGE_DIR = os.path.join(os.path.dirname(__file__), "..")


def pip_install(tmp_path, env_dir):
    """Installs a copy of the package with the system's pip into a new environment that sees
    the system's packages (as the README does it); returns the environment's python."""
    venv = pytest.importorskip("venv")
    pytest.importorskip("pip")
    # A copy of the package's folder, beside the top CMakeLists.txt (which holds the version)
    # as in a checkout: pip builds in place and leaves build files.
    checkout = tmp_path / "checkout"
    source = checkout / "python"
    shutil.copytree(PACKAGE_DIR, source, ignore=shutil.ignore_patterns(
        "tests", "build", "*.egg-info", "__pycache__"))
    shutil.copy(os.path.join(PACKAGE_DIR, os.pardir, "CMakeLists.txt"), checkout)
    venv.create(env_dir, system_site_packages=True, with_pip=False)
    python = str(env_dir / "bin" / "python")
    # The system's pip, run inside the new environment, installs into it.
    subprocess.run([python, "-m", "pip", "--version"], check=True, stdout=subprocess.PIPE)
    run = subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                          "--no-cache-dir", str(source)], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    assert run.returncode == 0, run.stdout
    return python


def test_pip_install_offline(tmp_path):
    env_dir = tmp_path / "venv"
    python = pip_install(tmp_path, env_dir)
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["ALGLIBRARY_LIBDIR"] = os.pathsep.join(
        os.path.abspath(d) for d in os.environ.get("ALGLIBRARY_LIBDIR", "").split(os.pathsep) if d)
    # The copy of the checkout is gone: the installed package carries its version itself.
    shutil.rmtree(str(tmp_path / "checkout"))
    code = ("import alglibrary, importlib.metadata; print(alglibrary.__file__); "
            "print(alglibrary.lib.ALG_WINDOW); print(alglibrary.__version__); "
            "print(importlib.metadata.version('alglibrary'))")
    out = subprocess.run([python, "-c", code], env=env, check=True,
                         stdout=subprocess.PIPE, text=True, cwd=str(tmp_path)).stdout.split()
    assert out[0].startswith(str(env_dir)) and out[1] == "512"
    assert out[2:] == [project_version(), project_version()], out


def test_pip_install_finds_the_libraries_installed_in_its_prefix(tmp_path):
    # ALG_INSTALL_PREFIX: a `cmake --install` tree (CTest passes the install tests' prefix).
    installed = os.environ.get("ALG_INSTALL_PREFIX")
    if not installed:
        pytest.skip("ALG_INSTALL_PREFIX not set")
    env_dir = tmp_path / "venv"
    python = pip_install(tmp_path, env_dir)
    # The libraries and headers installed into the same prefix (the tree is relocatable); its
    # own copy of the Python package is left out, so that pip's is the one imported.
    shutil.copytree(installed, str(env_dir), dirs_exist_ok=True, symlinks=True,
                    ignore=shutil.ignore_patterns("dist-packages", "site-packages"))
    env = {k: v for k, v in os.environ.items()
           if k not in ("PYTHONPATH", "ALGLIBRARY_LIBDIR", "ALGLIBRARY_INCLUDEDIR")}
    code = ("import alglibrary; from alglibrary import _native; "
            "print(alglibrary.__file__); print(alglibrary.lib.ALG_WINDOW); "
            "print(_native.get(_native.ALGLIBRARY)[2]); print(_native.get(_native.ALGREPLAY)[2])")
    out = subprocess.run([python, "-c", code], env=env, check=True, stdout=subprocess.PIPE,
                         text=True, cwd=str(tmp_path)).stdout.split()
    assert out[1] == "512"
    for path in (out[0], out[2], out[3]):
        assert os.path.realpath(path).startswith(os.path.realpath(str(env_dir)) + os.sep), out
