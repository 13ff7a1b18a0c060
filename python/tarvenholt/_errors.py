"""The module's exception."""
import contextlib
import os


class Error(RuntimeError):
    """A failure the program reported: the message is the program's own text,
    and ``title`` the title of its message box ("Error", "Notice", ...).
    ``path`` is the recording it is about, where there is one; the message
    then begins with its file name unless it names the file already."""

    title = "Error"
    path = None


@contextlib.contextmanager
def about(path):
    """Errors raised inside are about the recording at path: they say so."""
    try:
        yield
    except Error as e:
        if e.path is None:
            e.path = path
            name = os.path.basename(path)
            text = str(e.args[0]) if e.args else ""
            if name and name not in text:
                e.args = ("%s: %s" % (name, text),) + tuple(e.args[1:])
        raise
