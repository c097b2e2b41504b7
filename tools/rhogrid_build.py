"""Builds rhogrid for pip (pyproject.toml names this file as its build backend).

The wheel holds rhogrid.py, the command `rhogrid` (rhogrid:main) and the metadata; the
version is rhogrid.__version__, read from the source. Only the standard library is used,
so a build needs no download.

    build_wheel(dir)  -> "rhogrid-1.0.0-py3-none-any.whl", written into dir
    build_sdist(dir)  -> "rhogrid-1.0.0.tar.gz", written into dir
"""
import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
NAME = "rhogrid"


def _version():
    with open(os.path.join(HERE, "rhogrid.py"), encoding="utf-8") as f:
        return re.search(r'^__version__ = "([^"]+)"$', f.read(), re.M).group(1)


def _metadata(version):
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {version}\n"
            "Summary: Reads, shows and exports the grid and atoms files of rhogridmapper\n"
            "Requires-Python: >=3.8\nRequires-Dist: numpy\nRequires-Dist: matplotlib\n")


def _source(name):
    with open(os.path.join(HERE, name), "rb") as f:
        return f.read()


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = _version()
    info = f"{NAME}-{version}.dist-info"
    files = [
        (f"{NAME}.py", _source(f"{NAME}.py")),
        (f"{info}/METADATA", _metadata(version).encode()),
        (f"{info}/WHEEL", b"Wheel-Version: 1.0\nGenerator: rhogrid_build\nRoot-Is-Purelib: true\nTag: py3-none-any\n"),
        (f"{info}/entry_points.txt", f"[console_scripts]\n{NAME} = {NAME}:main\n".encode()),
    ]
    record = ""
    for path, data in files:
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record += f"{path},sha256={digest},{len(data)}\n"
    files.append((f"{info}/RECORD", (record + f"{info}/RECORD,,\n").encode()))
    wheel = f"{NAME}-{version}-py3-none-any.whl"
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel), "w", zipfile.ZIP_DEFLATED) as z:
        for path, data in files:
            z.writestr(zipfile.ZipInfo(path, date_time=(1980, 1, 1, 0, 0, 0)), data)
    return wheel


def build_sdist(sdist_directory, config_settings=None):
    version = _version()
    base = f"{NAME}-{version}"
    files = [(name, _source(name)) for name in ("pyproject.toml", "rhogrid_build.py", f"{NAME}.py")]
    files.append(("PKG-INFO", _metadata(version).encode()))
    sdist = f"{base}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, sdist), "w:gz", format=tarfile.PAX_FORMAT) as tar:
        for name, data in files:
            entry = tarfile.TarInfo(f"{base}/{name}")
            entry.size, entry.mode = len(data), 0o644
            tar.addfile(entry, io.BytesIO(data))
    return sdist
