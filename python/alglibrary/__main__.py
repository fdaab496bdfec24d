"""``python3 -m alglibrary --version``: the library version and the conformance
digest it promises; ``python3 -m alglibrary conformance``: runs the suite
(exit status 0 only when every family passes)."""

import sys

from . import _conformance

if sys.argv[1:] == ["--version"]:
    print(_conformance.promise())
elif sys.argv[1:] == ["conformance"]:
    sys.exit(0 if _conformance.conformance() else 1)
else:
    sys.stderr.write("usage: python3 -m alglibrary --version | conformance\n")
    sys.exit(2)
