"""A study's worker: ``python3 -m alglibrary._worker``, started by analyse_many.

It reads (path, options) requests from standard input and answers each, on the standard
output it was started with, with replay(path, options), both pickled, until its input
ends. It is a module of the package, not the caller's main module, so studies run the same
from a script without a main guard, from standard input or from a notebook. Its standard
output is kept for the answers: anything the libraries print goes to standard error.
Ctrl-C is its parent's to handle (the worker ignores SIGINT and is ended by its parent).
"""

import os
import pickle
import signal
import sys


def replay(path, options):
    """The plain values of the recording's replay (see _replay.analyse_file_study), or the
    exception that stopped it (out of memory included), as a value that pickles."""
    from . import _replay

    try:
        return _replay.analyse_file_study(path, **options)
    except Exception as e:  # every failure is the recording's, listed with its error
        return _picklable(e)


def _picklable(error):
    try:
        pickle.loads(pickle.dumps(error))
        return error
    except Exception:
        return RuntimeError("%s: %s" % (type(error).__name__, error))


def main():
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    answers = os.fdopen(os.dup(1), "wb")
    os.dup2(2, 1)
    requests = sys.stdin.buffer
    while True:
        try:
            path, options = pickle.load(requests)
        except EOFError:
            return
        try:
            pickle.dump(replay(path, options), answers, protocol=pickle.HIGHEST_PROTOCOL)
            answers.flush()
        except BrokenPipeError:  # the parent is gone
            return


if __name__ == "__main__":
    main()
