"""Local worker processes for analyse_many: each a ``python3 -m alglibrary._worker``, fed
one recording at a time over a pipe, as many at once as asked.

A worker loads the very library files this process loaded (ALGLIBRARY_LIBDIR and
ALGLIBRARY_INCLUDEDIR set to their folders) and imports the package from where this
process imported it. A worker that ends while replaying a recording fails that recording
(RuntimeError saying how it ended), and a new worker takes the next one. Every worker is
ended when the study ends, whatever ends it: Ctrl-C ends them at once (SIGTERM, as a
replay in C code would not see a Python signal) and the KeyboardInterrupt goes on.
"""

import collections
import os
import pickle
import selectors
import signal
import subprocess
import sys

from . import _native

_PACKAGE_PARENT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_STOP_SECONDS = 0.5  # after SIGTERM, before SIGKILL


class _Worker:
    def __init__(self, env):
        self.process = subprocess.Popen([sys.executable or "python3", "-m", "alglibrary._worker"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.job = None

    def send(self, job, request):
        self.job = job
        pickle.dump(request, self.process.stdin, protocol=pickle.HIGHEST_PROTOCOL)
        self.process.stdin.flush()

    def receive(self):
        answer = pickle.load(self.process.stdout)
        self.job = None
        return answer

    def ended(self):
        """The error of the recording this worker was replaying when it ended."""
        code = self.stop()
        how = ("by signal %s" % _signal_name(-code) if code < 0 else "with status %d" % code)
        return RuntimeError("the worker replaying it ended %s" % how)

    def stop(self):
        """Ends the worker (at once when it is still replaying) and returns its exit status."""
        p = self.process
        for pipe in (p.stdin, p.stdout):
            try:
                pipe.close()
            except OSError:
                pass
        if self.job is not None and p.poll() is None:
            p.terminate()
        try:
            return p.wait(_STOP_SECONDS)
        except subprocess.TimeoutExpired:
            p.kill()
            return p.wait()


def _signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return str(number)


def _environment():
    """The workers' environment: this one, with the package's folder first on the module
    path and the folders of the libraries and headers this process loaded."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([_PACKAGE_PARENT] + [
        p for p in env.get("PYTHONPATH", "").split(os.pathsep) if p])
    _, _, replay, header = _native.get(_native.ALGREPLAY)
    libraries = [_native.opened(_native.ALGLIBRARY), replay]
    if all(os.path.isabs(p) for p in libraries):
        env["ALGLIBRARY_LIBDIR"] = _folders(libraries)
    env["ALGLIBRARY_INCLUDEDIR"] = os.path.dirname(header)
    return env


def _folders(files):
    folders = []
    for f in files:
        if os.path.dirname(f) not in folders:
            folders.append(os.path.dirname(f))
    return os.pathsep.join(folders)


def replay_all(requests, count, take):
    """Each request's (path, options) answer from _worker.replay, on `count` workers, as
    take(answer) makes it (called as each arrives, while the workers go on), in order."""
    answers = [None] * len(requests)
    todo = collections.deque(range(len(requests)))
    env = _environment()
    workers = []
    waiting = selectors.DefaultSelector()

    def give(worker):
        """The next recording to `worker`, or its end when none is left."""
        if not todo:
            worker.stop()
            return
        job = todo.popleft()
        try:
            worker.send(job, requests[job])
        except OSError:  # it ended before it could take the request
            lost(worker)
            return
        waiting.register(worker.process.stdout, selectors.EVENT_READ, worker)

    def lost(worker):
        answers[worker.job] = take(worker.ended())
        if todo:
            start()

    def start():
        workers.append(_Worker(env))
        give(workers[-1])

    try:
        for _ in range(count):
            start()
        while waiting.get_map():
            for key, _ in waiting.select():
                worker, job = key.data, key.data.job
                waiting.unregister(key.fileobj)
                try:
                    answers[job] = take(worker.receive())
                except Exception:  # it ended before its answer was complete
                    lost(worker)
                    continue
                give(worker)
    finally:
        waiting.close()
        for worker in workers:
            worker.stop()
    return answers
