"""The module's exception."""


class Error(RuntimeError):
    """A failure the program reported: the message is the program's own text,
    and ``title`` the title of its message box ("Error", "Notice", ...)."""

    title = "Error"
